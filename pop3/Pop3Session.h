#pragma once
// One POP3 session per check: USER, PASS, STAT, one "TOP n 1" per message
// (header and one body line), one DELE per queued deletion found in the
// mailbox, QUIT. Every line the server sends is one step of a line-driven
// state machine; the session reaches the outside only through MailCheckHost.
//
// The states (State below), a normal session left to right:
//   Reset -> GreetingAwaited -> CapaSent [-> CapaListing] [-> Utf8Sent] -> UserSent -> PassSent
//     -> StatSent -> TopSent (once per message) -> DeleSent (once per deletion) -> QuitSent -> QuitAcknowledged
//
// CAPA asks what the server offers; a "-" reply leaves every capability
// off and the session goes on as with a server that never heard of CAPA.
// A server that lists PIPELINING gets its TOP commands ahead of the
// replies (kMaxReplyBytesInFlight); what is logged and kept stays as in the
// sequential session, and nothing is sent once the session has ended.
// A server that lists UTF8 is told "UTF8" before USER (either reply goes
// on to USER), so that it hands over headers in raw UTF-8 rather than
// hiding such messages. A "-" to USER or PASS that carries [LOGIN-DELAY],
// [IN-USE], [SYS/TEMP] or [SYS/PERM] is not a wrong login: the user is
// shown the server's own line. LOGIN-DELAY n is kept with the time of the
// login (EarliestNextLogin) for the check cycle to wait on.
//
// What a server sends is bounded: a line (LineAssembler::kMaxLineBytes),
// the header of one message, the number of messages, the header text
// the session keeps, the lines of the CAPA reply and its LOGIN-DELAY
// (TServerCapabilities). A server past a limit ends the check as one that
// closes the connection early does: the session closes the socket and the
// partial check is dropped. A server that takes the connection but sends
// no greeting within the greeting limit fails the check with a text that
// names the server and its port: it is most likely another service, one
// that waits for its client to speak first. (How long the rest of a
// session may take is the check cycle's to bound.)
//
// With STLS chosen the greeting is answered with STLS instead of USER:
//   GreetingAwaited -> StlsSent -> Securing (the host makes the connection
//     secure) -> SecureConnectionMade: CAPA -> CapaSent ...
// CAPA is asked only once the connection is secure: what a server offers
// may change with STLS, and a list heard in clear text is not trusted.
// "-" to STLS fails the check; the password never goes out in clear text.
//
// An account that signs in with SASL (OAuth2 or PLAIN) sends AUTH where a
// password account sends USER:
//   ... -> AuthSent [-> continuation answered] -> StatSent ...
// OAuth2 takes XOAUTH2 where the server lists it, else OAUTHBEARER; PLAIN
// takes PLAIN. A mechanism the server's CAPA does not list fails the check
// with a line that says so (and, in clear text to a server that lists STLS,
// points to STARTTLS). The initial response goes on the AUTH line
// when the line stays within RFC 5034's 255 octets, else in answer to the
// server's first "+" continuation. A "+" after the response is the
// server's error report (XOAUTH2, OAUTHBEARER): it is answered with an
// empty line, and the "-" that follows ends the sign-in. A "-" shows the
// server's own line, or "Password not recognized" when it has no text; a
// refused access token goes to the host (AccessTokenRefused) so that a
// fresh token may be tried. The trace shows "AUTH <mechanism> ***" and
// "***" for the secrets.

#include "base/LineAssembler.h"
#include "mail/MailEngine.h"
#include "mail/MailInfo.h"
#include "mail/SaslSignIn.h"
#include "pop3/ServerCapabilities.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace korvel {

struct TAccount;
class DeletionQueue;
class MailCheckHost;
class MailStore;

class Pop3Session final : public MailEngine {
public:
    enum State : int {
        Reset = 0,
        GreetingAwaited = 1,
        UserSent = 2,
        PassSent = 3,
        StatSent = 4,
        TopSent = 5,
        DeleSent = 6,
        QuitSent = 7,
        QuitAcknowledged = 8,
        StlsSent = 9,
        Securing = 10,
        CapaSent = 11,
        CapaListing = 12,
        Utf8Sent = 13,
        AuthSent = 14,
    };

