#pragma once
// The account dialog: user name, password, POP3 host, how the connection is
// secured ("None", "STARTTLS (STLS)", "SSL/TLS") and the port; picking a
// security puts its usual port (110, 110, 995) in the port box. Below them,
// how the account signs in ("Password", "Browser (OAuth2)", "Password (SASL
// PLAIN)") and, for the browser, the provider: a preset fills the server,
// security, port, endpoints and scope (a preset this build has no client ID
// for says so, and takes the user's own), "Other" leaves every field to the
// user. It is made once at
// start, loads the account from KORVEL.INI then, and is shown modally
// whenever the user wants to change the account. OK stores the account in
// the account it edits and,
// through the password store, in the keyring and the file; a line under
// the boxes says where the password, or for OAuth2 the sign-in token, is
// kept. Cancel puts the account back
// into the boxes.

#include "settings/Account.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace korvel {

class AccountPassword;
struct TAccount;

class TUserInformationForm : public QDialog {
    Q_OBJECT

public:
    // The dialog of one account; password keeps that account's password.
    // checkingIsOn answers whether checking is switched on right now; OK
    // then asks before it changes anything.
    TUserInformationForm(TAccount& account, AccountPassword& password, std::function<bool()> checkingIsOn,
                         QWidget* parent = nullptr);

    // What "Accounts" runs (the list of accounts); without one the button stays hidden.
    void SetAccountsAction(std::function<void()> showAccounts);

    // What "?" runs (the help file's contents).
    void SetHelpAction(std::function<void()> showHelp);

    // Fills the account and the boxes from the file.
    void LoadSettingsFromIniForUserInformationForm();

    // Hidden for good once the main window's "Change User Information" is used.
    QPushButton* HelpBtn() const { return helpBtn_; }

signals:
    // The account's user name changed (OK); the main window shows it.
    void UserNameChanged(const QString& userName);

public slots:
    void OkButtonClick();
    void CancelButtonClick();
    void HelpBtnClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showAccountInBoxes();
    void saveTypedAccount();
    // While the keyring works on a save, OK and Cancel wait for it.
    void setSaving(bool saving);
    // A provider row picked: a preset fills its fields.
    void providerChosen(int row);
    // The protocol picked: its usual port, its folders, and a preset's
    // server for it.
    void protocolChosen();
    TMailProtocol protocol() const;
    // The OAuth2 fields take input only for the browser's sign-in, and a
    // preset's endpoints stay as the provider publishes them.
    void enableSignInFields();
    // The line under the boxes: where the chosen sign-in's secret is kept.
    void showSecretPlace();

    TAccount& account_;
    AccountPassword& password_;
    // What the password box was given from the account: the user has not
    // changed the password while the box still shows it.
    QString passwordShown_;
    std::function<bool()> checkingIsOn_;
    std::function<void()> showHelp_;
    std::function<void()> showAccounts_;
    QPushButton* accountsButton_;
    QLineEdit* userNameBox_;
    QLineEdit* passwordBox_;
    QLineEdit* popHostBox_;
    QComboBox* protocolBox_;
    QComboBox* securityBox_;
    QLineEdit* foldersBox_;
    QSpinBox* portBox_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QPushButton* helpBtn_;
    QLabel* passwordPlaceLabel_;
    QComboBox* signInBox_;
    QComboBox* providerBox_;
    QLineEdit* authorizationUrlBox_;
    QLineEdit* tokenUrlBox_;
    QLineEdit* scopeBox_;
    QLineEdit* clientIdBox_;
    QLineEdit* clientSecretBox_;
    QLabel* providerNoteLabel_;
};

} // namespace korvel
