#pragma once
// The account dialog: user name, password, POP3 host, how the connection is
// secured ("None", "STARTTLS (STLS)", "SSL/TLS") and the port; picking a
// security puts its usual port (110, 110, 995) in the port box. It is made once at
// start, loads the account from KORVEL.INI then, and is shown modally
// whenever the user wants to change the account. OK stores the account in
// Account() and in the file; Cancel puts the account back into the boxes.

#include "settings/IniFile.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace korvel {

class TUserInformationForm : public QDialog {
    Q_OBJECT

public:
    // checkingIsOn answers whether checking is switched on right now; OK
    // then asks before it changes anything.
    TUserInformationForm(IniFile settings, std::function<bool()> checkingIsOn, QWidget* parent = nullptr);

    // What "?" runs (the help file's contents).
    void SetHelpAction(std::function<void()> showHelp);

    // Fills Account() and the boxes from the file.
    void LoadSettingsFromIniForUserInformationForm();

    QLineEdit* UserNameBox() const { return userNameBox_; }
    QLineEdit* PasswordBox() const { return passwordBox_; }
    QLineEdit* POPHostBox() const { return popHostBox_; }
    // Row n is the security whose POPSecurity value is n.
    QComboBox* SecurityBox() const { return securityBox_; }
    QSpinBox* PortBox() const { return portBox_; }
    QPushButton* OkButton() const { return okButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }
    // Hidden for good once the main window's "Change User Information" is used.
    QPushButton* HelpBtn() const { return helpBtn_; }

signals:
    // The account's user name changed (OK); the main window shows it.
    void UserNameChanged(const QString& userName);

public slots:
    void OkButtonClick();
    void CancelButtonClick();
    void HelpBtnClick();

private:
    void showAccountInBoxes();

    IniFile settings_;
    std::function<bool()> checkingIsOn_;
    std::function<void()> showHelp_;
    QLineEdit* userNameBox_;
    QLineEdit* passwordBox_;
    QLineEdit* popHostBox_;
    QComboBox* securityBox_;
    QSpinBox* portBox_;
    QPushButton* okButton_;
    QPushButton* cancelButton_;
    QPushButton* helpBtn_;
};

} // namespace korvel
