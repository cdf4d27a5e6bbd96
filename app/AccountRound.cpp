#include "app/AccountRound.h"

#include "app/CheckCycle.h"
#include "base/MessageBox.h"
#include "keyring/AccountPassword.h"
#include "mail/SeenIdsFile.h"
#include "oauth/OAuthSignIn.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"

#include <QTimer>

#include <utility>

namespace korvel {

struct AccountRound::Member {
    int number = 1;
    TAccount* account = nullptr;
    AccountPassword* password = nullptr;
    CheckCycle* cycle = nullptr;
    // The accounts from 2 up own theirs; account 1's are the main window's.
    std::unique_ptr<TAccount> ownAccount;
    std::unique_ptr<AccountPassword> ownPassword;
    std::unique_ptr<MemberView> view;
    // Made before the cycle that uses it, so it goes after it.
    std::unique_ptr<OAuthSignIn> ownSignIn;
    std::unique_ptr<CheckCycle> ownCycle;
    // The account's own lists from its last completed check.
    TMailList all;
    TMailList fresh;
    // New messages of the running round; -1 while the account has not
    // completed a check in it.
    int newCount = -1;
};

class AccountRound::MemberView final : public CheckCycleView {
public:
    MemberView(AccountRound& round, Member& member)
        : round_(round)
        , member_(member)
    {
    }

    void ShowStatus(const QString& text) override { round_.view_.ShowStatus(text); }
    void ClearStatus() override
    {
        // The lines of the accounts checked before this one stay.
        if (!round_.Several() || member_.number == 1)
            round_.view_.ClearStatus();
    }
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
    void UpdateTrayIcon() override
    {
        if (!round_.Several())
            round_.view_.UpdateTrayIcon();
    }
    void SummarizeNewMessages(int newMessageCount) override
    {
        if (!round_.Several())
            return round_.view_.SummarizeNewMessages(newMessageCount);
        // A completed check of this account: its lists wait for the end of the round.
        const MailStore& mail = member_.cycle->Mail();
        member_.all = mail.AllMessages;
        member_.fresh = mail.NewMessages;
        member_.newCount = newMessageCount;
    }
    void SummarizeAllMessages() override
    {
        if (!round_.Several())
            round_.view_.SummarizeAllMessages();
    }
    bool MessagesWindowVisible() const override { return round_.view_.MessagesWindowVisible(); }
    void HideMessagesWindow() override { round_.view_.HideMessagesWindow(); }
    void StopSpeaking() override { round_.view_.StopSpeaking(); }

private:
    QString label() const { return AccountLabel(*member_.account, member_.number); }

