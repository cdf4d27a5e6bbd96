/*
 * Runs the modal dialogs through which accounts are added, edited and removed, and passes the
 * results on to the AccountRound. Dialogs are cached by the address of the account they show,
 * while the list form works by row and takes its labels from the round in order, so a row is the
 * index the round expects. Adding creates the mailbox first, then opens its dialog, and the answer
 * decides between JoinAccount and remove. Removal must work out which account object disappears
 * before the round destroys it.
 */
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

TUserInformationForm& AccountEditing::Dialog(int index)
{
    TAccount& account = round_.AccountAt(index);
    // The reference is to the map's own slot, empty on first use and filled below. The address
    // works as a key because the round keeps mailboxes on the heap, where they do not move.
    std::unique_ptr<TUserInformationForm>& dialog = dialogs_[&account];
    if (dialog)
        return *dialog;
    // Loading from the file forgets a name not saved yet.
    const QString name = account.Name;
    dialog = std::make_unique<TUserInformationForm>(account, round_.PasswordAt(index), hooks_.checkingIsOn, &owner_);
    account.Name = name;
    dialog->SetHelpAction(hooks_.showHelp);
    connect(dialog.get(), &TUserInformationForm::UserNameChanged, this, [this] { hooks_.showUserName(); });
    // The zero timer lets the dialog's handler return before the list opens its own modal loop.
    dialog->SetAccountsAction([this] { QTimer::singleShot(0, this, [this] { ShowList(); }); });
    return *dialog;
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
        [this](int row) { remove(row); },
    });
    return *list_;
}

void AccountEditing::ChangeUserInformation()
{
    if (round_.Several())
        return ShowList();
    Dialog(0).exec();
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
        remove(index);
}

bool AccountEditing::edit(int index)
{
    TUserInformationForm& dialog = Dialog(index);
    // Set at each opening, since a kept dialog may outlive a change between one account and
    // several.
    dialog.setWindowTitle(round_.Several() ? QStringLiteral("User Information : ") + round_.Label(index)
                                           : QStringLiteral("User Information "));
    const bool saved = dialog.exec() == QDialog::Accepted;
    hooks_.showUserName();
    return saved;
}

void AccountEditing::remove(int index)
{
    if (index < 0 || index >= round_.Count())
        return;
    // Removing account 1 moves the next account into its place (and its
    // file's keys): the next one's mailbox is the one that goes.
    const bool movesNext = index == 0 && round_.Count() > 1;
    // With accounts 1 and 2, removing index 0 destroys the object at index 1, so its address is
    // taken now. After RemoveAccount it serves as a map key and is not dereferenced.
    const TAccount* gone = &round_.AccountAt(movesNext ? 1 : index);
    if (!round_.RemoveAccount(index))
        return;
    dialogs_.erase(gone);
    if (movesNext) {
        if (const auto kept = dialogs_.find(&round_.AccountAt(0)); kept != dialogs_.end())
            kept->second->LoadSettingsFromIniForUserInformationForm();
    }
}

} // namespace korvel
