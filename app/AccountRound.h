#pragma once
// The round of Korvel's mailboxes. Every account the file holds is one
// mailbox, made by one loop from its section: its account, its password or
// sign-in, and its check cycle with its own session, store, seen keys,
// deletion queue, login delay and silence limit. The scheduler checks the
// mailboxes one after another in rounds; at the end of each round the
// outcome is told, once for all of them (counts, tray picture and tip,
// alert, summary), from the combined view (View) that the round gathers
// from every mailbox's store. One account is a round of one. QtCore only.
//
// Every message names its mailbox (TMailInfo::Mailbox): a message the user
// deletes is queued in that mailbox's queue, and only its server is asked
// to delete it.

#include "app/CheckCycleView.h"
#include "mail/DeletionQueue.h"
#include "mail/MailInfo.h"
#include "mail/MailView.h"
#include "settings/Account.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace korvel {

class AccountPassword;
class CheckCycle;
class CheckScheduler;
class DialUp;
class MailTeller;
class SecretStore;
class SettingsOptions;

class AccountRound final : public QObject, public MailboxDeletions {
public:
    // An IMAP account's folders watched in IDLE, each on a connection of
    // its own: Dovecot lets one user have 10 connections from one address,
    // and a check needs one more.
    static constexpr int kMaxIdleWatchers = 5;

    // view is the main window's; teller hears the outcome of each round.
    AccountRound(CheckCycleView& view, MailTeller& teller, const SettingsOptions& options, DialUp& dialUp,
                 SecretStore& secrets, QString iniPath, QString settingsFolder, QObject* parent = nullptr);
    ~AccountRound() override;

    // Every mailbox's mail as the last round told it.
    MailView& View() { return mail_; }
    // When the mailboxes are checked: Start, Stop, the interval, sleep.
    CheckScheduler& Scheduler() { return *scheduler_; }
    // Each account's seen keys, from its file and to it.
    void LoadSeenIds();
    void SaveSeenIds() const;

    int Count() const { return int(members_.size()); }
    bool Several() const { return members_.size() > 1; }
    // More than one account saved: one whose dialog is still open is not.
    bool SeveralSaved() const;
    // By index, 0 for account 1.
    int Number(int index) const;
    QString Label(int index) const;
    TAccount& AccountAt(int index);
    AccountPassword& PasswordAt(int index);
    CheckCycle& CycleAt(int index);

    // A new account with the lowest free number and the name given; its
    // section is written when the account dialog saves it, and it is
    // checked once it joins the round (JoinAccount). Its index, or -1 when
    // every number is taken.
    int AddAccount(const QString& name);
    void JoinAccount(int index);
    // Removes the account: its section, its seen keys' file, its keyring
    // entry. Removing account 1 lets the next account take its place. The
    // last account stays.
    bool RemoveAccount(int index);
    // Opens a sign-in page in the user's browser, for every account that
    // signs in there; false when no browser could be started.
    std::function<bool(const QUrl&)> OpenBrowser;
    // Told after an account was added or removed.
    std::function<void()> OnAccountsChanged;

    // Each account with new mail at the last round, for the tray's tip;
    // empty with one account.
    QList<QPair<QString, int>> News() const;
    // The name of the account each message of a list is in; empty for an
    // account no longer watched.
    QStringList AccountsOf(const TMailList& messages) const;

    // MailboxDeletions: each message's own account's queue.
    void QueueDelete(const TMailInfo& message) override;
    void DropQueued(TMailList& messages) const override;

private:
    struct Mailbox;
    class MailboxView;

    // The mailbox of the account with this number, as its section holds it.
    std::unique_ptr<Mailbox> makeMailbox(int number);
    void accountsChanged();
    // Every mailbox has had its turn: the combined view is gathered and told.
    void finishRound();
    // Another account keeps its password under the same keyring entry.
    bool entryShared(int index) const;
    // The account's password and refresh token leave the keyring, unless
    // another account keeps its own under the same entries.
    void forgetSecrets(int index);
    // The account whose mailbox has this number; nullptr when none has.
    Mailbox* mailboxNumbered(int number) const;
    // After a check of the account that succeeded: its IMAP folders are
    // watched in IDLE (made, or started again), while checking is on and
    // goes over the LAN.
    void watchFolders(Mailbox& member);

    CheckCycleView& view_;
    MailTeller& teller_;
    MailView mail_;
    const SettingsOptions& options_;
    DialUp& dialUp_;
    SecretStore& secrets_;
    QString iniPath_;
    QString settingsFolder_;
    std::vector<std::unique_ptr<Mailbox>> members_;
    std::unique_ptr<CheckScheduler> scheduler_;
};

} // namespace korvel
