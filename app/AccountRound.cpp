/*
 * Owns the mailboxes, lets the scheduler check them in rounds and turns their results into one
 * outcome. A cycle reports through its MailboxView, which passes calls on to the main window's
 * view, keeps the count of new messages and starts the IDLE watchers; when a round ends, the
 * stores are gathered into mail_ and told to the teller. A mailbox has an index, its place in
 * members_, and a number, its section in the file, and the two can differ. Callbacks hold pointers
 * into a mailbox, so it must stay at one heap address, and teardown goes watchers, scheduler,
 * cycles.
 */
#include "app/AccountRound.h"

#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "base/FreedMemory.h"
#include "base/Logging.h"
#include "base/MessageBox.h"
#include "imap/ImapIdleWatcher.h"
#include "keyring/AccountPassword.h"
#include "mail/SeenIdsFile.h"
#include "oauth/OAuthSignIn.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsOptions.h"

#include <algorithm>
#include <utility>

namespace korvel {

// One account's mailbox: its settings, password or sign-in, its check
// cycle (session, seen keys, store, deletion queue) and its IDLE watchers.
struct AccountRound::Mailbox {
    // Finds the section, the seen keys' file and the messages of this account. It does not follow
    // the index: once account 2 of 1, 2 and 3 is removed, number 3 sits at index 1.
    int number = 1;
    TAccount account;
    std::unique_ptr<AccountPassword> password;
    std::unique_ptr<MailboxView> view;
    // Made before the cycle that uses it, so it goes after it.
    std::unique_ptr<OAuthSignIn> signIn;
    std::unique_ptr<CheckCycle> cycle;
    // New messages of the running round; -1 while the account has not
    // completed a check in it.
    int newCount = -1;
    // Checked in the rounds: an account being added joins once it is saved.
    bool joined = true;
    // Its IMAP folders in IDLE, and the account they were made for. Last,
    // so they go before the cycle they ask to check.
    std::vector<std::unique_ptr<ImapIdleWatcher>> watchers;
    TAccount watched;
};

class AccountRound::MailboxView final : public CheckCycleView {
public:
    MailboxView(AccountRound& round, Mailbox& member)
        : round_(round)
        , member_(member)
    {
    }

    void ShowStatus(const QString& text) override { round_.view_.ShowStatus(text); }
    void ClearStatus() override { round_.scheduler_->ClearStatusForConnection(); }
    bool AskErrorResponse(const QString& text) override
    {
        return round_.view_.AskErrorResponse(round_.Several() ? label() + QStringLiteral(": ") + text : text);
    }
    void SetMainFormsControlsStatus(bool idle) override { round_.view_.SetMainFormsControlsStatus(idle); }
    int CheckIntervalRow() const override { return round_.view_.CheckIntervalRow(); }
    QString CheckIntervalCaption() const override { return round_.view_.CheckIntervalCaption(); }
    void DockToTray() override { round_.view_.DockToTray(); }
    void ShowTrayIcon() override { round_.view_.ShowTrayIcon(); }
    void RemoveTrayIcon() override { round_.view_.RemoveTrayIcon(); }
    void ShowNotCheckingIcon() override { round_.view_.ShowNotCheckingIcon(); }
    void MailboxChecked(int newMessageCount) override
    {
        // The cycle calls this after a complete session, so 0 means checked with nothing new,
        // unlike the -1 of a check that did not complete.
        member_.newCount = newMessageCount;
        round_.watchFolders(member_);
    }
    void HideMessagesWindow() override { round_.view_.HideMessagesWindow(); }
    void StopSpeaking() override { round_.view_.StopSpeaking(); }

private:
    QString label() const { return AccountLabel(member_.account, member_.number); }

