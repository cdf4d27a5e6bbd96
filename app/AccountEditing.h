#pragma once
// Adding, editing and removing the accounts of the round, through the
// account dialog and the list of accounts. Each account's dialog is made
// when first needed and kept while the account is (the first start shows
// the only account's, and a dialog keeps what the user typed while it is
// closed). An account added from the list is kept only when its dialog was
// saved.

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace korvel {

class AccountRound;
struct TAccount;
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

    // The dialog of the account at index.
    TUserInformationForm& Dialog(int index);
    TUserListForm& List();

    // "Change User Information": the only account's dialog, or the list
    // while there are several accounts.
    void ChangeUserInformation();
    // The list, unless it is open already.
    void ShowList();

private:
    void add(const QString& name);
    // The dialog of the account at index; true when it was saved.
    bool edit(int index);
    void remove(int index);

    AccountRound& round_;
    QWidget& owner_;
    Hooks hooks_;
    // By the account each shows.
    std::map<const TAccount*, std::unique_ptr<TUserInformationForm>> dialogs_;
    std::unique_ptr<TUserListForm> list_;
};

} // namespace korvel
