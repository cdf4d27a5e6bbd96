/*
 * Keeps one IMAP connection idling on a folder and emits FolderChanged when the server reports a
 * change there. Socket events and timers drive phase_ from connecting through TLS, greeting,
 * capabilities and sign-in to EXAMINE and IDLE; what an answer means depends on the phase it
 * arrives in. One tagged command is outstanding at a time, under a time limit. Failures part in
 * two: Lose plans another connection, while GiveUp stops until Start is called again.
 */
#include "imap/ImapIdleWatcher.h"

#include "base/Logging.h"
#include "base/ServerText.h"
#include "imap/ImapSignIn.h"
#include "mail/SaslSignIn.h"
#include "net/TTCPTalkingSocket.h"

#include <algorithm>

namespace korvel {

namespace {

// One bounded read per read event, as a check reads.
constexpr int kMaxReadBytes = 64 * 1024;
// The trace shows this much of a server line.
constexpr qsizetype kMaxTracedLine = 1000;
// A SASL exchange of the mechanisms Korvel uses needs at most two
// continuations (the one asking for the response, an error report).
constexpr int kMaxAuthContinuations = 2;

} // namespace

// With a first wait of 5000 ms and a cap of 300000, 0, 1 and 2 failures give 5000, 10000 and
// 20000; 6 failures give 320000, cut to 300000. The 64-bit shift keeps the doubling from
// overflowing an int.
int IdleRetryWait(int failedAttempts, const TIdleTimings& timings)
{
    // Past 20 doublings any first wait is past any cap; the shift stays small.
    const qint64 doubled = qint64(timings.firstRetryMs) << std::clamp(failedAttempts, 0, 20);
    return int(std::min<qint64>(doubled, timings.maxRetryMs));
}

// Passing one of these limits makes ReadWaiting call Lose, so the connection is replaced and its
// successor starts with a new reader.
TImapReadLimits IdleReadLimits()
{
    TImapReadLimits limits;
    // The longest line of a watcher's connection is a folder's FLAGS or
    // the CAPABILITY list: a few hundred bytes.
    limits.lineBytes = 64 * 1024;
    limits.literalBytes = 64 * 1024;
    limits.responseBytes = 256 * 1024;
    limits.literalsPerResponse = 4;
    // Some hundred thousand changes of a busy folder on one connection.
    limits.sessionBytes = 64 * 1024 * 1024;
    return limits;
}

ImapIdleWatcher::ImapIdleWatcher(const TAccount& account, QString folder, const TIdleTimings& timings,
                                 QObject* parent)
    : QObject(parent)
    , account_(account)
    , folder_(std::move(folder))
    , timings_(timings)
    , reader_(IdleReadLimits())
{
    // Single shot, because each wait is armed anew by the step that needs it; a repeating retry
    // timer would reconnect over a connection in progress.
    for (QTimer* timer : {&answerTimer_, &renewTimer_, &retryTimer_})
        timer->setSingleShot(true);
    answerTimer_.setInterval(timings_.answerLimitMs);
    renewTimer_.setInterval(timings_.renewalMs);
    connect(&answerTimer_, &QTimer::timeout, this, [this] {
        Lose(QStringLiteral("no answer within %1 s").arg(timings_.answerLimitMs / 1000.0));
    });
    connect(&renewTimer_, &QTimer::timeout, this, [this] { Renew(); });
    connect(&retryTimer_, &QTimer::timeout, this, [this] { Connect(); });
}

// Unlike Stop, this sends no DONE: an idling connection is just closed.
ImapIdleWatcher::~ImapIdleWatcher() { CloseSocket(); }

void ImapIdleWatcher::Start()
{
    // A call during a retry wait connects at once but keeps the failure count, so the waits go on
    // growing if that attempt fails too. With a connection under way the call does nothing.
    if (phase_ != Phase::Stopped && phase_ != Phase::WaitingToConnect)
        return;
    if (phase_ == Phase::Stopped) {
        failedAttempts_ = 0;
        madeAgain_ = false;
    }
    Connect();
}

void ImapIdleWatcher::Stop()
{
    if (phase_ == Phase::Stopped)
        return;
    Trace(QStringLiteral("stopped"));
    // DONE is owed in Idling alone: in DoneSent it has already gone, and in IdleSent the server
    // has not yet agreed to idle.
    const bool idling = phase_ == Phase::Idling;
    // Stopped first: a DONE that cannot be sent is no loss to tell of.
    phase_ = Phase::Stopped;
    lostSinceIdling_ = false;
    if (idling)
        SendRaw("DONE\r\n", "DONE");
    CloseSocket();
}

void ImapIdleWatcher::Connect()
{
    // Also stops the retry timer. What belongs to one connection is reset below; failedAttempts_,
    // madeAgain_ and lostSinceIdling_ must outlive it and are left alone.
    CloseSocket();
    reader_ = ImapResponseReader(IdleReadLimits());
    capabilities_ = {};
    signedIn_ = false;
    nextTag_ = 1;
    tag_.clear();
    literalParts_.clear();
    literalTraces_.clear();
    socket_ = std::make_unique<TTCPTalkingSocket>(nullptr, [this](const QString& text) { Trace(text); });
    socket_->OnConnect = [this](TTCPTalkingSocket*) { Connected(); };
    socket_->OnFailConnect = [this](TTCPTalkingSocket* socket) { Lose(socket->ErrorText()); };
    socket_->OnReadRequest = [this](TTCPTalkingSocket*) { ReadWaiting(); };
    socket_->OnClose = [this](TTCPTalkingSocket*) { Lose(QStringLiteral("the connection was closed")); };
    socket_->OnSecure = [this](TTCPTalkingSocket*) { Secured(); };
    socket_->OnSecureFail = [this](TTCPTalkingSocket* socket) { GiveUp(socket->SecureFailureText()); };
    Trace(QStringLiteral("connecting to %1").arg(ServerAndPort(account_.MailServer, account_.MailPort)));
    // Must come before the connect call: on a retry phase_ is still WaitingToConnect, in which
    // Lose returns at once, so an immediate failure would plan no further attempt.
    phase_ = Phase::Connecting;
    AwaitAnswer();
    if (!socket_->Connect(account_.MailServer, account_.MailPort))
        Lose(socket_->ErrorText());
}

void ImapIdleWatcher::Connected()
{
    // With SslTls the handshake comes before the greeting. The answer timer started in Connect is
    // not restarted here, so connecting, handshake and greeting share one limit.
    if (account_.MailSecurity == TPopSecurity::SslTls) {
        phase_ = Phase::Securing;
        if (!socket_->StartTls(account_.MailServer))
            GiveUp(socket_->SecureFailureText());
        return;
    }
    phase_ = Phase::Greeting;
}

void ImapIdleWatcher::Secured()
{
    Trace(QStringLiteral("secure: ") + socket_->SecureDescription());
    reader_ = ImapResponseReader(IdleReadLimits());
    // SslTls still has its greeting to come. After STARTTLS there is no second greeting, and the
    // list heard in clear text no longer counts, so it is asked for again.
    if (account_.MailSecurity == TPopSecurity::SslTls) {
        phase_ = Phase::Greeting;
        return;
    }
    capabilities_ = {};
    phase_ = Phase::CapabilitySent;
    Send("CAPABILITY");
}

void ImapIdleWatcher::ReadWaiting()
{
    if (!socket_)
        return;
    QByteArray received;
    if (!socket_->ReceiveString(received, kMaxReadBytes))
        return;
    // Kept for comparison only. A handler may close or replace the connection while Feed runs, and
    // then neither the limit check nor the phase check below applies to this read.
    TTCPTalkingSocket* reading = socket_.get();
    reader_.Feed(received, [this, reading](const TImapRawResponse& raw) {
        HandleResponse(raw);
        // Stop at a change of connection, and at STARTTLS's yes: what came
        // after it in clear text is not read.
        return socket_.get() == reading && phase_ != Phase::Securing;
    });
    if (socket_.get() == reading && reader_.PassedLimit())
        Lose(QStringLiteral("past the %1 limit").arg(QString::fromLatin1(reader_.PassedLimit())));
    if (socket_.get() == reading && phase_ == Phase::Securing)
        reader_ = ImapResponseReader(IdleReadLimits());
}

void ImapIdleWatcher::HandleResponse(const TImapRawResponse& raw)
{
    Trace(QStringLiteral("S: ") + QString::fromLatin1(raw.lines.first().left(kMaxTracedLine))
          + (raw.literals.isEmpty() ? QString() : QStringLiteral(" ...")));
    const std::optional<TImapResponse> response = ParseImapResponse(raw);
    if (!response)
        return Lose(QStringLiteral("a response that cannot be read"));
    // The greeting is untagged like many later responses, so it has to be taken out before the
    // switch on kind. A BYE here counts as a lost connection and is tried again.
    if (phase_ == Phase::Greeting) {
        if (response->kind != TImapResponse::Untagged || (!response->IsStatus("OK") && !response->IsStatus("PREAUTH")))
            return Lose(QStringLiteral("no greeting: ") + ShownServerText(response->ShownText()));
        return Greeted(*response);
    }
    switch (response->kind) {
    case TImapResponse::Untagged:
        return HandleUntagged(*response);
    case TImapResponse::Continuation:
        return HandleContinuation(*response);
    case TImapResponse::Tagged:
        if (response->tag != tag_)
            return Lose(QStringLiteral("an answer to a command not sent"));
        // Cleared before the handler runs, because the handler may send the next command and set a
        // new tag. While it is empty, a repeated answer with the old tag no longer matches.
        tag_.clear();
        return HandleTagged(*response);
    }
}

void ImapIdleWatcher::Greeted(const TImapResponse& response)
{
    if (response.CodeName() == "CAPABILITY")
        capabilities_ = TImapCapabilities::FromCodeArguments(response.CodeArguments());
    signedIn_ = response.IsStatus("PREAUTH");
    if (account_.MailSecurity == TPopSecurity::Stls) {
        // STARTTLS is allowed only before sign-in, so after PREAUTH the connection could not be
        // encrypted as the account demands.
        if (signedIn_)
            return GiveUp(QStringLiteral("signed in before STARTTLS"));
        phase_ = Phase::StartTlsSent;
        return Send("STARTTLS");
    }
    AfterCapabilities();
}

// Runs after the greeting, after a CAPABILITY answer and after sign-in, and takes the first step
// still missing. A sign-in answer without a list thus leads to CAPABILITY, back here, and then to
// Examine.
void ImapIdleWatcher::AfterCapabilities()
{
    if (!capabilities_.Known) {
        phase_ = Phase::CapabilitySent;
        return Send("CAPABILITY");
    }
    if (!signedIn_)
        return SignIn();
    if (!capabilities_.Idle)
        return GiveUp(QStringLiteral("the server does not offer IDLE; the checks at the interval go on"));
    Examine();
}

void ImapIdleWatcher::SignIn()
{
    phase_ = Phase::SigningIn;
    const TImapSignInChoice choice = ChooseImapSignIn(account_, capabilities_);
    if (!choice.failure.isEmpty())
        return GiveUp(choice.failure);
    mechanism_ = choice.mechanism;
    continuations_ = 0;
    if (mechanism_ == u"LOGIN") {
        // The line goes out now; HandleContinuation sends the remaining parts, one for each
        // continuation. Parts and traces are taken in step, so both lists must have the same
        // length.
        const TImapLogin login = ImapLoginCommand(account_.MailUser, account_.MailPassword);
        literalParts_ = login.parts;
        literalTraces_ = login.traces;
        return Send(login.line, login.traced);
    }
    const QByteArray command = "AUTHENTICATE " + mechanism_.toLatin1();
    // With SASL-IR the response travels on the command line, so a later continuation is taken as
    // an error report. Without it, the first continuation asks for the response.
    saslResponseSent_ = capabilities_.SaslIr;
    if (!saslResponseSent_)
        return Send(command);
    Send(command + ' '
             + SaslInitialResponse(mechanism_, account_.MailUser, account_.MailPassword, account_.AccessToken),
         command + " ***");
}

void ImapIdleWatcher::SignedIn(const TImapResponse& response)
{
    // Set before AfterCapabilities, which would otherwise sign in again. The assignment below also
    // drops an untagged list sent just before the OK, at the price of one more CAPABILITY.
    signedIn_ = true;
    literalParts_.clear();
    literalTraces_.clear();
    // What a server offers may grow once signed in.
    capabilities_ = response.CodeName() == "CAPABILITY"
        ? TImapCapabilities::FromCodeArguments(response.CodeArguments())
        : TImapCapabilities {};
    AfterCapabilities();
}

void ImapIdleWatcher::Examine()
{
    phase_ = Phase::Examining;
    // EXAMINE opens the folder read-only, so watching it changes no message flags.
    Send("EXAMINE " + ImapMailboxArgument(folder_));
}

void ImapIdleWatcher::SendIdle()
{
    phase_ = Phase::IdleSent;
    Send("IDLE");
}

void ImapIdleWatcher::Renew()
{
    if (phase_ != Phase::Idling)
        return;
    // DONE carries no tag of its own: the answer to come bears the tag of the running IDLE, so
    // tag_ stays, and HandleTagged then sends the next IDLE.
    phase_ = Phase::DoneSent;
    SendRaw("DONE\r\n", "DONE");
    AwaitAnswer();
}

void ImapIdleWatcher::HandleUntagged(const TImapResponse& response)
{
    if (response.IsStatus("BYE"))
        return Lose(QStringLiteral("the server ended the session: ") + ShownServerText(response.ShownText()));
    if (response.CodeName() == "CAPABILITY")
        capabilities_ = TImapCapabilities::FromCodeArguments(response.CodeArguments());
    else if (response.name == "CAPABILITY")
        capabilities_ = TImapCapabilities::FromValues(response.values);
    // The answer to EXAMINE also holds EXISTS, which is the folder's size and no news, so
    // Examining is left out. DoneSent counts, since changes can still arrive before the answer to
    // DONE.
    const bool watching = phase_ == Phase::IdleSent || phase_ == Phase::Idling || phase_ == Phase::DoneSent;
    if (watching && (response.name == "EXISTS" || response.name == "EXPUNGE" || response.name == "FETCH"))
        emit FolderChanged();
}

void ImapIdleWatcher::HandleContinuation(const TImapResponse& response)
{
    if (phase_ == Phase::IdleSent) {
        phase_ = Phase::Idling;
        // Silence is normal from here on, so the answer limit gives way to the renewal timer.
        answerTimer_.stop();
        renewTimer_.start();
        // Reset here and not on connecting: a server that accepts connections but drops them
        // before idling still meets growing waits.
        failedAttempts_ = 0;
        lostSinceIdling_ = false;
        Trace(QStringLiteral("idling"));
        // Changes made while the connection was down were not heard, so the folder is reported as
        // changed once after a reconnection.
        if (std::exchange(madeAgain_, false))
            emit FolderChanged();
        return;
    }
    if (phase_ != Phase::SigningIn)
        return Lose(QStringLiteral("a continuation nothing asked for"));
    // These replies do not restart the answer timer, so the whole sign-in has to finish within one
    // limit.
    if (!literalParts_.isEmpty()) {
        const QByteArray part = literalParts_.takeFirst();
        return SendRaw(part, literalTraces_.takeFirst());
    }
    if (mechanism_ == u"LOGIN" || ++continuations_ > kMaxAuthContinuations)
        return Lose(QStringLiteral("a continuation nothing asked for"));
    if (!saslResponseSent_) {
        saslResponseSent_ = true;
        return SendRaw(
            SaslInitialResponse(mechanism_, account_.MailUser, account_.MailPassword, account_.AccessToken) + "\r\n",
            "***");
    }
    Q_UNUSED(response);
    // The report's content is not used; the outcome is taken from the tagged answer, where a
    // refusal leads to GiveUp.
    const QByteArray answer = SaslErrorReportAnswer(mechanism_);
    SendRaw(answer + "\r\n", answer);
}

void ImapIdleWatcher::HandleTagged(const TImapResponse& response)
{
    const bool ok = response.IsStatus("OK");
    switch (phase_) {
    case Phase::StartTlsSent:
        if (!ok)
            return GiveUp(QStringLiteral("STARTTLS refused: ") + ShownServerText(response.ShownText()));
        // Set before the handshake starts, as ReadWaiting stops feeding the reader once it sees
        // this phase.
        phase_ = Phase::Securing;
        if (!socket_->StartTls(account_.MailServer))
            GiveUp(socket_->SecureFailureText());
        return;
    case Phase::CapabilitySent:
        if (!ok)
            return GiveUp(QStringLiteral("CAPABILITY refused"));
        if (response.CodeName() == "CAPABILITY")
            capabilities_ = TImapCapabilities::FromCodeArguments(response.CodeArguments());
        // Even an OK that brought no list counts as heard; otherwise AfterCapabilities would send
        // CAPABILITY again without end.
        capabilities_.Known = true;
        return AfterCapabilities();
    case Phase::SigningIn:
        if (!ok)
            return GiveUp(QStringLiteral("sign-in refused (the next check tells of it): ")
                          + ShownServerText(response.ShownText()));
        return SignedIn(response);
    case Phase::Examining:
        if (!ok)
            return GiveUp(QStringLiteral("the folder cannot be opened: ") + ShownServerText(response.ShownText()));
        return SendIdle();
    case Phase::IdleSent:
    case Phase::Idling:
    case Phase::DoneSent:
        // IDLE ended by DONE or by the server itself: idle again. A refusal
        // is a server that cannot idle on this folder now.
        if (!ok)
            return GiveUp(QStringLiteral("IDLE refused: ") + ShownServerText(response.ShownText()));
        return SendIdle();
    default:
        return Lose(QStringLiteral("an answer to a command not sent"));
    }
}

// Tags run W1, W2 and so on, from 1 again on each connection. A command that holds a password or
// token needs traced, since an empty one puts the command itself in the trace.
void ImapIdleWatcher::Send(const QByteArray& command, const QByteArray& traced)
{
    tag_ = "W" + QByteArray::number(nextTag_++);
    SendRaw(tag_ + ' ' + command + "\r\n", tag_ + ' ' + (traced.isEmpty() ? command : traced));
    AwaitAnswer();
}

// Adds neither tag nor line end, so callers pass the exact bytes. It also leaves the timers alone.
void ImapIdleWatcher::SendRaw(const QByteArray& bytes, const QByteArray& traced)
{
    Trace(QStringLiteral("C: ") + QString::fromUtf8(traced));
    if (socket_ && !socket_->SendString(bytes))
        Lose(socket_->ErrorText());
}

void ImapIdleWatcher::AwaitAnswer()
{
    // Waiting for an answer and waiting for renewal exclude each other; this and the continuation
    // that confirms IDLE switch between them.
    renewTimer_.stop();
    answerTimer_.start();
}

void ImapIdleWatcher::Lose(const QString& reason)
{
    // One failure can be told twice, by a failed send and by the close event; the second call must
    // not lengthen the wait or restart it.
    if (phase_ == Phase::Stopped || phase_ == Phase::WaitingToConnect)
        return;
    // Read before phase_ changes below.
    const bool wasIdling = phase_ == Phase::Idling || phase_ == Phase::DoneSent || phase_ == Phase::IdleSent;
    CloseSocket();
    // The count is raised after use, so the first failure waits just the first retry time.
    const int wait = IdleRetryWait(failedAttempts_++, timings_);
    phase_ = Phase::WaitingToConnect;
    madeAgain_ = true;
    Trace(QStringLiteral("connection lost (%1); made again in %2 s").arg(reason).arg(wait / 1000.0));
    // Has to follow CloseSocket, which stops this timer.
    retryTimer_.start(wait);
    // Only the first loss after idling is told to the user; failed attempts after it stay silent
    // until IDLE is confirmed again and clears the flag.
    if (wasIdling && !std::exchange(lostSinceIdling_, true))
        emit ConnectionLost(QStringLiteral("The connection that waits for new mail in %1 at %2 was lost (%3); "
                                           "Korvel makes it again.")
                                .arg(folder_, account_.MailServer, reason));
}

// For refusals that a new attempt would probably meet again. No signal is emitted and no retry is
// planned; the reason goes to the trace alone.
void ImapIdleWatcher::GiveUp(const QString& reason)
{
    Trace(QStringLiteral("stopped: ") + reason);
    CloseSocket();
    phase_ = Phase::Stopped;
}

// Leaves phase_ to the caller and may be called with no socket, in which case it just stops the
// timers.
void ImapIdleWatcher::CloseSocket()
{
    answerTimer_.stop();
    renewTimer_.stop();
    retryTimer_.stop();
    if (!socket_)
        return;
    // The socket may be the caller of this (an event of its own): it goes
    // once the event loop turns, and tells nothing more.
    TTCPTalkingSocket* socket = socket_.release();
    // Cleared before Close, so that closing cannot call back into Lose and plan a reconnection
    // nobody wants.
    socket->OnConnect = nullptr;
    socket->OnFailConnect = nullptr;
    socket->OnReadRequest = nullptr;
    socket->OnClose = nullptr;
    socket->OnSecure = nullptr;
    socket->OnSecureFail = nullptr;
    socket->OnWriteRequest = nullptr;
    socket->Close();
    socket->deleteLater();
}

// Masks nothing, so callers must hand over text that already has passwords and tokens replaced.
void ImapIdleWatcher::Trace(const QString& text) const
{
    qCDebug(lcImap).noquote() << "[idle" << folder_ << "]" << text;
}

} // namespace korvel