    AccountRound& round_;
    Member& member_;
};

AccountRound::AccountRound(CheckCycleView& view, const SettingsOptions& options, DialUp& dialUp, SecretStore& secrets,
                           QString iniPath, QString settingsFolder, QObject* parent)
    : QObject(parent)
    , view_(view)
    , options_(options)
    , dialUp_(dialUp)
    , secrets_(secrets)
    , iniPath_(std::move(iniPath))
    , settingsFolder_(std::move(settingsFolder))
{
    auto first = std::make_unique<Member>();
    first->view = std::make_unique<MemberView>(*this, *first);
    members_.push_back(std::move(first));
}

AccountRound::~AccountRound()
{
    // The cycles go before the views they report to.
    for (auto& member : members_)
        member->ownCycle.reset();
}

CheckCycleView& AccountRound::FirstView() { return *members_.front()->view; }

void AccountRound::SetFirst(CheckCycle& cycle, AccountPassword& password, TAccount& account)
{
    Member& first = *members_.front();
    first.cycle = &cycle;
    first.password = &password;
    first.account = &account;
    cycle.OnCheckStarting = [this] { roundStarting(); };
    cycle.OnCheckEnded = [this] {
        if (Several() && next_ == 0) {
            next_ = 1;
            // The interval counts from the end of the round.
            members_.front()->cycle->MailCheckTimer().stop();
            checkNext();
        }
    };
    cycle.OnCheckingHalted = [this] { stopFollowers(); };
}

std::unique_ptr<AccountRound::Member> AccountRound::makeMember(int number)
{
    auto member = std::make_unique<Member>();
    member->number = number;
    member->ownAccount = std::make_unique<TAccount>();
    member->account = member->ownAccount.get();
    member->ownPassword = std::make_unique<AccountPassword>(IniFile(iniPath_), secrets_, *member->account, this,
                                                            AccountSection(number));
    member->password = member->ownPassword.get();
    member->password->Load();
    member->view = std::make_unique<MemberView>(*this, *member);
    member->ownCycle = std::make_unique<CheckCycle>(*member->view, options_, dialUp_, *member->account, this);
    member->cycle = member->ownCycle.get();
    member->cycle->Mail().MailboxNumber = number;
    member->cycle->SetPasswordSource(member->password);
    member->ownSignIn = std::make_unique<OAuthSignIn>(IniFile(iniPath_), secrets_, this, AccountSection(number));
    member->ownSignIn->OpenBrowser = [this](const QUrl& url) {
        if (OpenBrowser)
            OpenBrowser(url);
    };
    member->cycle->SetSignIn(member->ownSignIn.get());
    member->cycle->JoinRound([this] { stopAll(); });
    member->cycle->OnCheckEnded = [this] { checkNext(); };
    return member;
}

void AccountRound::LoadAccounts()
{
    const QList<int> numbers = AccountNumbers(IniFile(iniPath_));
    for (int number : numbers) {
        if (number == 1)
            continue;
        auto member = makeMember(number);
        ShowIfFailed(LoadSeenIds(settingsFolder_, member->cycle->Mail().SeenIds, number));
        members_.push_back(std::move(member));
    }
    // One account: the main window shows what it read, as it always did.
    if (Several())
        accountsChanged();
}

void AccountRound::SaveSeenIds() const
{
    for (const auto& member : members_) {
        if (member->number != 1)
            ShowIfFailed(korvel::SaveSeenIds(settingsFolder_, member->cycle->Mail().SeenIds, member->number));
    }
}

int AccountRound::Number(int index) const { return members_.at(index)->number; }

QString AccountRound::Label(int index) const
{
    return AccountLabel(*members_.at(index)->account, members_.at(index)->number);
}

TAccount& AccountRound::AccountAt(int index) { return *members_.at(index)->account; }

AccountPassword& AccountRound::PasswordAt(int index) { return *members_.at(index)->password; }

CheckCycle& AccountRound::CycleAt(int index) { return *members_.at(index)->cycle; }

int AccountRound::AddAccount(const QString& name)
{
    const int number = FreeAccountNumber(IniFile(iniPath_));
    if (number == 0)
        return -1;
    // A file left behind by an account of that number long gone is not this account's.
    RemoveSeenIds(settingsFolder_, number);
    auto member = makeMember(number);
    member->account->Name = name;
    members_.push_back(std::move(member));
    accountsChanged();
    return Count() - 1;
}

bool AccountRound::RemoveAccount(int index)
{
    if (!Several() || index < 0 || index >= Count())
        return false;
    IniFile file(iniPath_);
    if (index == 0) {
        // The next account becomes account 1: its keys, seen keys and lists.
        Member& first = *members_.front();
        Member& next = *members_.at(1);
        if (ShowIfFailed(MoveAccountSettings(file, next.number, 1)))
            return false;
        forgetSecrets(0);
        next.cycle->LeaveRoundQuietly();
        MoveSeenIds(settingsFolder_, next.number, 1);
        first.password->Load();
        // The next account's messages are account 1's from now on; the
        // removed account's leave the lists.
        const auto renumber = [&next](TMailList& messages) {
            messages.removeIf([](const TMailInfo& message) { return message.Mailbox == 1; });
            for (TMailInfo& message : messages) {
                if (message.Mailbox == next.number)
                    message.Mailbox = 1;
            }
        };
        MailStore& mail = first.cycle->Mail();
        mail.SeenIds = next.cycle->Mail().SeenIds;
        first.all = next.all;
        first.fresh = next.fresh;
        for (TMailList* messages : {&first.all, &first.fresh, &mail.AllMessages, &mail.ShownMessages})
            renumber(*messages);
        mail.NewMessages = first.fresh;
        first.cycle->PendingDeletes().Clear();
        next.cycle->PendingDeletes().MoveEntriesOf(next.all, first.cycle->PendingDeletes());
        members_.erase(members_.begin() + 1);
    } else {
        Member& member = *members_.at(index);
        if (ShowIfFailed(RemoveAccountSettings(file, member.number)))
            return false;
        member.cycle->LeaveRoundQuietly();
        forgetSecrets(index);
        RemoveSeenIds(settingsFolder_, member.number);
        members_.erase(members_.begin() + index);
    }
    // A round that was under way starts afresh at the next tick.
    if (next_ != 0) {
        next_ = 0;
        restartTicks();
    }
    accountsChanged();
    return true;
}

void AccountRound::forgetSecrets(int index)
{
    if (entryShared(index))
        return;
    Member& member = *members_.at(index);
    member.password->ForgetEntry();
    secrets_.Remove(RefreshTokenKey(*member.account), this, [](bool) {});
}

bool AccountRound::entryShared(int index) const
{
    const TSecretKey key = PasswordKey(*members_.at(index)->account);
    for (int other = 0; other < Count(); ++other) {
        if (other != index && PasswordKey(*members_.at(other)->account) == key)
            return true;
    }
    return false;
}

void AccountRound::restartTicks()
{
    CheckCycle& first = *members_.front()->cycle;
    if (first.CheckingIsOn() && !first.StoppedByUser() && !first.Checking() && !first.Asking())
        first.MailCheckTimer().start();
}

void AccountRound::accountsChanged()
{
    members_.front()->cycle->SetLoginDelaySkips(Several());
    for (const auto& member : members_) {
        const Member* named = member.get();
        member->cycle->SetAccountLabel(
            [this, named] { return Several() ? AccountLabel(*named->account, named->number) : QString(); });
        member->cycle->OnSignedIn = [this] { checkSoon(); };
    }
    if (OnAccountsChanged)
        OnAccountsChanged();
}

void AccountRound::roundStarting()
{
    for (auto& member : members_)
        member->newCount = -1;
    next_ = 0;
}

void AccountRound::checkSoon()
{
    // Between rounds a new round starts now; a running round is followed
    // by another at once.
    CheckCycle& first = *members_.front()->cycle;
    if (!first.CheckingIsOn() || first.StoppedByUser())
        return;
    if (next_ != 0 || first.Checking() || first.Asking()) {
        roundAgain_ = true;
        return;
    }
    first.MailCheckTimerTimer();
}

void AccountRound::checkNext()
{
    if (next_ == 0)
        return;
    CheckCycle& first = *members_.front()->cycle;
    if (!first.CheckingIsOn() || first.StoppedByUser())
        return;
    if (next_ >= Count())
        return finishRound();
    members_.at(next_++)->cycle->RoundCheck();
}

void AccountRound::finishRound()
{
    next_ = 0;
    Member& firstMember = *members_.front();
    MailStore& shown = firstMember.cycle->Mail();
    shown.AllMessages.clear();
    shown.NewMessages.clear();
    shown.NewMessageCount = 0;
    for (const auto& member : members_) {
        shown.AllMessages += member->all;
        if (member->newCount >= 0)
            shown.NewMessages += member->fresh;
        shown.NewMessageCount += std::max(member->newCount, 0);
    }
    shown.TellOutcome(*this);
    ++roundsTold_;
    // Account 1's next check tells its new mail from its own last new mail.
    shown.NewMessages = firstMember.fresh;
    restartTicks();
    if (std::exchange(roundAgain_, false))
        QTimer::singleShot(0, this, [this] { checkSoon(); });
}

void AccountRound::stopFollowers()
{
    next_ = 0;
    roundAgain_ = false;
    for (auto& member : members_) {
        if (member->number != 1)
            member->cycle->LeaveRoundQuietly();
    }
}

void AccountRound::stopAll()
{
    stopFollowers();
    members_.front()->cycle->StopCheckingAfterError();
}

AccountRound::Member* AccountRound::memberNumbered(int number) const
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
    if (Member* member = memberNumbered(message.Mailbox))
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
    for (const auto& member : members_)
        news.append({AccountLabel(*member->account, member->number), std::max(member->newCount, 0)});
    return news;
}

QStringList AccountRound::AccountsOf(const TMailList& messages) const
{
    QStringList accounts;
    accounts.reserve(messages.size());
    for (const TMailInfo& message : messages) {
        const Member* member = memberNumbered(message.Mailbox);
        accounts.append(member ? AccountLabel(*member->account, member->number) : QString());
    }
    return accounts;
}

void AccountRound::UpdateTrayIcon() { view_.UpdateTrayIcon(); }

void AccountRound::SummarizeNewMessages(int newMessageCount) { view_.SummarizeNewMessages(newMessageCount); }

void AccountRound::SummarizeAllMessages() { view_.SummarizeAllMessages(); }

bool AccountRound::MessagesWindowVisible() const { return view_.MessagesWindowVisible(); }

} // namespace korvel
