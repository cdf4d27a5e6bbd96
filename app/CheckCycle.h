#pragma once
// The check cycle: a timer starts a check, the check goes over the LAN or
// a dial-up connection, opens a connection to the POP3 server on the
// account's port (secured as the account says: TLS from the start, or after
// STLS; the certificate is checked before the password goes out), feeds
// what arrives to the POP3 session and, when the connection closes,
// finishes the check or drops its partial results. Failures end the check
// and ask the user whether to continue. A password that the keyring keeps
// is fetched before a check starts, without blocking the window; when the
// keyring does not give it, the check ends in the error dialog before any
// connection is made (in a round of several the keyring's wait, like a
// sign-in's, holds no other account). An account that signs in with OAuth2 gets its access
// token from the sign-in the same way before a check (the browser opens
// when the user has to sign in); a token the server refuses is refreshed
// once in each check and the check tried again; a sign-in the provider no
// longer takes ends in one error dialog, and checking then waits for the
// user to sign in again. In a round of several accounts a sign-in never
// holds the others: the account's turn ends while the sign-in goes on, the
// status pane says that it waits, and the account is checked once it has
// its token; a sign-in that failed meanwhile is told at its next turn, in a
// box that does not hold the others either. QtCore only: the main window
// hands in its live options and account and shows what this asks it to.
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

namespace korvel {

class AccountPassword;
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

    // The commands of the main window.
    void StartCheckingButtonClick();
    void StopCheckingButtonClick();
    void MailCheckTimerTimer();
    // A new row picked in the interval box: a different interval restarts the count.
    void CheckIntervalChanged(int row);
    // Only sets the timer's interval (the settings reader at start).
    void SetTimerInterval(int milliseconds);
    // Where a check gets the account's password when the account does not
    // hold it yet; without one, the account's password is used as it is.
    void SetPasswordSource(AccountPassword* password) { password_ = password; }
    // Where a check gets the access token of an OAuth2 account; a refused
    // write of its token is shown in a box.
    void SetSignIn(OAuthSignIn* signIn);

    void StartCheckingMail();
    void ConnectToPOPServer();
    // The program is closing: no further check starts, and a check still
    // running ends without its close-event work.
    void Shutdown();

    // The desktop session. The system is about to sleep: a check in flight
    // ends as an interrupted check does, but without a dialog, and no tick
    // comes until ResumeTicks.
    void CloseCheckForSleep();
    void ResumeTicks();
    // Asked before a check connects over the LAN: while it answers true, a
    // tick connects to nothing and says once that it waits for the network.
    void SetNetworkMissing(std::function<bool()> networkMissing) { networkMissing_ = std::move(networkMissing); }
    // Told when checking is switched on (true) or off (false).
    std::function<void(bool on)> OnCheckingSwitched;
    // Told when checking stops (the user, the error dialog, closing) or
    // halts for the system's sleep.
    std::function<void()> OnCheckingHalted;
    // Told, from the event loop, when a check has ended whichever way
    // (completed, failed and answered "Continue Checking", skipped, dropped).
    std::function<void()> OnCheckEnded;
    // Told as a check starts, before anything is sent (and before any wait
    // for the login delay, the keyring or a sign-in).
    std::function<void()> OnCheckStarting;
    // Told when the keyring or a sign-in that the round went on without has
    // answered: the account can be checked now.
    std::function<void()> OnReadyToCheck;

    // Checks this account when a round of several accounts asks for it
    // (RoundCheck), not by a timer of its own: its timer stays off, a login
    // delay that has not passed skips the check, and "Stop Checking" in the
    // error dialog runs stopAll instead of stopping this cycle alone.
    void JoinRound(std::function<void()> stopAll);
    void RoundCheck();
    // While on, a login delay that has not passed skips the check as in a
    // round: account 1 among several, so its server's delay holds back no
    // other account.
    void SetLoginDelaySkips(bool skips) { loginDelaySkips_ = skips; }
    // Ends a check of the round, and a sign-in it waits for, without a
    // word and starts no other.
    void LeaveRoundQuietly();
    // Stops checking as the error dialog's "Stop Checking" does.
    void StopCheckingAfterError();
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
    // Start Checking was pressed and checking has not stopped since.
    bool CheckingIsOn() const { return switchedOn_; }
    // The error dialog of a failed check waits for the user.
    bool Asking() const { return asking_; }
    bool StoppedByUser() const { return stoppedByUser_; }
    bool StoppedByError() const { return stoppedByError_; }
    bool DialledByUs() const { return dialledByUs_; }
    QTimer& MailCheckTimer() { return mailCheckTimer_; }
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
    // Ends the check in flight without a word: partial results dropped.
    void dropCheck();
    void switchChecking(bool on);
    void askAfterFailure(const QString& text);
    // A wait that failed after the round went on without it, told in the
    // error dialog without holding the round.
    void tellFailureAside(const QString& text);
    // A failed wait waits to be told: told now (true).
    bool tellFailureOfAWait();
    // The keyring or the sign-in has answered: alone, the check goes on or
    // fails; in a round, the account is checked soon, or its failure waits
    // for its next turn.
    void waitEnded(bool yielded, bool ready, const QString& failure);
    // A round of several accounts waits for this check's end: a wait of
    // this account's own (a sign-in) must not hold the others.
    bool sharesRound() const { return inRound_ || loginDelaySkips_; }
    // The round goes on while this account waits; the pane says for what.
    void yieldTurn(const QString& waiting);
    QString accountLabel() const { return accountLabel_ ? accountLabel_() : QString(); }
    // The keyring's answer and the sign-in in flight, if any, are not
    // wanted any more.
    void cancelWaits();
    void enableTimerUnlessStopped();
    void showWillRetry();
    // The server of the last login asked for a delay between logins that
    // has not passed yet: the check waits for it (true) instead of starting.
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
    // The check has ended: the timer runs again unless a round drives this
    // cycle, and OnCheckEnded hears of it.
    void armTimer();
    void checkEnded();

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
    QTimer mailCheckTimer_;
    QTimer silenceTimer_;
    QTimer replyTimer_;
    // Starts the check that waits for the server's login delay.
    QTimer loginDelayTimer_;
    std::function<QDateTime()> now_;

    bool checking_ = false;
    bool stoppedByUser_ = false;
    bool stoppedByError_ = false;
    bool dialledByUs_ = false;
    bool switchedOn_ = false;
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
    // A round of accounts starts this cycle's checks (JoinRound).
    bool inRound_ = false;
    bool loginDelaySkips_ = false;
    std::function<void()> stopAll_;
    std::function<QString()> accountLabel_;
};

} // namespace korvel
