#pragma once
// One mailbox's checks. A check is one attempt that ends in an outcome: it
// goes over the LAN or a dial-up connection, opens a connection to the POP3
// server on the account's port (secured as the account says: TLS from the
// start, or after STLS; the certificate is checked before the password goes
// out), feeds what arrives to the POP3 session and, when the connection
// closes, finishes the check or drops its partial results. A failure ends
// the check and asks the user whether to continue. The scheduler
// (CheckScheduler) says when a check starts, and hears when it has ended.
//
// What a check waits for ends its turn at once, so no other mailbox waits
// with it: the server's login delay, the password the keyring keeps, the
// access token of an OAuth2 account (the browser opens when the user has to
// sign in; a token the server refuses is refreshed once in each check). The
// status pane says what it waits for; once the wait is over the cycle says
// it is ready (OnReadyToCheck), and a failed wait is told at its next turn,
// in a box that holds no other mailbox either. QtCore only: the round hands
// in the live options and account and shows what this asks it to.
//
// A check works on a copy of the account taken when it starts: the account
// dialog may rewrite the live one meanwhile, and what it changes (server,
// port, security, user, password) takes effect at the next check, never
// half way through this one.

#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "net/TTCPTalkingSocket.h"
#include "pop3/MailCheckHost.h"
#include "pop3/Pop3Session.h"
#include "settings/Account.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace korvel {

class AccountPassword;
class ImapSession;
class CheckCycleView;
class OAuthSignIn;
class DialUp;
class SettingsOptions;

class CheckCycle final : public QObject, private MailCheckHost {
public:
    // An open session that hears nothing from the server for this long is
    // treated as closed by the server.
    static constexpr int kDefaultSilenceLimitMs = 120000;
    // A session must make progress, not only send bytes: each server reply
    // must be complete (the session sends its next command) within this
    // long, or the session is treated as closed by the server. The longest
    // reply is one header (at most a mebibyte): a quarter of an hour covers
    // it over a line of about 1 KB/s, while a server that trickles a byte
    // now and then can no longer hold the check open for ever.
    static constexpr int kDefaultReplyLimitMs = 15 * 60 * 1000;
    // One read per read event takes at most this much, then the event loop
    // turns (timers, clicks, painting) before the next event reads on.
    static constexpr int kMaxReadBytes = 64 * 1024;

    CheckCycle(CheckCycleView& view, const SettingsOptions& options, DialUp& dialUp, const TAccount& account,
               QObject* parent = nullptr);
    ~CheckCycle() override;

    // Where a check gets the account's password when the account does not
    // hold it yet; without one, the account's password is used as it is.
    void SetPasswordSource(AccountPassword* password) { password_ = password; }
    // Where a check gets the access token of an OAuth2 account; a refused
    // write of its token is shown in a box.
    void SetSignIn(OAuthSignIn* signIn);

    // The mailbox's turn in a round: a check starts, or the turn ends at
    // once when the check must wait.
    void RoundCheck();
    // A tick during a check notes it in the log and changes nothing.
    void StartCheckingMail();
    void ConnectToPOPServer();
    // Ends a check, and a sign-in it waits for, without a word and starts no other.
    void LeaveRoundQuietly();
    // The program is closing: no further check starts, and a check still
    // running ends without its close-event work.
    void Shutdown();
    // The system is about to sleep: a check in flight ends as an
    // interrupted check does, but without a dialog.
    void CloseCheckForSleep();
    // Asked before a check connects over the LAN: while it answers true, a
    // check connects to nothing and says once that it waits for the network.
    void SetNetworkMissing(std::function<bool()> networkMissing) { networkMissing_ = std::move(networkMissing); }

    // Told, from the event loop, when the turn has ended whichever way
    // (completed, failed and answered "Continue Checking", skipped, waiting).
    std::function<void()> OnCheckEnded;
    // Told when the wait that ended a turn is over: the mailbox can be checked now.
    std::function<void()> OnReadyToCheck;
    // Told when the user answers "Stop Checking" in the error dialog.
    std::function<void()> OnStopChecking;
    // The account's name for the log line "Account : <name>" as a check
    // starts and for the status pane; none when it gives an empty name.
    void SetAccountLabel(std::function<QString()> label) { accountLabel_ = std::move(label); }

    // Socket events.
    void PopSocketConnect();
    void PopSocketFailConnect();
    void PopSocketReadRequest();
    void PopSocketClose();
    // The connection became secure, or could not be made secure.
    void PopSocketSecure();
    void PopSocketSecureFail();

    void AbortCheck(const QString& text) override;

    bool Checking() const { return checking_; }
    // The error dialog of a failed check waits for the user.
    bool Asking() const { return asking_; }
    bool DialledByUs() const { return dialledByUs_; }
    MailStore& Mail() { return store_; }
    DeletionQueue& PendingDeletes() { return pendingDeletes_; }
    Pop3Session& Session() { return session_; }
    TTCPTalkingSocket& PopSocket() { return popSocket_; }

