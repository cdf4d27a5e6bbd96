// The POP3 dialogue, as transcripts of what the server (S) sends and the
// client (C) must answer.

#include "RecordingHost.h"


namespace korvel::test {
namespace {

TEST_F(Pop3Dialogue, CompleteCheckOfTwoMessagesOneOfThemNew)
{
    store.SeenIds = {QStringLiteral("<a@example.org>")};

    S("+OK ready\r\n");
    C("CAPA\r\n");
    // A server that refuses CAPA does not end the check. The session takes -ERR as "nothing
    // offered" and goes on with USER.
    S("-ERR unknown command\r\n");
    C("USER alice\r\n");
    S("+OK\r\n");
    C("PASS secret\r\n");
    S("+OK\r\n");
    C("STAT\r\n");
    S("+OK 2 300\r\n");
    // TOP n 1 asks for the header and one body line, so a check reads sender, subject and id
    // without fetching whole mails. The next TOP goes out only once the previous reply is
    // complete.
    C("TOP 1 1\r\n");
    S(TopReply("<a@example.org>", "Old news"));
    C("TOP 2 1\r\n");
    S(TopReply("<b@example.org>", "Fresh"));
    C("QUIT\r\n");
    S("+OK bye\r\n");
    // The empty string means that nothing was sent. After the reply to QUIT the session has no
    // further command.
    C("");

    // The list pins order as well as text. The two empty log lines belong to the greeting step,
    // before the login, and the totals come only after the close.
    EXPECT_EQ(TakeEvents(), (QStringList {
                                "status: ready",
                                "log: ",
                                "log: ",
                                "status: User Accepted",
                                "status: You have 2 messages of 300 bytes.",
                                "log: TOP 1 1",
                                "log: Extracting the header information For Mail Number : 1",
                                "log: TOP 2 1",
                                "log: Extracting the header information For Mail Number : 2",
                                "status: bye",
                                "close",
                                "status: Disconnecting from mail.example.org",
                                "status: Disconnecting Date : 3/9/2024 Time : 09:05:07 AM",
                                "log: Finishing with Mail Stuff",
                                "log: TotalMessages : 2",
                                "log: TotalNewMessages : 1",
                            }));
    EXPECT_EQ(session.SessionState(), Pop3Session::QuitAcknowledged);
    ASSERT_EQ(store.AllMessages.size(), 2);
    EXPECT_EQ(store.AllMessages[0].Subject, "Old news");
    EXPECT_EQ(store.AllMessages[1].SenderName, "Ann");
    ASSERT_EQ(store.NewMessages.size(), 1);
    EXPECT_EQ(store.NewMessages[0].MessageId, "<b@example.org>");
    // The new id is appended behind the one seeded above, so the same mail would no longer count
    // as new in the next check.
    EXPECT_EQ(store.SeenIds, (QStringList {"<a@example.org>", "<b@example.org>"}));
    EXPECT_FALSE(DeletedLogExists()); // nothing was queued for deletion
}

// One refused command: the replies that bring the session to it, the refusal itself and the text
// the user is to see.
struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* where;
    QByteArray reachIt; // server replies that lead up to the failing one
    QByteArray failingReply;
    // Expected after "abort: ". It is either a fixed sentence for the command or the server's own
    // line without its line end.
    const char* dialogText;
};

class SessionFailure : public Pop3Dialogue, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SessionFailure, MinusReplyEndsTheCheckWithItsTextAndNothingMoreIsRead)
{
    // Queued for the "dele" case: the TOP reply there carries this id, so the session answers it
    // with a DELE that can be refused. The remaining cases end without such a message being
    // listed, and the queue plays no part.
    TMailInfo queued;
    queued.MessageId = QStringLiteral("<a@example.org>");
    deletes.QueueDelete(queued);
    S(GetParam().reachIt);
    // Drops the commands and events of the lead-up, so that the checks below see only what the
    // failing reply causes.
    host.written.clear();
    TakeEvents();

    // Replies after the failing one in the same read are not acted on.
    S(GetParam().failingReply + "+OK\r\n+OK 1 1\r\n");
    C("");
    // The abort must be the sole event: no status line, log line or close may come with it.
    EXPECT_EQ(TakeEvents(), QStringList {QStringLiteral("abort: ") + QString::fromLatin1(GetParam().dialogText)});
}

