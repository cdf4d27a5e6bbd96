#include "app/AccountEditing.h"

#include "app/AccountRound.h"
#include "base/MessageBox.h"
#include "config/UserInformationForm.h"
#include "config/UserListForm.h"
#include "settings/AccountSettings.h"

#include <QTimer>

namespace korvel {

AccountEditing::AccountEditing(AccountRound& round, QWidget& owner, Hooks hooks)
    : round_(round)
    , owner_(owner)
    , hooks_(std::move(hooks))
{
}

AccountEditing::~AccountEditing() = default;

TUserInformationForm& AccountEditing::FirstDialog()
{
    if (firstDialog_)
        return *firstDialog_;
    firstDialog_ = std::make_unique<TUserInformationForm>(round_.AccountAt(0), round_.PasswordAt(0),
                                                          hooks_.checkingIsOn, &owner_);
    firstDialog_->SetHelpAction(hooks_.showHelp);
    connect(firstDialog_.get(), &TUserInformationForm::UserNameChanged, this, [this] { hooks_.showUserName(); });
    firstDialog_->SetAccountsAction([this] { QTimer::singleShot(0, this, [this] { ShowList(); }); });
    return *firstDialog_;
}

TUserListForm& AccountEditing::List()
{
    if (list_)
        return *list_;
    list_ = std::make_unique<TUserListForm>(&owner_);
    list_->SetActions({
        [this] {
            QStringList labels;
            for (int i = 0; i < round_.Count(); ++i)
                labels << round_.Label(i);
            return labels;
        },
        [this](const QString& name) { add(name); },
        [this](int row) { edit(row); },
        [this](int row) {
            // The next account took the first one's place: the dialog shows it, not the one removed.
            if (round_.RemoveAccount(row) && row == 0 && firstDialog_)
                firstDialog_->LoadSettingsFromIniForUserInformationForm();
        },
    });
    return *list_;
}

void AccountEditing::ChangeUserInformation()
{
    if (round_.Several())
        return ShowList();
    FirstDialog().exec();
}

void AccountEditing::ShowList()
{
    TUserListForm& list = List();
    if (list.isVisible())
        return;
    list.Refresh();
    list.exec();
}

void AccountEditing::add(const QString& name)
{
    const int index = round_.AddAccount(name);
    if (index < 0) {
        ShowMessage(QStringLiteral("Korvel watches at most %1 accounts").arg(kHighestAccountNumber),
                    QStringLiteral("Korvel"));
        return;
    }
    // An account the user never saved is not kept; a saved one is checked
    // from the next round on, never while its dialog is open.
    if (edit(index))
        round_.JoinAccount(index);
    else
        round_.RemoveAccount(index);
}

bool AccountEditing::edit(int index)
{
    if (index == 0)
        return FirstDialog().exec() == QDialog::Accepted;
    TAccount& account = round_.AccountAt(index);
    const QString name = account.Name;
    TUserInformationForm dialog(account, round_.PasswordAt(index), hooks_.checkingIsOn, &owner_);
    dialog.SetHelpAction(hooks_.showHelp);
    // Loading from the file forgets a name not saved yet.
    account.Name = name;
    dialog.setWindowTitle(QStringLiteral("User Information : ") + AccountLabel(account, round_.Number(index)));
    const bool saved = dialog.exec() == QDialog::Accepted;
    hooks_.showUserName();
    return saved;
}

} // namespace korvel
