// What the server offers: the CAPA list read after the greeting, UTF8 said
// before USER where it is offered, LOGIN-DELAY kept with the login's time.

#include "RecordingHost.h"

#include "pop3/ServerCapabilities.h"

namespace korvel::test {
namespace {

TEST_F(Pop3Dialogue, CapabilityListIsReadQuietlyAndItsLinesAreData)
{
    S("+OK ready\r\n");
    C("CAPA\r\n");
    // Lines of the list that look like replies must not move the session on.
    S("+OK Capability list follows\r\nTOP\r\n-ERR not a reply\r\n+OK neither\r\nPIPELINING\r\n");
    // PIPELINING was the last line so far and no lone dot has come, so the list is still open and
    // USER has to wait.
    C("");
    // The keyword counts in lower case too, and the lone dot is what lets the session go on.
    S("login-delay 60\r\nRESP-CODES\r\n.\r\n");
    C("USER alice\r\n");
    // The delay has been read but no login has succeeded; it is counted from the login, not from
    // the list.
    EXPECT_FALSE(session.EarliestNextLogin().isValid());
    S("+OK\r\n");
    C("PASS secret\r\n");
    S("+OK\r\n");
    C("STAT\r\n");
    // CAPA leaves no status or text of its own among the events, though its list held lines that
    // look like replies.
    EXPECT_EQ(TakeEvents(), (QStringList {"status: ready", "log: ", "log: ", "status: User Accepted"}));
    EXPECT_TRUE(session.Capabilities().Pipelining);
    EXPECT_FALSE(session.Capabilities().Utf8);
    // The host's clock is set by the test, so the time is exact: login plus 60 seconds.
    EXPECT_EQ(session.EarliestNextLogin(), host.now.addSecs(60));

    // The next connection starts with nothing offered, but the delay of the
    // last login stays until a new login replaces it.
    session.ResetForConnection();
    session.ConnectionMade();
    EXPECT_FALSE(session.Capabilities().Pipelining);
    EXPECT_EQ(session.EarliestNextLogin(), host.now.addSecs(60));
    S("+OK\r\n");
    C("CAPA\r\n");
    // A server that does not know CAPA counts as offering nothing, and the login goes on.
    S("-ERR\r\n");
    C("USER alice\r\n");
    S("+OK\r\n");
    C("PASS secret\r\n");
    // This login comes 90 seconds on, past the 60 of the first. No LOGIN-DELAY was offered on this
    // connection, so no earliest time is left.
    host.now = host.now.addSecs(90);
    S("+OK\r\n");
    C("STAT\r\n");
    EXPECT_FALSE(session.EarliestNextLogin().isValid());
    TakeEvents();
}

TEST_F(Pop3Dialogue, ACapabilityListPastItsLimitEndsTheCheckAsInterrupted)
{
    S("+OK ready\r\n");
    C("CAPA\r\n");
    S("+OK\r\n");
    // Exactly as many lines as are allowed; the check must still be reading the list after them.
    QByteArray lines;
    for (int i = 0; i < TServerCapabilities::kMaxLines; ++i)
        lines += "X-CAPABILITY\r\n";
    S(lines);
    C("");
    EXPECT_EQ(host.events.last(), "log: ");
    // One line too many, with the closing dot right behind it. The limit takes effect first, so
    // the check is closed and no USER follows.
    S("X-CAPABILITY\r\n.\r\n");
    C("");
    EXPECT_EQ(host.events.last(), "close");
}

TEST_F(Pop3Dialogue, Utf8IsSaidBeforeUserOnlyWhereOfferedAndEitherReplyGoesOn)
{
    // The keyword may be in lower case and may carry an argument. A refused UTF8 is no error: USER
    // follows all the same.
    const struct {
        QByteArray capaReply;
        QByteArray utf8Reply; // empty: UTF8 must not be sent
    } cases[] = {
        {"+OK\r\nTOP\r\nUTF8\r\n.\r\n", "+OK UTF8 enabled\r\n"},
        {"+OK\r\nutf8 USER\r\n.\r\n", "-ERR not now\r\n"},
        {"+OK\r\nTOP\r\nUSER\r\n.\r\n", ""},
        {"-ERR\r\n", ""},
    };
    for (const auto& c : cases) {
        session.ResetForConnection();
        session.ConnectionMade();
        S("+OK\r\n");
        C("CAPA\r\n");
        S(c.capaReply);
        if (!c.utf8Reply.isEmpty()) {
            C("UTF8\r\n");
            S(c.utf8Reply);
        }
        C("USER alice\r\n");
        // The same two entries whether or not UTF8 was sent, so that exchange leaves no trace in
        // the events.
        EXPECT_EQ(TakeEvents(), QStringList({"log: ", "log: "})) << c.capaReply.toStdString();
    }
}

TEST_F(Pop3Dialogue, HeadersInRawUtf8AreReadAsUtf8)
{
    S("+OK\r\n");
    C("CAPA\r\n");
    S("+OK\r\nUTF8\r\n.\r\n");
    C("UTF8\r\n");
    // The first +OK answers UTF8, the next two USER and PASS, and the last reports one message of
    // 100 octets for STAT.
    S("+OK\r\n+OK\r\n+OK\r\n+OK 1 100\r\n");
    C("USER alice\r\nPASS secret\r\nSTAT\r\nTOP 1 1\r\n");
    // The literal is split because a hex escape takes in every hex digit that follows: with the e
    // attached, \x9f would be read as \x9fe.
    S(TopReply("<u@example.org>", "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln"));
    C("QUIT\r\n");
    ASSERT_EQ(store.CheckMessages.size(), 1);
    EXPECT_EQ(store.CheckMessages[0].Subject, QString::fromUtf8("Grüße aus Köln"));
    TakeEvents();
}

TEST_F(Pop3Dialogue, AnAuthRefusalOfUserPointsToTheOfferedSecureConnectionOnlyInClearText)
{
    const QString refusal = QStringLiteral("-ERR [AUTH] Plaintext authentication disallowed.");
    // The hint needs both a connection in clear text and a listed STLS; in the other cases the
    // server's refusal stands alone.
    const struct {
        TPopSecurity security;
        QByteArray capaReply;
        QString expected;
    } cases[] = {
        {TPopSecurity::None, "+OK\r\nUSER\r\nSTLS\r\n.\r\n",
         refusal + u' ' + QString::fromLatin1(Pop3Session::kSecureConnectionOffered)},
        {TPopSecurity::None, "+OK\r\nUSER\r\n.\r\n", refusal},
        {TPopSecurity::None, "-ERR\r\n", refusal},
        // Already on TLS from the first byte: a listed STLS is no way forward.
        {TPopSecurity::SslTls, "+OK\r\nstls\r\n.\r\n", refusal},
    };
    for (const auto& c : cases) {
        account.MailSecurity = c.security;
        session.ResetForConnection();
        session.ConnectionMade();
        S("+OK\r\n");
        C("CAPA\r\n");
        S(c.capaReply);
        C("USER alice\r\n");
        // Clears the events of the login, so that the check below sees the abort by itself.
        TakeEvents();
        S(refusal.toLatin1() + "\r\n");
        EXPECT_EQ(TakeEvents(), QStringList {QStringLiteral("abort: ") + c.expected}) << c.capaReply.toStdString();
    }
}

TEST(ServerCapabilities, LinesThatSetAField)
{
    // Keywords match whole, so PIPELININGX sets nothing. A delay above 86400 seconds, one day, is
    // cut to that, even a number too large for an int; a negative or missing one counts as 0.
    const struct {
        const char* line;
        bool pipelining;
        bool utf8;
        int loginDelay;
    } cases[] = {
        {"PIPELINING", true, false, 0},
        {"pipelining", true, false, 0},
        {"PIPELININGX", false, false, 0},
        {"UTF8 USER", false, true, 0},
        {"LOGIN-DELAY 900", false, false, 900},
        {"LOGIN-DELAY 900 USER", false, false, 900},
        {"LOGIN-DELAY 86400", false, false, TServerCapabilities::kMaxLoginDelaySeconds},
        {"LOGIN-DELAY 86401", false, false, TServerCapabilities::kMaxLoginDelaySeconds},
        {"LOGIN-DELAY 99999999999999999999999", false, false, TServerCapabilities::kMaxLoginDelaySeconds},
        {"LOGIN-DELAY -5", false, false, 0},
        {"LOGIN-DELAY", false, false, 0},
        {"", false, false, 0},
    };
    for (const auto& c : cases) {
        TServerCapabilities capabilities;
        capabilities.AddLine(QString::fromLatin1(c.line));
        EXPECT_EQ(capabilities.Pipelining, c.pipelining) << c.line;
        EXPECT_EQ(capabilities.Utf8, c.utf8) << c.line;
        EXPECT_EQ(capabilities.LoginDelaySeconds, c.loginDelay) << c.line;
    }
}

} // namespace
} // namespace korvel::test