// The number of replies in reachIt decides which command is refused. In "pass", "+OK ready"
// greets, -ERR answers CAPA and +OK answers USER, so the failing reply answers PASS. The bracketed
// code changes the text: [AUTH] after PASS still means a wrong password, while after USER the
// server's line is shown, as it is for [IN-USE], [LOGIN-DELAY] and the [SYS/...] codes after PASS.
INSTANTIATE_TEST_SUITE_P(
    EachState, SessionFailure,
    ::testing::Values(
        FailureCase {"greeting", "", "-ERR busy\r\n", "Failed To Connect"},
        FailureCase {"user", "+OK ready\r\n-ERR\r\n", "-ERR unknown\r\n", "User Is Not Acceptable"},
        FailureCase {"pass", "+OK ready\r\n-ERR\r\n+OK\r\n", "-ERR [AUTH] Authentication failed.\r\n",
                     "Password not recognized"},
        // A refusal that says why is not a wrong login: the server's own line.
        FailureCase {"userInUse", "+OK ready\r\n-ERR\r\n", "-ERR [IN-USE] Mailbox locked\r\n",
                     "-ERR [IN-USE] Mailbox locked"},
        // A refused way of logging in is not a wrong name.
        FailureCase {"userAuth", "+OK ready\r\n-ERR\r\n",
                     "-ERR [AUTH] Plaintext authentication disallowed on non-secure (SSL/TLS) connections.\r\n",
                     "-ERR [AUTH] Plaintext authentication disallowed on non-secure (SSL/TLS) connections."},
        FailureCase {"userAuthLowerCase", "+OK ready\r\n-ERR\r\n", "-ERR [auth] no\r\n", "-ERR [auth] no"},
        FailureCase {"userAuthLater", "+OK ready\r\n-ERR\r\n", "-ERR no [AUTH]\r\n", "User Is Not Acceptable"},
        FailureCase {"passLoginDelay", "+OK ready\r\n-ERR\r\n+OK\r\n",
                     "-ERR [LOGIN-DELAY] Logins must be at least 1 minute apart\r\n",
                     "-ERR [LOGIN-DELAY] Logins must be at least 1 minute apart"},
        FailureCase {"passInUseLowerCase", "+OK ready\r\n-ERR\r\n+OK\r\n", "-ERR [in-use] busy\r\n",
                     "-ERR [in-use] busy"},
        FailureCase {"passSysTemp", "+OK ready\r\n-ERR\r\n+OK\r\n", "-ERR [SYS/TEMP] Try later\r\n",
                     "-ERR [SYS/TEMP] Try later"},
        FailureCase {"passSysPerm", "+OK ready\r\n-ERR\r\n+OK\r\n", "-ERR [SYS/PERM] Gone\r\n", "-ERR [SYS/PERM] Gone"},
        // A code anywhere but right after the status word, or one never
        // closed, is text.
        FailureCase {"passCodeLater", "+OK ready\r\n-ERR\r\n+OK\r\n", "-ERR no [IN-USE]\r\n",
                     "Password not recognized"},
        FailureCase {"passCodeUnclosed", "+OK ready\r\n-ERR\r\n+OK\r\n", "-ERR [IN-USE busy\r\n",
                     "Password not recognized"},
        FailureCase {"stat", "+OK ready\r\n-ERR\r\n+OK\r\n+OK\r\n", "-ERR\r\n", "Invalid Command"},
        FailureCase {"dele",
                     "+OK ready\r\n-ERR\r\n+OK\r\n+OK\r\n+OK 1 100\r\n+OK\r\nMessage-Id: <a@example.org>\r\n\r\n.\r\n",
                     "-ERR no such message\r\n", "-ERR no such message"},
        FailureCase {"quit", "+OK ready\r\n-ERR\r\n+OK\r\n+OK\r\n+OK 0 0\r\n", "-ERR\r\n", "Not Quiting"}),
    [](const auto& info) { return std::string(info.param.where); });