    // A header of real mail is a few kilobytes (long Received chains and
    // signatures: tens); past a mebibyte of text it is a server that never
    // ends it. Counted in characters, each line end as two.
    static constexpr qsizetype kMaxHeaderSize = 1024 * 1024;
    // Every message costs one TOP and two log lines at every check, and
    // keeps one record until the check ends: a STAT count above this is
    // not a mailbox anyone watches, and the check ends at once.
    static constexpr int kMaxMessageCount = 100000;
    // The fields a session keeps per message (every field of TMailInfo)
    // take a few hundred characters in real mail; this bounds them for the
    // whole session, far above kMaxMessageCount real messages.
    static constexpr qsizetype kMaxKeptHeaderSize = 64 * 1024 * 1024;
    // A server that lists PIPELINING gets TOP commands ahead of their
    // replies: as many as keep the replies expected for them within
    // kMaxReplyBytesInFlight, each reply expected to be as long as the
    // average of those read so far in the session. That fills a round trip
    // of tens of milliseconds at tens of megabytes a second, and a check of
    // 10,000 typical headers takes a few round trips. The client
    // reads all the time, so the server's replies never wait on it; the
    // bound keeps what a server may have to hold for one client modest.
    // Without PIPELINING one TOP is in flight at a time.
    static constexpr qsizetype kMaxReplyBytesInFlight = 2 * 1024 * 1024;
    // Before the first reply has been read its length is unknown. A header
    // and one line are no longer than their message, so the average
    // message size the STAT reply gives is an estimate on the safe side;
    // it is held to this, as a large header is tens of kilobytes, so the
    // first window (at least 64 TOPs) asks for no more than
    // kMaxReplyBytesInFlight even of a mailbox of large messages.
    static constexpr qsizetype kFirstReplyEstimate = 32 * 1024;
    // Commands in flight sit in the kernel's buffers while the server
    // answers earlier ones: 4096 TOP lines are at most 56 KiB, well within
    // the send buffer a connection asks for (net/TTCPTalkingSocket.cpp), so
    // a send never waits on a server that is busy writing replies (and one
    // waiting is a client not reading). Reached when replies are shorter
    // than half a kibibyte; 10,000 of those take about three round trips.
    static constexpr int kMaxTopsInFlight = 4096;
    // RFC 5034: an AUTH command with its initial response is at most 255
    // octets, CR LF included; a longer response waits for a continuation.
    static constexpr qsizetype kMaxAuthCommandOctets = 255;
    // A SASL exchange of the mechanisms Korvel uses needs at most two
    // continuations (one asking for the response, one error report); a
    // server that sends more does not end the exchange.
    static constexpr int kMaxAuthContinuations = 2;
    // An error report of XOAUTH2 or OAUTHBEARER is a JSON object of a few
    // hundred bytes; a continuation longer than this is not one.
    static constexpr qsizetype kMaxContinuationChars = 16 * 1024;
    // A POP3 server greets as soon as it has taken the connection, a busy
    // one within seconds; silence for this long means a service of another
    // kind on that port. Far below the check cycle's two-minute
    // silence limit, which would end the check without a word.
    static constexpr int kDefaultGreetingLimitMs = 30 * 1000;

    // Added, on a connection with Security "None" to a server that listed
    // STLS, to the server's [AUTH] refusal of USER and to the report that
    // the sign-in's SASL mechanism is not offered (mail/SaslSignIn.h).
    static constexpr const char* kSecureConnectionOffered = korvel::kSecureConnectionOffered;

    Pop3Session(MailCheckHost& host, const TAccount& account, MailStore& store, DeletionQueue& deletes);

    // A new connection is being made: Reset, no half line kept.
    void ResetForConnection() override;
    // The connection is up: GreetingAwaited, a fresh line stream.
    void ConnectionMade() override;
    // The connection became secure after STLS: USER goes out now (UserSent).
    void SecureConnectionMade() override;
    // The connection has ended (closed, dropped or failed): the greeting
    // limit no longer runs.
    void ConnectionEnded() override;
    // How long ConnectionMade waits for the greeting (tests make it short).
    void SetGreetingLimit(int milliseconds) { greetingTimer_.setInterval(milliseconds); }

    // Received bytes: every line they complete goes to HandleServerLine. Once
    // the session has failed or been dropped, the rest is not read.
    void ProcessReceivedText(const QByteArray& text) override;

