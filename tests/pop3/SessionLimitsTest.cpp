// What a server sends is bounded: a line, a header, the message count and
// the header text a session keeps. Past a limit the check ends as if the
// server had closed the connection early; at the limit all goes on.

#include "RecordingHost.h"

#include "base/LineAssembler.h"
#include "base/ServerText.h"
#include "tests/support/WaitUntil.h"

namespace korvel::test {
namespace {

TEST(LineAssembly, ALineOfTheLimitIsKeptAndOneByteMoreStopsTheStream)
{
    QList<qsizetype> sizes;
    LineAssembler atLimit;
    atLimit.Feed(QByteArray(LineAssembler::kMaxLineBytes, 'x') + "\r\nnext\r\n", [&](const QByteArray& line) {
        sizes << line.size();
        return true;
    });
    EXPECT_EQ(sizes, (QList<qsizetype> {LineAssembler::kMaxLineBytes, 4}));
    EXPECT_FALSE(atLimit.Overflowed());

    sizes.clear();
    LineAssembler past;
    past.Feed(QByteArray(LineAssembler::kMaxLineBytes, 'x'), [&](const QByteArray& line) {
        sizes << line.size();
        return true;
    });
    past.Feed("y\r\nnext\r\n", [&](const QByteArray& line) {
        sizes << line.size();
        return true;
    });
    EXPECT_TRUE(past.Overflowed());
    EXPECT_TRUE(sizes.isEmpty());
    EXPECT_TRUE(past.LineBuffer.isEmpty()) << "nothing of the long line is kept";
    past.Reset();
    EXPECT_FALSE(past.Overflowed());
}

TEST(ShownServerText, ALongTextIsCutForTheScreenAndAShortOneKept)
{
    const QString atLimit(kMaxShownTextLength, u'a');
    EXPECT_EQ(ShownServerText(atLimit), atLimit);
    EXPECT_EQ(ShownServerText(atLimit + u'b'), atLimit + QStringLiteral("..."));
    // Never half of a character that takes two UTF-16 units.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xAC");
    const QString straddling = QString(kMaxShownTextLength - 1, u'a') + emoji;
    EXPECT_EQ(ShownServerText(straddling + u'b'), QString(kMaxShownTextLength - 1, u'a') + QStringLiteral("..."));
}

TEST_F(Pop3Dialogue, AnEndlessGreetingEndsTheCheckAndNothingMoreIsRead)
{
    S(QByteArray(LineAssembler::kMaxLineBytes + 1, 'x'));
    S("\r\n+OK\r\n");
    C("");
    EXPECT_EQ(TakeEvents(), QStringList {"close"});
    EXPECT_EQ(session.SessionState(), Pop3Session::GreetingAwaited);
}

// A server that takes the connection and sends no POP3 greeting (another
// service on that port) fails the check at the greeting limit, naming the
// server and its port; a greeting, or the connection's end, stops the limit.
TEST_F(Pop3Dialogue, NoGreetingWithinTheLimitFailsTheCheckNamingThePort)
{
    const QString noGreeting = QStringLiteral(
        "abort: Failed To Connect : the server at mail.example.org port 110 sent no POP3 greeting within 1 second. "
        "Check the port under Change User Information (POP3 uses 110, or 995 with SSL/TLS).");
    const struct {
        const char* name;
        QByteArray received;
        bool connectionEnds;
        const char* sent;
        QStringList events;
    } cases[] = {
        {"silence", "", false, "", {noGreeting}},
        // An SMTP server's greeting is no POP3 greeting.
        {"another service", "220 mail.example.org ESMTP\r\n", false, "", {noGreeting}},
        {"greeted", "+OK ready\r\n", false, "CAPA\r\n", {"status: ready", "log: ", "log: "}},
        {"connection ended", "", true, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session.ResetForConnection();
        session.ConnectionMade();
        session.SetGreetingLimit(100);
        S(c.received);
        if (c.connectionEnds)
            session.ConnectionEnded();
        if (c.events.contains(noGreeting))
            EXPECT_TRUE(WaitUntil([this] { return !host.events.isEmpty(); }));
        else
            ProcessEventsFor(400);
        C(c.sent);
        EXPECT_EQ(TakeEvents(), c.events);
    }
}

TEST_F(Pop3Dialogue, TheNoGreetingLineShowsTheServersNameAsWritten)
{
    // A name from KORVEL.INI is text, never a pattern for the line.
    account.MailServer = QStringLiteral("mail%2%3.example");
    session.ConnectionMade();
    session.SetGreetingLimit(100);
    ASSERT_TRUE(WaitUntil([this] { return !host.events.isEmpty(); }));
    const QStringList events = TakeEvents();
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith(QStringLiteral(
        "abort: Failed To Connect : the server at mail%2%3.example port 110 sent no POP3 greeting within 1 second.")))
        << events[0].toStdString();
}

TEST_F(Pop3Dialogue, AHeaderOfTheLimitIsReadAndOneCharacterMoreEndsTheCheck)
{
    // One header line; with its line end it fills the header to the limit.
    const QByteArray atLimit = "X-Big: " + QByteArray(Pop3Session::kMaxHeaderSize - 2 - 7, 'a');
    LogIn("+OK 2 0\r\n");
    C("TOP 1 1\r\n");
    S("+OK\r\n" + atLimit + "\r\n\r\nbody\r\n.\r\n");
    C("TOP 2 1\r\n");
    ASSERT_EQ(store.CheckMessages.size(), 1);
    TakeEvents();

    S("+OK\r\n" + atLimit + "a\r\n\r\nbody\r\n.\r\n");
    C("");
    EXPECT_EQ(TakeEvents(), QStringList {"close"});
    EXPECT_EQ(session.SessionState(), Pop3Session::TopSent);
}

TEST_F(Pop3Dialogue, AnEndlessHeaderOfShortLinesEndsTheCheckAndTheNextStartsClean)
{
    LogIn("+OK 1 0\r\n");
    C("TOP 1 1\r\n");
    S("+OK\r\nTo: x\r\n");
    TakeEvents();
    QByteArray folded;
    for (int i = 0; i < 10000; ++i)
        folded += " more of the list\r\n";
    for (int i = 0; i < 1000 && host.events.isEmpty(); ++i)
        S(folded);
    EXPECT_EQ(TakeEvents(), QStringList {"close"});
    C("");

    // The next check reads its header from a clean start.
    session.ResetForConnection();
    session.ConnectionMade();
    LogIn("+OK 1 0\r\n");
    C("TOP 1 1\r\n");
    S(TopReply("<b@example.org>", "Short"));
    C("QUIT\r\n");
    ASSERT_EQ(store.CheckMessages.size(), 1);
    EXPECT_EQ(store.CheckMessages[0].Subject, "Short");
    EXPECT_EQ(store.CheckMessages[0].To, "") << "a line of the endless header was kept";
}

TEST_F(Pop3Dialogue, AMessageCountAboveTheLimitEndsTheCheckAtStat)
{
    LogIn("+OK " + QByteArray::number(Pop3Session::kMaxMessageCount) + " 1\r\n");
    C("TOP 1 1\r\n");

    for (const QByteArray& count : {QByteArray::number(Pop3Session::kMaxMessageCount + 1), QByteArray("2147483647")}) {
        SCOPED_TRACE(count.toStdString());
        session.ResetForConnection();
        session.ConnectionMade();
        TakeEvents();
        LogIn("+OK " + count + " 1\r\n");
        C("");
        const QStringList events = TakeEvents();
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last(), "close");
        EXPECT_FALSE(events.contains("log: TOP 1 1"));
    }
}

// One header that fills one kept field (From fills SenderName as well).
struct KeptField {
    const char* header;
    int keptPerCharacter; // characters kept per character of the value
};

class KeptText : public Pop3Dialogue, public ::testing::WithParamInterface<KeptField> { };

TEST_P(KeptText, TheTextOfEveryKeptFieldCountsAgainstTheSessionsBound)
{
    // Each message keeps a value of almost a whole header in this one field.
    const QByteArray name = QByteArray(GetParam().header) + ": ";
    const QByteArray value(Pop3Session::kMaxHeaderSize - 2 - name.size(), 'v');
    const qsizetype keptPerMessage = value.size() * GetParam().keptPerCharacter;
    const int fitting = static_cast<int>(Pop3Session::kMaxKeptHeaderSize / keptPerMessage);
    LogIn("+OK " + QByteArray::number(fitting + 2) + " 0\r\n");
    TakeEvents();
    int answered = 0;
    while (answered <= fitting + 1 && !host.events.contains("close")) {
        host.written.clear();
        S("+OK\r\n" + name + value + "\r\n\r\n.\r\n");
        ++answered;
    }
    // The messages that fit are all read; the next one ends the check.
    EXPECT_EQ(answered, fitting + 1);
    ASSERT_FALSE(host.events.isEmpty());
    EXPECT_EQ(host.events.last(), "close");
    C("");
}

INSTANTIATE_TEST_SUITE_P(EveryField, KeptText,
                         ::testing::Values(KeptField {"Message-Id", 1}, KeptField {"From", 2}, KeptField {"Subject", 1},
                                           KeptField {"To", 1}, KeptField {"Cc", 1}, KeptField {"Date", 1}),
                         [](const auto& info) {
                             std::string name = info.param.header;
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(Pop3Dialogue, ACommandIsOneLineWhateverTheAccountHolds)
{
    account.MailUser = QStringLiteral("alice\rDELE 1");
    account.MailPassword = QString::fromUtf8("secret\nDELE 2\0x", 15);
    S("+OK ready\r\n");
    C("CAPA\r\n");
    S("-ERR\r\n");
    C("USER alice\r\n");
    S("+OK\r\n");
    C("PASS secret\r\n");
}

} // namespace
} // namespace korvel::test