// A refused TOP is reported to the host as "drop", not as "abort", and takes with it the records
// gathered so far in this check.
TEST_F(Pop3Dialogue, RefusedTopDropsTheCheckQuietly)
{
    LogIn("+OK 2 200\r\n");
    C("TOP 1 1\r\n");
    S(TopReply("<a@example.org>"));
    C("TOP 2 1\r\n");
    // Makes sure a record was there before the refusal. Otherwise the empty list at the end would
    // prove nothing.
    ASSERT_EQ(store.CheckMessages.size(), 1);
    TakeEvents();

    // The +OK in the same read must not be taken as the answer to anything: no TOP or QUIT may
    // follow the drop.
    S("-ERR no such message\r\n+OK\r\n");
    C("");
    EXPECT_EQ(TakeEvents(), QStringList {"drop"}); // no status line, no dialog, no log line
    EXPECT_TRUE(store.CheckMessages.isEmpty());
}

// Each read puts noise in front of the real reply. Were a noise line taken for an answer, the
// session would be one command ahead of the transcript. "OK" without the plus and "3 1234" without
// a status word count as noise too, as do empty lines.
TEST_F(Pop3Dialogue, LinesThatAreNeitherPlusNorMinusAreIgnoredWhereAStatusIsAwaited)
{
    S("* server banner\r\n\r\n+OK\r\n");
    C("CAPA\r\n");
    S("noise\r\n-ERR\r\n");
    C("USER alice\r\n");
    S("\r\nnoise\r\n+OK\r\n");
    C("PASS secret\r\n");
    S("OK\r\n+OK\r\n");
    C("STAT\r\n");
    S("3 1234\r\n+OK 0 0\r\n");
    C("QUIT\r\n");
    S("\r\n+OK\r\n");
    EXPECT_EQ(session.SessionState(), Pop3Session::QuitAcknowledged);
}

// The greeting becomes a status line only if text is left after "+OK" is removed and the ends are
// trimmed. "+OK ready +OK" leaves "ready", and the trimming takes the control character \x01 as
// well as blanks and tabs.
TEST_F(Pop3Dialogue, GreetingTextLosesEveryPlusOkAndIsTrimmed)
{
    const struct {
        QByteArray greeting;
        QStringList statusLines;
    } cases[] = {
        {"+OK\r\n", {}},
        {"+OK ready +OK\r\n", {"status: ready"}},
        {"+OK \t Dovecot ready.\x01\r\n", {"status: Dovecot ready."}},
    };
    for (const auto& c : cases) {
        // The cases share one session. Reset followed by ConnectionMade makes it wait for a
        // greeting again, so no case depends on the one before.
        session.ResetForConnection();
        session.ConnectionMade();
        S(c.greeting);
        C("CAPA\r\n");
        // The two empty log lines follow whether or not there was a greeting text, so they are
        // added to each case's expectation.
        EXPECT_EQ(TakeEvents(), c.statusLines + QStringList({"log: ", "log: "})) << c.greeting.toStdString();
    }
}

// The first number alone decides what comes next: zero or none leads to QUIT, otherwise to TOP 1
// 1. The status line needs more: "+OK 3" has no size, so three messages are read without one being
// shown.
TEST_F(Pop3Dialogue, StatReplyDecidesStatusLineAndNextCommand)
{
    const struct {
        QByteArray reply;
        int messageCount;
        QStringList events;
        QByteArray next;
    } cases[] = {
        {"+OK 0 0\r\n", 0, {"status: You have no messages."}, "QUIT\r\n"},
        {"+OK 1 512\r\n", 1, {"status: You have 1 message of 512 bytes.", "log: TOP 1 1"}, "TOP 1 1\r\n"},
        {"+OK 2 1024\r\n", 2, {"status: You have 2 messages of 1024 bytes.", "log: TOP 1 1"}, "TOP 1 1\r\n"},
        {"+OK 3\r\n", 3, {"log: TOP 1 1"}, "TOP 1 1\r\n"},
        {"+OK\r\n", 0, {}, "QUIT\r\n"},
        // Past the message-count limit the check ends at once (SessionLimitsTest).
        {"+OK 99999999999 1\r\n", 2147483647, {"close"}, ""},
    };
    for (const auto& c : cases) {
        session.ResetForConnection();
        session.ConnectionMade();
        // LogIn plays the dialogue up to STAT and gives the case's reply as the answer to it.
        LogIn(c.reply);
        C(c.next);
        // A count too big for an int is held at the int's maximum: 99999999999 becomes 2147483647
        // and does not wrap round to a small or negative number.
        EXPECT_EQ(session.MessageCount(), c.messageCount) << c.reply.toStdString();
        // The first four events belong to the login (greeting text, two empty log lines, "User
        // Accepted") and are skipped, so only what STAT caused is compared.
        EXPECT_EQ(TakeEvents().mid(4), c.events) << c.reply.toStdString();
    }
}

