#include "pop3/Pop3Session.h"

#include "base/Logging.h"
#include "base/ServerText.h"
#include "base/Util.h"
#include "mail/DeletionQueue.h"
#include "mail/HeaderParser.h"
#include "mail/MailStore.h"
#include "mail/SaslSignIn.h"
#include "pop3/MailCheckHost.h"
#include "settings/Account.h"

#include <algorithm>
#include <limits>

namespace korvel {

namespace {

// The diagnostics trace shows this much of a server line.
constexpr qsizetype kMaxTracedLine = 1000;

enum TopStageValue : int {
    StatusAwaited = 0,
    FirstHeaderAwaited = 1,
    InHeader = 2,
    InBody = 3,
};

enum Kind : int { Positive = 0, Negative = 1, Other = 2 };

// The line without any "+OK", trimmed.
QString ReplyText(const QString& line)
{
    QString text = line;
    text.remove(QStringLiteral("+OK"));
    return TrimBlanksAndControls(text);
}

// The decimal number starting at the 5th character, after blanks; reading
// stops at the first non-digit; 0 when there is no digit. A count too big
// for an int is held at the largest int.
int LeadingCount(const QString& line)
{
    qsizetype i = 4;
    while (i < line.size() && (line.at(i) == u' ' || line.at(i) == u'\t'))
        ++i;
    long long count = 0;
    for (; i < line.size() && line.at(i).isDigit() && line.at(i).unicode() < 128; ++i) {
        count = count * 10 + (line.at(i).unicode() - u'0');
        if (count > std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
    }
    return static_cast<int>(count);
}

// The second number of a STAT reply, the mailbox's size in octets; 0 when
// there is none. A size too big to hold is held at the largest.
qint64 MailboxOctets(const QString& line)
{
    qsizetype i = 4;
    const auto skipBlanks = [&] {
        while (i < line.size() && (line.at(i) == u' ' || line.at(i) == u'\t'))
            ++i;
    };
    const auto isDigit = [&] { return i < line.size() && line.at(i) >= u'0' && line.at(i) <= u'9'; };
    skipBlanks();
    while (isDigit())
        ++i;
    skipBlanks();
    qint64 octets = 0;
    for (; isDigit(); ++i) {
        if (octets > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::numeric_limits<qint64>::max();
        octets = octets * 10 + (line.at(i).unicode() - u'0');
    }
    return octets;
}

// A "+" line that is a SASL continuation, not the "+OK" ending AUTH.
bool IsContinuation(const QString& line) { return line.startsWith(u'+') && !line.startsWith(QStringLiteral("+OK")); }

// "-ERR" with at most a response code: the server gives no reason in words.
bool HasNoText(const QString& line)
{
    QString text = TrimBlanksAndControls(line.mid(line.startsWith(QStringLiteral("-ERR")) ? 4 : 1));
    if (text.startsWith(u'[') && text.contains(u']'))
        text = TrimBlanksAndControls(text.mid(text.indexOf(u']') + 1));
    return text.isEmpty();
}

} // namespace

Pop3Session::Pop3Session(MailCheckHost& host, const TAccount& account, MailStore& store, DeletionQueue& deletes)
    : host_(host)
    , account_(account)
    , store_(store)
    , deletes_(deletes)
{
    greetingTimer_.setSingleShot(true);
    greetingTimer_.setInterval(kDefaultGreetingLimitMs);
    QObject::connect(&greetingTimer_, &QTimer::timeout, [this] { GreetingOverdue(); });
}

void Pop3Session::ResetForConnection()
{
    greetingTimer_.stop();
    sessionState_ = Reset;
    lines_.Reset();
    ended_ = false;
    capabilities_ = {};
}

void Pop3Session::ConnectionMade()
{
    sessionState_ = GreetingAwaited;
    lines_.Reset();
    ended_ = false;
    capabilities_ = {};
    greetingTimer_.start();
}

void Pop3Session::ConnectionEnded() { greetingTimer_.stop(); }

void Pop3Session::GreetingOverdue()
{
    if (ended_ || sessionState_ != GreetingAwaited)
        return;
    const int seconds = std::max(1, (greetingTimer_.interval() + 999) / 1000);
    Fail(QStringLiteral("Failed To Connect : the server at %1 sent no POP3 greeting within %2 %3. Check the port "
                        "under Change User Information (POP3 uses 110, or 995 with SSL/TLS).")
             .arg(ServerAndPort(account_.MailServer, account_.MailPort), QString::number(seconds),
                  seconds == 1 ? QStringLiteral("second") : QStringLiteral("seconds")));
}

QDateTime Pop3Session::EarliestNextLogin() const
{
    if (loginDelaySeconds_ <= 0 || !lastLoginAt_.isValid())
        return {};
    return lastLoginAt_.addSecs(loginDelaySeconds_);
}

void Pop3Session::ProcessReceivedText(const QByteArray& text)
{
    if (ended_)
        return;
    lines_.Feed(text, [this](const QByteArray& line) {
        const QString text = LineText(line);
        qCDebug(lcPop3).noquote() << "S:" << text.left(kMaxTracedLine);
        HandleServerLine(text);
        return !ended_ && sessionState_ != Securing;
    });
    if (lines_.Overflowed() && !ended_)
        EndPastLimit("line length");
    if (!ended_ && sessionState_ == TopSent)
        SendTopsAhead();
    // Clear text that came after the server's yes to STLS was not protected
    // (anyone on the way could have put it there): it is dropped.
    if (sessionState_ == Securing)
        lines_.Reset();
}

void Pop3Session::SecureConnectionMade()
{
    if (ended_ || sessionState_ != Securing)
        return;
    lines_.Reset();
    SendCapa();
}

void Pop3Session::SendCapa()
{
    capabilities_ = {};
    capabilityLines_ = 0;
    Send(QStringLiteral("CAPA"));
    sessionState_ = CapaSent;
}

void Pop3Session::HandleCapaLine(const QString& line)
{
    if (line == u".")
        return LogIn();
    if (++capabilityLines_ > TServerCapabilities::kMaxLines)
        return EndPastLimit("capability lines");
    capabilities_.AddLine(line);
}

void Pop3Session::LogIn()
{
    if (!capabilities_.Utf8)
        return SignIn();
    Send(QStringLiteral("UTF8"));
    sessionState_ = Utf8Sent;
}

void Pop3Session::LoginRefused(const QString& line, const QString& wrongLoginText)
{
    Fail(RefusedForAnotherReason(line) ? line : wrongLoginText);
}

QString Pop3Session::WithSecureConnectionHint(const QString& text) const
{
    // Said for a clear-text connection only: once secured, the server has
    // another reason, and its own line says it.
    if (account_.MailSecurity == TPopSecurity::None && capabilities_.Stls)
        return text + u' ' + QString::fromLatin1(kSecureConnectionOffered);
    return text;
}

void Pop3Session::SignIn()
{
    if (account_.SignIn == TSignIn::Password)
        return SendUser();
    authMechanism_.clear();
    if (account_.SignIn == TSignIn::Plain) {
        if (capabilities_.OffersSasl(QStringLiteral("PLAIN")))
            authMechanism_ = QStringLiteral("PLAIN");
        else
            return Fail(WithSecureConnectionHint(
                QStringLiteral("Error: The mail server does not offer sign-in with PLAIN (SASL)")));
    } else if (capabilities_.OffersSasl(QStringLiteral("XOAUTH2"))) {
        authMechanism_ = QStringLiteral("XOAUTH2");
    } else if (capabilities_.OffersSasl(QStringLiteral("OAUTHBEARER"))) {
        authMechanism_ = QStringLiteral("OAUTHBEARER");
    } else {
        return Fail(WithSecureConnectionHint(
            QStringLiteral("Error: The mail server does not offer sign-in with OAuth2 (SASL XOAUTH2 or OAUTHBEARER)")));
    }
    authContinuations_ = 0;
    sessionState_ = AuthSent;
    const QString command = QStringLiteral("AUTH ") + authMechanism_;
    const QString withResponse = command + u' ' + QString::fromLatin1(InitialResponse());
    responseSent_ = withResponse.size() + 2 <= kMaxAuthCommandOctets;
    if (responseSent_)
        SendSecret(withResponse, command + QStringLiteral(" ***"));
    else
        Send(command);
}

QByteArray Pop3Session::InitialResponse() const
{
    return SaslInitialResponse(authMechanism_, account_.MailUser, account_.MailPassword, account_.AccessToken);
}

void Pop3Session::HandleAuthLine(bool positive, const QString& line)
{
    if (positive && !IsContinuation(line))
        return LoggedIn();
    if (positive) {
        if (line.size() > kMaxContinuationChars)
            return EndPastLimit("continuation size");
        if (++authContinuations_ > kMaxAuthContinuations)
            return EndPastLimit("SASL continuations");
        if (!responseSent_) {
            responseSent_ = true;
            return SendSecret(QString::fromLatin1(InitialResponse()), QStringLiteral("***"));
        }
        qCDebug(lcPop3).noquote()
            << "the server's sign-in report:"
            << QString::fromUtf8(QByteArray::fromBase64(line.mid(1).trimmed().toLatin1())).left(kMaxTracedLine);
        // OAuth2's error report asks for an empty line; any other mechanism
        // is cancelled ("*"). Either way the server's "-" follows.
        return Send(authMechanism_ == u"PLAIN" ? QStringLiteral("*") : QString());
    }
    if (RefusedForAnotherReason(line))
        return Fail(line);
    const QString text = HasNoText(line) ? QStringLiteral("Password not recognized") : line;
    if (account_.SignIn != TSignIn::OAuth2)
        return Fail(text);
    ended_ = true;
    host_.AccessTokenRefused(text);
}

void Pop3Session::LoggedIn()
{
    lastLoginAt_ = host_.Now();
    loginDelaySeconds_ = capabilities_.LoginDelaySeconds;
    Send(QStringLiteral("STAT"));
    sessionState_ = StatSent;
}

void Pop3Session::SendUser()
{
    Send(QStringLiteral("USER ") + account_.MailUser);
    sessionState_ = UserSent;
}

void Pop3Session::StlsAnswered(bool positive, const QString& line)
{
    if (!positive)
        return Fail(QStringLiteral("Error: The mail server does not offer a secure connection (STLS): ") + line);
    sessionState_ = Securing;
    host_.StartTls();
}

int Pop3Session::ResponseKind(const QString& line)
{
    if (line.startsWith(u'+'))
        return Positive;
    if (line.startsWith(u'-'))
        return Negative;
    return Other;
}

void Pop3Session::BeginSession()
{
    store_.NewMessageCount = 0;
    messageCount_ = 0;
    currentMessage_ = 1;
    topsSent_ = 0;
    quitSentAhead_ = false;
    firstReplyEstimate_ = kFirstReplyEstimate;
    topReplyBytes_ = 0;
    topRepliesRead_ = 0;
    keptSize_ = 0;
    store_.ClearCheckMessages();
    deletes_.ResetDeleteNumbers();
}

TMailInfo& Pop3Session::AddCurrentMailNode()
{
    TMailInfo& record = store_.CheckMessages.emplace_back();
    record.Mailbox = store_.MailboxNumber;
    return record;
}

void Pop3Session::ParseHeader(const QStringList& lines, TMailInfo& record)
{
    ParseHeaderFields(lines, record);
    deletes_.MatchQueuedDelete(record, currentMessage_);
}

void Pop3Session::HandleServerLine(const QString& line)
{
    if (ended_)
        return;
    if (sessionState_ == TopSent) {
        HandleTopLine(line);
        return;
    }
    // The capability list is data: its lines may start with anything.
    if (sessionState_ == CapaListing) {
        HandleCapaLine(line);
        return;
    }
    const int kind = ResponseKind(line);
    if (kind == Other || sessionState_ == Reset || sessionState_ == QuitAcknowledged)
        return;
    const bool positive = kind == Positive;

    switch (sessionState_) {
    case GreetingAwaited:
        greetingTimer_.stop();
        if (!positive)
            return Fail(QStringLiteral("Failed To Connect"));
        BeginSession();
        if (const QString text = ReplyText(line); !text.isEmpty())
            host_.ShowStatus(text);
        host_.WriteLog(QString());
        host_.WriteLog(QString());
        if (account_.MailSecurity == TPopSecurity::Stls) {
            Send(QStringLiteral("STLS"));
            sessionState_ = StlsSent;
            return;
        }
        SendCapa();
        return;
    case StlsSent:
        return StlsAnswered(positive, line);
    case CapaSent:
        if (!positive)
            return LogIn();
        sessionState_ = CapaListing;
        return;
    case Utf8Sent:
        // A server that refuses UTF8 is signed in to all the same.
        return SignIn();
    case AuthSent:
        return HandleAuthLine(positive, line);
    case UserSent:
        if (!positive && RefusedAuthentication(line))
            return Fail(WithSecureConnectionHint(line));
        if (!positive)
            return LoginRefused(line, QStringLiteral("User Is Not Acceptable"));
        host_.ShowStatus(QStringLiteral("User Accepted"));
        Send(QStringLiteral("PASS ") + account_.MailPassword);
        sessionState_ = PassSent;
        return;
    case PassSent:
        if (!positive)
            return LoginRefused(line, QStringLiteral("Password not recognized"));
        return LoggedIn();
    case StatSent:
        if (!positive)
            return Fail(QStringLiteral("Invalid Command"));
        MailboxStep(line);
        return;
    case DeleSent:
        if (!positive)
            return Fail(line);
        ++deleteIndex_;
        if (deleteIndex_ > deleteCount_)
            SendQuit();
        else
            SendDele();
        return;
    case QuitSent:
        if (!positive)
            return Fail(QStringLiteral("Not Quiting"));
        host_.ShowStatus(ReplyText(line));
        deletes_.DropDeletedFromCheck(store_.CheckMessages);
        sessionState_ = QuitAcknowledged;
        // The close event runs inside this call and, seeing QuitAcknowledged,
        // finishes the check.
        host_.CloseSocket();
        return;
    default:
        return;
    }
}

void Pop3Session::MailboxStep(const QString& line)
{
    messageCount_ = LeadingCount(line);
    if (messageCount_ > kMaxMessageCount)
        return EndPastLimit("message count");
    if (const qint64 octets = MailboxOctets(line); messageCount_ > 0 && octets > 0)
        firstReplyEstimate_ = qsizetype(std::clamp<qint64>(octets / messageCount_, 1, kFirstReplyEstimate));
    const QString text = ReplyText(line);
    if (const qsizetype blank = text.indexOf(u' '); blank >= 0) {
        if (messageCount_ <= 0)
            host_.ShowStatus(QStringLiteral("You have no messages."));
        else
            host_.ShowStatus(QStringLiteral("You have ") + text.left(blank)
                             + (messageCount_ == 1 ? QStringLiteral(" message of ") : QStringLiteral(" messages of "))
                             + text.mid(blank + 1) + QStringLiteral(" bytes."));
    }
    if (messageCount_ <= 0 || currentMessage_ > messageCount_)
        SendQuit();
    else
        SendTop();
}

void Pop3Session::SendTop()
{
    host_.WriteLog(QStringLiteral("TOP %1 1").arg(currentMessage_));
    headerLines_.clear();
    headerSize_ = 0;
    topStage_ = StatusAwaited;
    sessionState_ = TopSent;
}

int Pop3Session::TopWindow() const
{
    if (!capabilities_.Pipelining)
        return 1;
    const qsizetype expected
        = topRepliesRead_ > 0 ? std::max<qsizetype>(1, topReplyBytes_ / topRepliesRead_) : firstReplyEstimate_;
    return int(std::clamp<qsizetype>(kMaxReplyBytesInFlight / expected, 1, kMaxTopsInFlight));
}

void Pop3Session::SendTopsAhead()
{
    // The reply to currentMessage_ is the one being read: it is in flight.
    const int last = std::min<qint64>(messageCount_, qint64(currentMessage_) + TopWindow() - 1);
    if (topsSent_ >= last)
        return;
    QByteArray commands;
    while (topsSent_ < last) {
        const qsizetype start = commands.size();
        commands += "TOP ";
        commands += QByteArray::number(++topsSent_);
        commands += " 1";
        qCDebug(lcPop3).noquote() << "C:" << QLatin1StringView(commands.constData() + start, commands.size() - start);
        commands += "\r\n";
    }
    // To a server that pipelines, QUIT goes with the last TOP when no
    // deletion waits: a round trip sooner, and without a DELE before it, it
    // changes nothing on the server.
    if (capabilities_.Pipelining && topsSent_ == messageCount_ && deletes_.PendingDeletes().isEmpty()) {
        quitSentAhead_ = true;
        commands += CommandLine(QStringLiteral("QUIT"));
    }
    host_.SendString(commands);
}

void Pop3Session::HandleTopLine(const QString& line)
{
    topReplyBytes_ += line.size() + 2;
    // Past the status line, lines starting with "+" or "-" are data.
    switch (topStage_) {
    case StatusAwaited:
        if (ResponseKind(line) == Positive)
            topStage_ = FirstHeaderAwaited;
        else if (ResponseKind(line) == Negative)
            DropQuietly();
        return;
    case FirstHeaderAwaited:
    case InHeader:
        // "." always ends the reply: a header that has no empty line after
        // it, or no header at all, must not leave the check waiting.
        if (line == u".")
            return EndOfMessage();
        if (topStage_ == FirstHeaderAwaited && !line.contains(u':'))
            return;
        if (topStage_ == InHeader && line.isEmpty()) {
            topStage_ = InBody;
            return;
        }
        headerSize_ += line.size() + 2;
        if (headerSize_ > kMaxHeaderSize)
            return EndPastLimit("header size");
        headerLines_.append(line);
        topStage_ = InHeader;
        return;
    case InBody:
        if (line == u".")
            EndOfMessage();
        return;
    default:
        return;
    }
}

void Pop3Session::EndOfMessage()
{
    TMailInfo& record = AddCurrentMailNode();
    ParseHeader(headerLines_, record);
    keptSize_ += RecordTextSize(record);
    if (keptSize_ > kMaxKeptHeaderSize)
        return EndPastLimit("kept header size");
    host_.WriteLog(QStringLiteral("Extracting the header information For Mail Number : %1").arg(currentMessage_));
    host_.ReplyComplete();
    ++topRepliesRead_;
    ++currentMessage_;
    if (messageCount_ > 0 && currentMessage_ <= messageCount_)
        return SendTop();
    deleteCount_ = deletes_.MatchedDeleteCount();
    if (quitSentAhead_) {
        // A deletion asked for during the check found its message after
        // QUIT had gone: it waits for the next check, as one not found does.
        if (deleteCount_ > 0)
            deletes_.ResetDeleteNumbers();
        deleteCount_ = 0;
        sessionState_ = QuitSent;
        return;
    }
    if (deleteCount_ == 0)
        return SendQuit();
    deleteIndex_ = 1;
    SendDele();
}

void Pop3Session::SendDele()
{
    const int number = deletes_.QueuedMessageNumber(deleteIndex_, store_.CheckMessages, host_.Now());
    Send(QStringLiteral("DELE %1").arg(number));
    sessionState_ = DeleSent;
}

void Pop3Session::SendQuit()
{
    Send(QStringLiteral("QUIT"));
    sessionState_ = QuitSent;
}

void Pop3Session::Send(const QString& command)
{
    // The password never reaches the trace.
    SendSecret(command, command.startsWith(QStringLiteral("PASS ")) ? QStringLiteral("PASS ***") : QString());
}

void Pop3Session::SendSecret(const QString& command, const QString& traced)
{
    host_.SendString(CommandLine(command, traced));
}

QByteArray Pop3Session::CommandLine(const QString& command, const QString& traced)
{
    // A command is one line: whatever follows a CR, LF or NUL in an account
    // value never reaches the server as a command of its own.
    const QString line = FirstLine(command);
    qCDebug(lcPop3).noquote() << "C:" << (traced.isEmpty() ? line : traced);
    return (line + QStringLiteral("\r\n")).toUtf8();
}

void Pop3Session::Fail(const QString& text)
{
    ended_ = true;
    host_.AbortCheck(text);
}

void Pop3Session::EndPastLimit(const char* limit)
{
    qCDebug(lcPop3, "the server went past the %s limit; the check ends as interrupted", limit);
    ended_ = true;
    // The close event runs inside this call and, the session not being at
    // QUIT acknowledged, drops the partial check.
    host_.CloseSocket();
}

void Pop3Session::DropQuietly()
{
    ended_ = true;
    host_.DropCheckQuietly();
    store_.ClearCheckMessages();
}

} // namespace korvel