    AccountRound& round_;
    Mailbox& member_;
};

AccountRound::AccountRound(CheckCycleView& view, MailTeller& teller, const SettingsOptions& options, DialUp& dialUp,
                           SecretStore& secrets, QString iniPath, QString settingsFolder, QObject* parent)
    : QObject(parent)
    , view_(view)
    , teller_(teller)
    , options_(options)
    , dialUp_(dialUp)
    , secrets_(secrets)
    , iniPath_(std::move(iniPath))
    , settingsFolder_(std::move(settingsFolder))
    , scheduler_(std::make_unique<CheckScheduler>(view, options))
{
    // Counts are reset so that a mailbox whose check fails does not bring the previous round's
    // number into this one.
    connect(scheduler_.get(), &CheckScheduler::RoundStarting, this, [this] {
        for (auto& member : members_)
            member->newCount = -1;
    });
    connect(scheduler_.get(), &CheckScheduler::RoundEnded, this, [this] { finishRound(); });
    // The watchers are stopped but kept; watchFolders starts them again after the next check that
    // succeeds.
    connect(scheduler_.get(), &CheckScheduler::CheckingHalted, this, [this] {
        for (auto& member : members_)
            for (auto& watcher : member->watchers)
                watcher->Stop();
    });
    // Connections made before the network changed may be dead without a word.
    connect(scheduler_.get(), &CheckScheduler::NetworkReturned, this, [this] {
        for (auto& member : members_)
            for (auto& watcher : member->watchers) {
                watcher->Stop();
                watcher->Start();
            }
    });
    // Every account the file holds, account 1 always among them.
    for (int number : AccountNumbers(IniFile(iniPath_))) {
        members_.push_back(makeMailbox(number));
        scheduler_->Add(*members_.back()->cycle);
    }
    accountsChanged();
}

AccountRound::~AccountRound()
{
    // The watchers go first (they ask the scheduler to check), the scheduler
    // lets go of the cycles, and the cycles go before the views they report to.
    for (auto& member : members_)
        member->watchers.clear();
    // Done by hand because scheduler_ is declared last and would otherwise be destroyed before the
    // watchers in members_.
    scheduler_.reset();
    for (auto& member : members_)
        member->cycle.reset();
}

std::unique_ptr<AccountRound::Mailbox> AccountRound::makeMailbox(int number)
{
    auto member = std::make_unique<Mailbox>();
    member->number = number;
    member->password = std::make_unique<AccountPassword>(IniFile(iniPath_), secrets_, member->account, this,
                                                         AccountSection(number));
    member->password->Load();
    member->view = std::make_unique<MailboxView>(*this, *member);
    member->cycle = std::make_unique<CheckCycle>(*member->view, options_, dialUp_, member->account, this);
    member->cycle->Mail().MailboxNumber = number;
    member->cycle->SetPasswordSource(member->password.get());
    member->signIn = std::make_unique<OAuthSignIn>(IniFile(iniPath_), secrets_, this, AccountSection(number));
    // A plain pointer is enough: the mailbox keeps its address when the unique_ptr is moved, and
    // it owns the sign-in that holds this callback.
    const Mailbox* signingIn = member.get();
    member->signIn->OpenBrowser = [this, signingIn](const QUrl& url) {
        view_.ShowStatus(QStringLiteral("Waiting for the sign-in in the browser: ")
                         + AccountLabel(signingIn->account, signingIn->number));
        view_.ShowStatus(QStringLiteral("Stop Checking cancels the sign-in."));
        // This OpenBrowser is the round's, read at the moment of the call so that it may be set
        // after construction. When it is unset or returns false, the user gets the address in the
        // status instead.
        if (!OpenBrowser || !OpenBrowser(url))
            view_.ShowStatus(QStringLiteral("Korvel could not start a browser. To sign in, open this address in one: ")
                             + url.toString(QUrl::FullyEncoded));
    };
    member->cycle->SetSignIn(member->signIn.get());
    return member;
}

void AccountRound::LoadSeenIds()
{
    // The korvel:: prefix is needed because the bare name would find this method and not the free
    // function. A failure is shown and the loop goes on to the remaining accounts.
    for (const auto& member : members_)
        ShowIfFailed(korvel::LoadSeenIds(settingsFolder_, member->cycle->Mail().SeenIds, member->number));
}

void AccountRound::SaveSeenIds() const
{
    for (const auto& member : members_)
        ShowIfFailed(korvel::SaveSeenIds(settingsFolder_, member->cycle->Mail().SeenIds, member->number));
}

int AccountRound::Number(int index) const { return members_.at(index)->number; }

QString AccountRound::Label(int index) const
{
    return AccountLabel(members_.at(index)->account, members_.at(index)->number);
}

TAccount& AccountRound::AccountAt(int index) { return members_.at(index)->account; }

AccountPassword& AccountRound::PasswordAt(int index) { return *members_.at(index)->password; }

CheckCycle& AccountRound::CycleAt(int index) { return *members_.at(index)->cycle; }

int AccountRound::AddAccount(const QString& name)
{
    const int number = FreeAccountNumber(IniFile(iniPath_));
    if (number == 0)
        return -1;
    // A file left behind by an account of that number long gone is not this account's.
    RemoveSeenIds(settingsFolder_, number);
    auto member = makeMailbox(number);
    member->account.Name = name;
    member->joined = false;
    members_.push_back(std::move(member));
    accountsChanged();
    // The new mailbox is last whatever its number: beside accounts 1 and 3 it may be number 2, at
    // index 2.
    return Count() - 1;
}

void AccountRound::JoinAccount(int index)
{
    Mailbox& member = *members_.at(index);
    // The exchange returns the old flag, so a second call stops here and the cycle is not added
    // twice.
    if (std::exchange(member.joined, true))
        return;
    scheduler_->Add(*member.cycle);
    if (OnAccountsChanged)
        OnAccountsChanged();
}

bool AccountRound::SeveralSaved() const
{
    return std::count_if(members_.cbegin(), members_.cend(), [](const auto& member) { return member->joined; }) > 1;
}

// The settings file is changed first in both branches; if that fails, the method returns false
// with the mailboxes as they were.
bool AccountRound::RemoveAccount(int index)
{
    if (!Several() || index < 0 || index >= Count())
        return false;
    IniFile file(iniPath_);
    if (index == 0) {
        // The next account becomes account 1: its keys, seen keys and lists.
        Mailbox& first = *members_.front();
        // The Mailbox object of account 1 stays, as its password, sign-in and cycle were made for
        // that section. The next account's contents move into it, and the next account's own
        // object is erased.
        Mailbox& next = *members_.at(1);
        if (ShowIfFailed(MoveAccountSettings(file, next.number, 1)))
            return false;
        // Must run while first still describes the removed account and next is still in members_:
        // if the two share a keyring entry, it is kept for the account that stays.
        forgetSecrets(0);
        scheduler_->Remove(*next.cycle);
        // A check of the removed account still in flight is not the next's.
        first.cycle->LeaveRoundQuietly();
        first.watchers.clear();
        MoveSeenIds(settingsFolder_, next.number, 1);
        first.password->Load();
        // The next account's messages are account 1's from now on; the
        // removed account's leave the lists.
        MailStore& mail = first.cycle->Mail();
        const MailStore& taken = next.cycle->Mail();
        mail.SeenIds = taken.SeenIds;
        mail.AllMessages = taken.AllMessages;
        mail.NewMessages = taken.NewMessages;
        // If next was number 2, a message still marked 2 would find no mailbox once next is
        // erased, and QueueDelete would drop the request.
        for (TMailList* messages : {&mail.AllMessages, &mail.NewMessages}) {
            for (TMailInfo& message : *messages)
                message.Mailbox = 1;
        }
        // Comes before the next line, as it needs the removed account's count, which is then
        // overwritten.
        mail_.Renumber(next.number, 1, first.newCount);
        first.newCount = next.newCount;
        // Emptied first so that deletions waiting for the removed account do not go to the other
        // account's server. The move reads next's own list and queue, so it precedes the erase.
        first.cycle->PendingDeletes().Clear();
        next.cycle->PendingDeletes().MoveEntriesOf(taken.AllMessages, first.cycle->PendingDeletes());
        members_.erase(members_.begin() + 1);
    } else {
        Mailbox& member = *members_.at(index);
        if (ShowIfFailed(RemoveAccountSettings(file, member.number)))
            return false;
        if (member.joined)
            scheduler_->Remove(*member.cycle);
        else
            member.cycle->LeaveRoundQuietly();
        forgetSecrets(index);
        RemoveSeenIds(settingsFolder_, member.number);
        mail_.Forget(member.number, member.newCount);
        members_.erase(members_.begin() + index);
    }
    accountsChanged();
    mail_.TellRemoval(teller_);
    return true;
}

// One test on the password's key decides for both the password and the refresh token.
void AccountRound::forgetSecrets(int index)
{
    if (entryShared(index))
        return;
    Mailbox& member = *members_.at(index);
    member.password->ForgetEntry();
    secrets_.Remove(RefreshTokenKey(member.account), this, [](bool) {});
}

bool AccountRound::entryShared(int index) const
{
    const TSecretKey key = PasswordKey(members_.at(index)->account);
    for (int other = 0; other < Count(); ++other) {
        // The account itself is skipped, as its own key would match and nothing would ever be
        // forgotten.
        if (other != index && PasswordKey(members_.at(other)->account) == key)
            return true;
    }
    return false;
}

void AccountRound::accountsChanged()
{
    for (const auto& member : members_) {
        // The label is worked out when asked for, so it follows a renamed account and a change
        // between one account and several. With one account it is empty, and the cycle then leaves
        // its account line out of the log.
        const Mailbox* named = member.get();
        member->cycle->SetAccountLabel(
            [this, named] { return Several() ? AccountLabel(named->account, named->number) : QString(); });
    }
    if (OnAccountsChanged)
        OnAccountsChanged();
}

void AccountRound::finishRound()
{
    // A round in which no mailbox completed its check has nothing new to tell.
    const bool completed = std::any_of(members_.cbegin(), members_.cend(),
                                       [](const auto& member) { return member->newCount >= 0; });
    if (completed) {
        // Mailboxes whose check did not complete are added as well, so counts of 3 and -1 still
        // gather both stores. Had all been -1, the view of the last completed round would stay.
        mail_.Clear();
        for (const auto& member : members_)
            mail_.Add(member->cycle->Mail(), member->newCount);
        mail_.TellOutcome(teller_);
        ReturnFreedMemory(); // the previous round's records and the summaries' texts
    }
}

void AccountRound::watchFolders(Mailbox& member)
{
    // Over dial-up the line is hung up after each check: the checks alone watch.
    if (member.account.Protocol != TMailProtocol::Imap || !scheduler_->CheckingIsOn() || !options_.ConnectUsingLAN())
        return;
    // A copy, so the token set below goes to the watchers and not into the mailbox's own account.
    TAccount account = member.account;
    if (account.SignIn == TSignIn::OAuth2) {
        // Without a fresh token the next check gets one, and starts them.
        if (!member.signIn->TokenFresh())
            return;
        account.AccessToken = member.signIn->AccessToken();
    }
    // The access token is not compared: a renewed one reaches the existing watchers through
    // SetAccount without rebuilding them.
    const auto sameServer = [](const TAccount& a, const TAccount& b) {
        return a.MailServer == b.MailServer && a.MailPort == b.MailPort && a.MailSecurity == b.MailSecurity
            && a.MailUser == b.MailUser && a.SignIn == b.SignIn && a.ImapFolders == b.ImapFolders;
    };
    if (!member.watchers.empty() && !sameServer(member.watched, account))
        member.watchers.clear();
    if (member.watchers.empty()) {
        // INBOX is one folder however it is spelled.
        QStringList folders;
        for (const QString& folder : account.ImapFolders)
            folders << (folder.compare(kInboxFolder, Qt::CaseInsensitive) == 0 ? kInboxFolder : folder);
        // INBOX, Inbox and Work have become INBOX, INBOX and Work; without the repeat, two
        // watchers are made instead of three.
        folders.removeDuplicates();
        if (folders.size() > kMaxIdleWatchers)
            qCDebug(lcImap, "%lld folders: the first %d are watched in IDLE", qlonglong(folders.size()),
                    kMaxIdleWatchers);
        // With 7 folders, the first 5 get a watcher and the other 2 depend on the ordinary checks;
        // a shorter list is taken whole.
        for (const QString& folder : folders.mid(0, kMaxIdleWatchers)) {
            auto watcher = std::make_unique<ImapIdleWatcher>(account, folder);
            CheckCycle& cycle = *member.cycle;
            connect(watcher.get(), &ImapIdleWatcher::FolderChanged, this,
                    [this, &cycle] { scheduler_->CheckSoon(cycle); });
            connect(watcher.get(), &ImapIdleWatcher::ConnectionLost, this,
                    [this](const QString& text) { view_.ShowStatus(text); });
            member.watchers.push_back(std::move(watcher));
        }
    }
    member.watched = account;
    for (auto& watcher : member.watchers) {
        watcher->SetAccount(account);
        watcher->Start();
    }
}

AccountRound::Mailbox* AccountRound::mailboxNumbered(int number) const
{
    for (const auto& member : members_) {
        if (member->number == number)
            return member.get();
    }
    return nullptr;
}

void AccountRound::QueueDelete(const TMailInfo& message)
{
    // A message of an account removed meanwhile is deleted nowhere.
    if (Mailbox* member = mailboxNumbered(message.Mailbox))
        member->cycle->PendingDeletes().QueueDelete(message);
}

void AccountRound::DropQueued(TMailList& messages) const
{
    for (const auto& member : members_)
        member->cycle->PendingDeletes().DropQueuedFromAll(messages, member->number);
}

QList<QPair<QString, int>> AccountRound::News() const
{
    QList<QPair<QString, int>> news;
    if (!Several())
        return news;
    // Accounts without news are listed with 0, and the -1 of an unfinished check becomes 0 too:
    // counts of 3 and -1 give 3 and 0.
    for (const auto& member : members_)
        news.append({AccountLabel(member->account, member->number), std::max(member->newCount, 0)});
    return news;
}

QStringList AccountRound::AccountsOf(const TMailList& messages) const
{
    QStringList accounts;
    accounts.reserve(messages.size());
    for (const TMailInfo& message : messages) {
        const Mailbox* member = mailboxNumbered(message.Mailbox);
        // An unknown number adds an empty string rather than nothing, so entry i stays the account
        // of message i.
        accounts.append(member ? AccountLabel(member->account, member->number) : QString());
    }
    return accounts;
}

} // namespace korvel