// Between the +OK and the "." line the session is reading data, so nothing in there may be taken
// as a status reply.
TEST_F(Pop3Dialogue, TopReplyEndsOnlyAtTheDotLine)
{
    LogIn("+OK 3\r\n");
    C("TOP 1 1\r\n");
    // A leading line without a colon is skipped; body lines that look like
    // replies are data; a Latin-1 subject is read as Latin-1.
    S("+OK\r\nReceived by relay\r\nSubject: Caf\xe9\r\nMessage-Id: <1@x>\r\n\r\n-ERR not a reply\r\n+OK nor this\r\n");
    // The body held "-ERR" and "+OK" lines and still no command went out. Only the "." sent next
    // releases TOP 2.
    C("");
    S(".\r\n");
    C("TOP 2 1\r\n");
    // No empty line after the header: the "." ends the message and is not a header line.
    S("+OK\r\nSubject: No gap\r\n.\r\n");
    C("TOP 3 1\r\n");
    // No header at all.
    S("+OK\r\n.\r\n");
    C("QUIT\r\n");

    ASSERT_EQ(store.CheckMessages.size(), 3);
    // The byte 0xE9 is "é" in Latin-1 and would be invalid on its own in UTF-8, so a wrong
    // decoding shows here.
    EXPECT_EQ(store.CheckMessages[0].Subject, QString::fromUtf8("Café"));
    EXPECT_EQ(store.CheckMessages[0].MessageId, "<1@x>");
    EXPECT_EQ(store.CheckMessages[1].Subject, "No gap");
    // A message without a header still gets a record, with default values. Index n - 1 therefore
    // stays the record of message n.
    EXPECT_EQ(store.CheckMessages[2], TMailInfo {});
}

TEST_F(Pop3Dialogue, NewConnectionStartsACleanSession)
{
    LogIn("+OK 1\r\n");
    C("TOP 1 1\r\n");
    S(TopReply("<a@example.org>"));
    C("QUIT\r\n");
    ASSERT_EQ(store.CheckMessages.size(), 1);
    // Set by hand to a value the old check did not produce, so that the zero below can only come
    // from the new session.
    store.NewMessageCount = 4;
    // Half a line of the old connection, never ended.
    S("-ERR");

    // If the unfinished "-ERR" survived this call, the next greeting would be joined to it and
    // read as a refusal.
    session.ResetForConnection();
    EXPECT_EQ(session.SessionState(), Pop3Session::Reset);
    session.ConnectionMade();
    // The greeting is read from a fresh line, the old check's records are
    // dropped and the new check's messages are counted from the first.
    LogIn("+OK 1\r\n");
    C("TOP 1 1\r\n");
    // Checked while the first TOP is still unanswered: the count is cleared at the start of the
    // new check, not when its messages arrive.
    EXPECT_EQ(store.NewMessageCount, 0);
    S(TopReply("<b@example.org>"));
    C("QUIT\r\n");
    ASSERT_EQ(store.CheckMessages.size(), 1);
    EXPECT_EQ(store.CheckMessages[0].MessageId, "<b@example.org>");
}

// Pop3TraceOf runs the dialogue and hands back the lines traced meanwhile. The PASS command is
// traced without its argument, and the loop looks through all the lines because a password could
// also slip in with another one.
TEST_F(Pop3Dialogue, TheDiagnosticsTraceShowsTheDialogueWithThePasswordMasked)
{
    const QStringList traced = Pop3TraceOf([this] {
        LogIn("+OK 0 0\r\n");
        C("QUIT\r\n");
    });

    EXPECT_TRUE(traced.contains(QStringLiteral("C: USER alice")));
    EXPECT_TRUE(traced.contains(QStringLiteral("C: PASS ***")));
    EXPECT_TRUE(traced.contains(QStringLiteral("S: +OK 0 0")));
    for (const QString& line : traced)
        EXPECT_FALSE(line.contains(QStringLiteral("secret"))) << line.toStdString();
}

} // namespace
} // namespace korvel::test
