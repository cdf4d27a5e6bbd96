#pragma once
// Adding, editing and removing the accounts of the round, through the
// account dialog and the list of accounts. The first account's dialog is
// made when first needed and kept (the first start shows it, and it keeps
// what the user typed while the dialog is closed); every other account's
// dialog is made for one edit. An account added from the list is kept only
// when its dialog was saved.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace korvel {

class AccountRound;
class TUserInformationForm;
class TUserListForm;

class AccountEditing final : public QObject {
public:
    struct Hooks {
        std::function<bool()> checkingIsOn; // OK asks first while checking runs
        std::function<void()> showHelp; // the account dialog's "?"
        std::function<void()> showUserName; // an account's user or the accounts changed
    };

    // The dialogs are children of owner, which outlives this.
    AccountEditing(AccountRound& round, QWidget& owner, Hooks hooks);
    ~AccountEditing() override;

    TUserInformationForm& FirstDialog();
    TUserListForm& List();
    // The first account's dialog, when it has been made.
    TUserInformationForm* FirstDialogMade() const { return firstDialog_.get(); }

    // "Change User Information": the first account's dialog, or the list
    // while there are several accounts.
    void ChangeUserInformation();
    // The list, unless it is open already.
    void ShowList();

private:
    void add(const QString& name);
    // The dialog of the account at index; true when it was saved.
    bool edit(int index);

    AccountRound& round_;
    QWidget& owner_;
    Hooks hooks_;
    std::unique_ptr<TUserInformationForm> firstDialog_;
    std::unique_ptr<TUserListForm> list_;
};

} // namespace korvel
