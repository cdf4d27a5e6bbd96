#include "CheckCycle.h"

#include "app/CheckCycleView.h"
#include "app/NextCheckText.h"
#include "base/CheckIntervals.h"
#include "base/MessageBox.h"
#include "base/ServerText.h"
#include "base/Util.h"
#include "dialup/DialUp.h"
#include "imap/ImapSession.h"
#include "keyring/AccountPassword.h"
#include "net/ConnectionFailureTexts.h"
#include "oauth/OAuthSignIn.h"
#include "settings/Account.h"
#include "settings/SettingsOptions.h"

#include <algorithm>
#include <utility>

namespace korvel {

CheckCycle::CheckCycle(CheckCycleView& view, const SettingsOptions& options, DialUp& dialUp, const TAccount& account,
                       QObject* parent)
    : QObject(parent)
    , view_(view)
    , options_(options)
    , dialUp_(dialUp)
    , account_(account)
    , popSocket_(this, [](const QString& text) { ShowMessage(text); })
    , session_(*this, checkAccount_, store_, pendingDeletes_)
    , now_([] { return QDateTime::currentDateTime(); })
{
    loginDelayTimer_.setSingleShot(true);
    connect(&loginDelayTimer_, &QTimer::timeout, this, [this] { readySoon(); });

    silenceTimer_.setSingleShot(true);
    silenceTimer_.setInterval(kDefaultSilenceLimitMs);
    connect(&silenceTimer_, &QTimer::timeout, this, [this] {
        // The server went quiet: end the session as if it had closed the
        // connection, so checking goes on at the next tick.
        if (checking_)
            popSocket_.Close();
    });
    replyTimer_.setSingleShot(true);
    replyTimer_.setInterval(kDefaultReplyLimitMs);
    connect(&replyTimer_, &QTimer::timeout, this, [this] {
        // The server sends but completes no reply: the same end.
        if (checking_)
            popSocket_.Close();
    });

    popSocket_.OnConnect = [this](TTCPTalkingSocket*) { PopSocketConnect(); };
    popSocket_.OnFailConnect = [this](TTCPTalkingSocket*) { PopSocketFailConnect(); };
    popSocket_.OnReadRequest = [this](TTCPTalkingSocket*) { PopSocketReadRequest(); };
    popSocket_.OnClose = [this](TTCPTalkingSocket*) { PopSocketClose(); };
    popSocket_.OnSecure = [this](TTCPTalkingSocket*) { PopSocketSecure(); };
    popSocket_.OnSecureFail = [this](TTCPTalkingSocket*) { PopSocketSecureFail(); };
}

CheckCycle::~CheckCycle()
{
    // The socket closes without its close event; nothing of ours runs after this.
    popSocket_.OnClose = nullptr;
}

void CheckCycle::StartCheckingMail()
{
    if (shutDown_)
        return;
    // The box of this account's failed wait is still open: the round goes
    // on without it.
    if (failureBoxOpen_) {
        if (!checking_)
            checkEnded();
        return;
    }
    if (!checking_ && waitForLoginDelay())
        return;
    if (!checking_ && waitForPassword())
        return;
    if (!checking_ && waitForAccessToken())
        return;
    WriteLog(QStringLiteral("Will Start MailChecking Now"));
    if (checking_)
        return;
    WriteLog(QStringLiteral("Time : ") + LongTimeText(Now()));
    if (const QString label = accountLabel(); !label.isEmpty())
        WriteLog(QStringLiteral("Account : ") + label);
    loginDelayTimer_.stop();
    checking_ = true;
    dialledByUs_ = false;
    retryCheck_ = std::exchange(retryNext_, false);
    checkAccount_ = account_;
    useEngineOfTheAccount();
    if (signIn_ && checkAccount_.SignIn == TSignIn::OAuth2)
        checkAccount_.AccessToken = signIn_->AccessToken();

    if (options_.ConnectUsingLAN()) {
        if (networkMissing_ && networkMissing_()) {
            const QString waiting = QStringLiteral("Waiting for a network connection");
            if (!waitingLineShown_) {
                ShowStatus(waiting);
                WriteLog(waiting);
            }
            waitingLineShown_ = true;
            skipThisCheck();
            return;
        }
        ConnectToPOPServer();
        return;
    }
    if (!dialUp_.IsDialUpInstalled()) {
        ShowMessage(QStringLiteral("There is no Dial Up Networking"), QStringLiteral("Korvel Error"));
        if (shutDown_)
            return;
        skipThisCheck();
        return;
    }
    WriteLog(QStringLiteral("DUN Connection"));
    if (dialUp_.IsInternetConnected()) {
        ConnectToPOPServer();
        return;
    }
    WriteLog(QStringLiteral("It is not connected to Internet"));
    if (options_.DisableCheckingWhenDisconnected()) {
        WriteLog(QStringLiteral("Connection is Disconnected, So it will not check mail"));
        skipThisCheck();
        return;
    }
    dialUpEntry_ = options_.DialUpEntryText();
    const int dialled = dialUp_.DialConnection(dialUpEntry_);
    // The dial window runs its own event loop: the program may have begun
    // to close, or the system to sleep, meanwhile.
    if (shutDown_ || !checking_)
        return;
    if (dialled != 0) {
        WriteLog(QStringLiteral("Connection is not established by our program"));
        skipThisCheck();
        return;
    }
    WriteLog(QStringLiteral("Connection is established by our program"));
    dialledByUs_ = true;
    ConnectToPOPServer();
}

void CheckCycle::Shutdown()
{
    shutDown_ = true;
    checking_ = false;
    loginDelayTimer_.stop();
    stopSessionTimers();
    popSocket_.Close();
}

void CheckCycle::CloseCheckForSleep()
{
    if (checking_)
        dropCheck();
    loginDelayTimer_.stop();
}

void CheckCycle::skipThisCheck()
{
    checking_ = false;
    checkEnded();
}

void CheckCycle::RoundCheck()
{
    stoppedByUser_ = false;
    StartCheckingMail();
}

void CheckCycle::LeaveRoundQuietly()
{
    stoppedByUser_ = true;
    cancelWaits();
    if (checking_)
        dropCheck();
    store_.ClearCheckMessages();
    loginDelayTimer_.stop();
}

void CheckCycle::checkEnded()
{
    if (OnCheckEnded)
        QTimer::singleShot(0, this, [this] {
            if (OnCheckEnded && !shutDown_)
                OnCheckEnded();
        });
}

void CheckCycle::readySoon()
{
    QTimer::singleShot(0, this, [this] {
        if (OnReadyToCheck && !shutDown_ && !stoppedByUser_)
            OnReadyToCheck();
    });
}

void CheckCycle::useEngineOfTheAccount()
{
    if (checkAccount_.Protocol != TMailProtocol::Imap) {
        engine_ = &session_;
        return;
    }
    // Made for each check: the folders are the account's as the check starts.
    MailCheckHost& host = *this;
    imap_ = std::make_unique<ImapSession>(host, checkAccount_, store_, pendingDeletes_, checkAccount_.ImapFolders);
    engine_ = imap_.get();
}

void CheckCycle::ConnectToPOPServer()
{
    waitingLineShown_ = false;
    engine_->ResetForConnection();
    view_.ClearStatus();
    ShowStatus(QStringLiteral("Connecting to ") + checkAccount_.MailServer);
    securing_ = false;
    if (!popSocket_.Connect(checkAccount_.MailServer, checkAccount_.MailPort))
        AbortCheck(QStringLiteral("Socket Not Connected :")
                   + NotConnectedDetail(checkAccount_.MailServer, checkAccount_.MailPort, popSocket_.LastError()));
}

void CheckCycle::PopSocketConnect()
{
    if (!checking_)
        return;
    silenceTimer_.start();
    replyTimer_.start();
    securing_ = checkAccount_.MailSecurity != TPopSecurity::None;
    if (checkAccount_.MailSecurity == TPopSecurity::SslTls)
        StartTls();
    else
        engine_->ConnectionMade();
}

void CheckCycle::StartTls()
{
    securing_ = true;
    if (!popSocket_.StartTls(checkAccount_.MailServer))
        AbortCheck(QStringLiteral("Error: ") + popSocket_.SecureFailureText());
}

void CheckCycle::PopSocketSecure()
{
    if (!checking_)
        return;
    securing_ = false;
    silenceTimer_.start();
    const QString text = QStringLiteral("Secure Connection : ") + popSocket_.SecureDescription();
    ShowStatus(text);
    WriteLog(text);
    if (checkAccount_.MailSecurity == TPopSecurity::SslTls)
        engine_->ConnectionMade();
    else
        engine_->SecureConnectionMade();
}

void CheckCycle::PopSocketSecureFail()
{
    if (!checking_)
        return;
    AbortCheck(QStringLiteral("Error: ") + popSocket_.SecureFailureText());
}

void CheckCycle::PopSocketReadRequest()
{
    if (!checking_)
        return;
    silenceTimer_.start();
    // One bounded read per event: a server that keeps sending cannot hold
    // the thread. Reading re-arms the socket's watch, so the next read event
    // brings the rest once the event loop has turned.
    QByteArray received;
    if (popSocket_.ReceiveString(received, kMaxReadBytes))
        engine_->ProcessReceivedText(received);
}

void CheckCycle::PopSocketFailConnect()
{
    if (!checking_)
        return;
    checking_ = false;
    stopSessionTimers();
    dialUpEntry_ = options_.DialUpEntryText();
    hangUpIfWeDialled();
    askAfterFailure(QStringLiteral("Error: Cannot Connect to the Mail Server:")
                    + CannotConnectDetail(checkAccount_.MailServer, checkAccount_.MailPort, popSocket_.LastError()));
}

void CheckCycle::PopSocketClose()
{
    if (!checking_)
        return;
    // Security was chosen and the connection ended before it was secure:
    // that is a failure the user hears of, not a quiet retry.
    if (securing_ && !stoppedByUser_)
        return AbortCheck(QStringLiteral("Error: The connection to the mail server ended before it was secure"));
    stopSessionTimers();
    hangUpIfWeDialled();
    checking_ = false;
    if (engine_->SessionComplete()) {
        store_.FinishMailCheck(*this, checkAccount_.MailServer, engine_->MessageCount(), pendingDeletes_);
        view_.MailboxChecked(store_.NewMessageCount);
    } else {
        store_.ClearCheckMessages();
    }
    showWillRetry();
    checkEnded();
}

void CheckCycle::AbortCheck(const QString& text)
{
    if (!checking_)
        return;
    checking_ = false;
    stopSessionTimers();
    popSocket_.Close();
    hangUpIfWeDialled();
    store_.ClearCheckMessages();
    askAfterFailure(text);
}

void CheckCycle::askAfterFailure(const QString& text)
{
    asking_ = true;
    const bool continueChecking = view_.AskErrorResponse(ShownServerText(text));
    asking_ = false;
    if (shutDown_)
        return;
    if (continueChecking)
        return checkEnded();
    stopChecking();
}

void CheckCycle::stopChecking()
{
    if (OnStopChecking)
        OnStopChecking();
}

void CheckCycle::DropCheckQuietly()
{
    dropCheck();
    checkEnded();
}

void CheckCycle::dropCheck()
{
    checking_ = false;
    stopSessionTimers();
    popSocket_.Close();
    hangUpIfWeDialled();
    store_.ClearCheckMessages();
}

void CheckCycle::hangUpIfWeDialled()
{
    if (options_.AutomaticallyDisconnectAfterChecking() && dialledByUs_)
        dialUp_.HangUpConnection(dialUpEntry_, ShowMessage);
}

void CheckCycle::stopSessionTimers()
{
    silenceTimer_.stop();
    replyTimer_.stop();
    engine_->ConnectionEnded();
}

void CheckCycle::showWillRetry()
{
    const int interval = CheckIntervalMilliseconds(view_.CheckIntervalRow());
    const qint64 delay = loginDelayLeft();
    if (delay <= interval)
        return ShowStatus(WillRetryText(view_.CheckIntervalCaption(), Now().time(), interval));
    // The server's login delay, not the interval, says when the next check comes.
    const int seconds = static_cast<int>((delay + 999) / 1000);
    ShowStatus(WillRetryText(QStringLiteral("%1 Seconds").arg(seconds), Now().time(), seconds * 1000));
}

qint64 CheckCycle::loginDelayLeft() const
{
    const QDateTime earliest = engine_->EarliestNextLogin();
    if (!earliest.isValid())
        return 0;
    // Bounded by the delay itself, should the clock have gone back.
    const qint64 bound = qint64(TServerCapabilities::kMaxLoginDelaySeconds) * 1000;
    return std::clamp<qint64>(Now().msecsTo(earliest), 0, bound);
}

bool CheckCycle::waitForLoginDelay()
{
    const qint64 left = loginDelayLeft();
    if (left <= 0)
        return false;
    // This mailbox's server is not ready for it yet: the round goes on
    // without it, and it is checked once the delay has passed.
    loginDelayTimer_.start(static_cast<int>(left));
    checkEnded();
    return true;
}

// MailCheckHost

void CheckCycle::SendString(const QByteArray& command)
{
    // The session sends its next command once a reply is complete: that is
    // the progress the reply limit waits for.
    replyTimer_.start();
    popSocket_.SendString(command);
}

void CheckCycle::ReplyComplete() { replyTimer_.start(); }

void CheckCycle::CloseSocket() { popSocket_.Close(); }

void CheckCycle::ShowStatus(const QString& text) { view_.ShowStatus(ShownServerText(text)); }

void CheckCycle::WriteLog(const QString& text) { korvel::WriteLog(text); }

QDateTime CheckCycle::Now() const { return now_(); }

} // namespace korvel