    State SessionState() const { return sessionState_; }
    int MessageCount() const override { return messageCount_; }
    bool SessionComplete() const override { return sessionState_ == QuitAcknowledged; }
    // What this connection's server offers (all off until its CAPA reply).
    const TServerCapabilities& Capabilities() const { return capabilities_; }
    // The server asked for LOGIN-DELAY seconds between logins: the time the
    // next login may come; invalid when no login so far set a delay.
    QDateTime EarliestNextLogin() const override;

private:
    // One line from the server.
    void HandleServerLine(const QString& line);
    // 0 for a line starting with "+", 1 for "-", 2 for anything else.
    static int ResponseKind(const QString& line);
    // The greeting was accepted: counters back to the start, the previous
    // check's records dropped, no queued deletion matched.
    void BeginSession();
    // Appends an empty record to CheckMessages and returns it.
    TMailInfo& AddCurrentMailNode();
    // Fills record from the header lines and matches it to the deletion queue.
    void ParseHeader(const QStringList& lines, TMailInfo& record);
    void Send(const QString& command);
    void Fail(const QString& text);
    // The greeting limit has passed with no greeting.
    void GreetingOverdue();
    void DropQuietly();
    void MailboxStep(const QString& line);
    // The next message's header is awaited: logs "TOP n 1" as if it were
    // sent now. The command itself goes out with SendTopsAhead.
    void SendTop();
    // Sends, in one write, the TOP commands the window allows now: once per
    // piece of received text, so a piece that ends many replies costs one
    // write rather than one per reply. To a server that pipelines, QUIT
    // goes with the last TOP unless a deletion waits (its DELE comes first).
    void SendTopsAhead();
    // How many TOP commands may be waiting for their replies now.
    int TopWindow() const;
    void HandleTopLine(const QString& line);
    void EndOfMessage();
    void SendDele();
    void SendQuit();
    // A server went past one of the limits: the check ends as if it had
    // closed the connection.
    void EndPastLimit(const char* limit);
    void StlsAnswered(bool positive, const QString& line);
    void SendCapa();
    void HandleCapaLine(const QString& line);
    void LogIn();
    void SendUser();
    // A "-" to USER or PASS: the server's own line when it says why.
    void LoginRefused(const QString& line, const QString& wrongLoginText);
    // The text with kSecureConnectionOffered after it when the connection
    // is in clear text and the server listed STLS.
    QString WithSecureConnectionHint(const QString& text) const;
    // USER for a password account, AUTH for the others.
    void SignIn();
    // The server took the login: STAT.
    void LoggedIn();
    void HandleAuthLine(bool positive, const QString& line);
    // The initial response of the chosen mechanism, base64.
    QByteArray InitialResponse() const;
    // A command whose trace shows traced in its place.
    void SendSecret(const QString& command, const QString& traced);
    // The line that goes to the server for command, traced as it goes.
    static QByteArray CommandLine(const QString& command, const QString& traced = {});

    MailCheckHost& host_;
    const TAccount& account_;
    MailStore& store_;
    DeletionQueue& deletes_;

    LineAssembler lines_;
    State sessionState_ = Reset;
    int topStage_ = 0;
    int messageCount_ = 0;
    int currentMessage_ = 1;
    int topsSent_ = 0; // the highest message number asked for with TOP
    qsizetype firstReplyEstimate_ = kFirstReplyEstimate; // from the STAT reply
    qsizetype topReplyBytes_ = 0; // read in the TOP replies so far, line ends counted
    int topRepliesRead_ = 0; // TOP replies read to their end
    int deleteCount_ = 0;
    int deleteIndex_ = 0;
    QStringList headerLines_;
    qsizetype headerSize_ = 0; // of headerLines_, line ends counted
    qsizetype keptSize_ = 0; // of the records of this session
    bool ended_ = false; // failed or dropped: later lines are not read
    // QUIT went with the last TOP to a server that pipelines.
    bool quitSentAhead_ = false;
    TServerCapabilities capabilities_;
    int capabilityLines_ = 0;
    // The last login and the delay its server asked for before the next.
    QDateTime lastLoginAt_;
    int loginDelaySeconds_ = 0;
    // The SASL exchange in flight.
    QString authMechanism_;
    bool responseSent_ = false;
    int authContinuations_ = 0;
    // Runs from ConnectionMade until the greeting or the connection's end.
    QTimer greetingTimer_;
};

} // namespace korvel