    // For tests: the silence limit and the clock.
    void SetSilenceLimit(int milliseconds) { silenceTimer_.setInterval(milliseconds); }
    void SetReplyLimit(int milliseconds) { replyTimer_.setInterval(milliseconds); }
    void SetClock(std::function<QDateTime()> now) { now_ = std::move(now); }

private:
    // MailCheckHost
    void SendString(const QByteArray& command) override;
    void CloseSocket() override;
    void StartTls() override;
    void ShowStatus(const QString& text) override;
    void WriteLog(const QString& text) override;
    void DropCheckQuietly() override;
    QDateTime Now() const override;
    void ReplyComplete() override;
    void AccessTokenRefused(const QString& text) override;

    void hangUpIfWeDialled();
    void skipThisCheck();
    void stopChecking();
    // Ends the check in flight without a word: partial results dropped.
    void dropCheck();
    void askAfterFailure(const QString& text);
    // A wait that failed after the round went on without it, told in the
    // error dialog without holding the round.
    void tellFailureAside(const QString& text);
    // A failed wait waits to be told: told now (true).
    bool tellFailureOfAWait();
    // The keyring or the sign-in has answered: the mailbox is checked soon,
    // or its failure waits for its next turn.
    void waitEnded(bool ready, const QString& failure);
    // The round goes on while this mailbox waits; the pane says for what.
    void yieldTurn(const QString& waiting);
    QString accountLabel() const { return accountLabel_ ? accountLabel_() : QString(); }
    // The keyring's answer and the sign-in in flight, if any, are not
    // wanted any more.
    void cancelWaits();
    void showWillRetry();
    // The server of the last login asked for a delay between logins that
    // has not passed yet: the turn ends (true), and the mailbox is ready
    // once the delay has passed.
    bool waitForLoginDelay();
    // The password is still in the keyring: the check waits for it (true)
    // and starts once the keyring has handed it over.
    bool waitForPassword();
    // An OAuth2 account has no fresh access token: the check waits (true)
    // and starts once the sign-in has one.
    bool waitForAccessToken();
    // Milliseconds from now until the server's login delay has passed; 0 when it has.
    qint64 loginDelayLeft() const;
    void stopSessionTimers();
    void checkEnded();
    // The check speaks the protocol of its account.
    void useEngineOfTheAccount();
    // OnReadyToCheck, after the end of the turn, which may still be on its way.
    void readySoon();

    CheckCycleView& view_;
    const SettingsOptions& options_;
    DialUp& dialUp_;
    const TAccount& account_;
    AccountPassword* password_ = nullptr;
    // A check waits for the keyring to hand over the password.
    bool awaitingPassword_ = false;
    OAuthSignIn* signIn_ = nullptr;
    bool awaitingToken_ = false;
    // The next check takes a new token (the server refused the last one),
    // or the one just granted, without asking again.
    bool refreshToken_ = false;
    bool tokenJustGranted_ = false;
    // The next check retries with a fresh token after a refusal, and this
    // check is such a retry: a refusal then ends it.
    bool retryNext_ = false;
    bool retryCheck_ = false;
    // A keyring or sign-in that failed after the round went on: told at
    // the account's next turn.
    QString failureToTell_;
    // The box of such a failure waits for the user.
    bool failureBoxOpen_ = false;
    // Bumped for every request to the keyring: only the latest is heard.
    int passwordRequest_ = 0;
    // The account as it was when the running (or last) check started; the
    // session reads only this. Copied whole, so whatever the account comes
    // to hold (a sign-in method, tokens) is fixed for the check the same way.
    TAccount checkAccount_;

    TTCPTalkingSocket popSocket_;
    MailStore store_;
    DeletionQueue pendingDeletes_;
    Pop3Session session_;
    std::unique_ptr<ImapSession> imap_;
    // The engine of the running (or last) check: the POP3 session, or the
    // IMAP one of an IMAP account.
    MailEngine* engine_ = &session_;
    QTimer silenceTimer_;
    QTimer replyTimer_;
    // Says the mailbox is ready once the server's login delay has passed.
    QTimer loginDelayTimer_;
    std::function<QDateTime()> now_;

    bool checking_ = false;
    // Checking stopped or left this round: late answers of waits are not heard.
    bool stoppedByUser_ = false;
    bool dialledByUs_ = false;
    bool asking_ = false;
    std::function<bool()> networkMissing_;
    // "Waiting for a network connection" is on the status pane already.
    bool waitingLineShown_ = false;
    // The program is closing: a check that comes back from a dial, a
    // message box or the error dialog stops where it is.
    bool shutDown_ = false;
    QString dialUpEntry_;
    // The connection still waits to become secure: a close is a failure.
    bool securing_ = false;
    std::function<QString()> accountLabel_;
};

} // namespace korvel
