// The IDLE watcher against the scripted server: what counts as a change,
// the renewal, and every way a connection dies (BYE, a close, a server
// that stops answering, a line without end), each followed by a fresh
// connection; and the servers it leaves alone.

#include "imap/ImapIdleWatcher.h"

#include "base/Logging.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/WaitUntil.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::test {
namespace {

// Short enough that a test waits little, generous enough for a busy machine:
// no test depends on these being met, only on the order of what happens.
TIdleTimings QuickTimings()
{
    TIdleTimings timings;
    timings.renewalMs = 60 * 60 * 1000; // no renewal unless a test asks
    timings.answerLimitMs = 300;
    // With the doubling that IdleRetryWait gives, these two values make the waits 20, 40, 80 and
    // then 100 ms, so a test with several failed attempts in a row still ends quickly.
    timings.firstRetryMs = 20;
    timings.maxRetryMs = 100;
    return timings;
}

// A connection from the greeting to IDLE, its tags from W1.
QString UpToIdle(const QString& capabilities = QStringLiteral("IMAP4rev1 IDLE"))
{
    // Lines under "S:" are sent by the server and lines under "C:" must come from the watcher. The
    // greeting does not offer IDLE; the capabilities put in for %1 come with the LOGIN answer, so
    // the watcher has to go by the later list. IDLE carries tag W3, so a script that goes on from
    // here must end it with W3 and expect W4 for the next command. The 5 EXISTS belongs to EXAMINE
    // and must not count as a change.
    return QStringLiteral("S: * OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\n"
                          "C: W1 LOGIN \"alice\" \"secret\"\n"
                          "S: W1 OK [CAPABILITY %1] Logged in\n"
                          "C: W2 EXAMINE \"INBOX\"\n"
                          "S: * 5 EXISTS\n"
                          "S: * 0 RECENT\n"
                          "S: * OK [UIDVALIDITY 77] UIDs valid\n"
                          "S: W2 OK [READ-ONLY] Examine completed\n"
                          "C: W3 IDLE\n"
                          "S: + idling\n")
        .arg(capabilities);
}

class IdleWatcher : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The watcher goes before the script is checked, since its connection has to be closed for
        // a final CLIENT-CLOSES to be met. It also has to go before the fixture's members do: lost
        // is declared after watcher, so it would be destroyed first while the connected lambda
        // still refers to it. A test that never called Start has a null pointer here, which
        // reset() accepts.
        watcher.reset();
        EXPECT_TRUE(server.WaitForScriptEnd()) << server.Report().toStdString();
    }

    void Start(const QString& script, const TIdleTimings& timings = QuickTimings())
    {
        server.AddScript(script);
        ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();
        // The port is read after Listen and the watcher is built after that, which is why the
        // watcher is a pointer filled here and not a plain member.
        account.MailPort = server.Port();
        watcher = std::make_unique<ImapIdleWatcher>(account, QStringLiteral("INBOX"), timings);
        // Both signals are connected before Start, so nothing told early is missed. The lambdas
        // write to the fixture without a context object, so the connections last as long as the
        // watcher itself.
        QObject::connect(watcher.get(), &ImapIdleWatcher::FolderChanged, [this] { ++changes; });
        QObject::connect(watcher.get(), &ImapIdleWatcher::ConnectionLost, [this](const QString& text) {
            lost << text;
        });
        watcher->Start();
    }

    bool WaitForIdling(int connection)
    {
        // Both halves are needed: the phase alone could still be that of an earlier connection,
        // and the count alone is reached before sign-in is done. The count is compared for
        // equality, so a connection too many makes the wait fail instead of passing for the one
        // asked for.
        return WaitUntil([&] {
            return server.ConnectionCount() == connection && watcher->CurrentPhase() == ImapIdleWatcher::Phase::Idling;
        });
    }

    // The name and password must match the LOGIN line in UpToIdle, or the scripted server does not
    // get the command it expects.
    TAccount account {QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret")};
    ScriptedPop3Server server {0};
    std::unique_ptr<ImapIdleWatcher> watcher;
    int changes = 0;
    QStringList lost;
};

TEST_F(IdleWatcher, ChangesHeardWhileIdlingAreToldAndTheFolderAsOpenedIsNot)
{
    struct Case {
        const char* line;
        // Whether this line must raise FolderChanged; the sum of these is what the test compares
        // with.
        bool change;
    };
    const Case cases[] = {
        {"* 6 EXISTS", true},
        {"* 1 RECENT", false},
        {"* 3 EXPUNGE", true},
        {"* 2 FETCH (FLAGS (\\Seen))", true},
        {"* OK Still here", false},
        {"* FLAGS (\\Seen \\Deleted)", false},
    };
    QString script = UpToIdle();
    int expected = 0;
    for (const Case& c : cases) {
        script += QStringLiteral("S: %1\n").arg(QLatin1String(c.line));
        // Three of the six lines count (EXISTS, EXPUNGE and FETCH), so expected ends at 3, and the
        // closing 7 EXISTS makes 4.
        expected += c.change ? 1 : 0;
    }
    // Changes come in order: once the last is told, every line before it was read.
    script += QStringLiteral("S: * 7 EXISTS\nC: DONE\nCLIENT-CLOSES\n");
    Start(script);
    // The wait accepts more changes than expected, so a line wrongly taken for a change shows up
    // in the exact comparison below and not as a timeout.
    ASSERT_TRUE(WaitUntil([&] { return changes >= expected + 1; })) << server.Report().toStdString();
    EXPECT_EQ(changes, expected + 1) << "the EXISTS of EXAMINE, RECENT, OK or FLAGS taken for a change";
    EXPECT_TRUE(lost.isEmpty());
    // Stopping while idling is what sends the scripted DONE and closes the connection; TearDown
    // then finds the script at its end.
    watcher->Stop();
}

TEST_F(IdleWatcher, RenewsByDoneAndIdleAtTheRenewalInterval)
{
    TIdleTimings timings = QuickTimings();
    timings.renewalMs = 50;
    // The short answer limit would let a busy machine turn a slow renewal into a dropped
    // connection, and the count of one connection at the end would fail.
    timings.answerLimitMs = kGenerousWaitMs;
    Start(UpToIdle()
              + QStringLiteral("C: DONE\n"
                               "S: W3 OK Idle completed\n"
                               "C: W4 IDLE\n"
                               "S: + idling\n"
                               "C: DONE\n"
                               "S: * 8 EXISTS\n" // a change that comes as DONE goes is told too
                               "S: W4 OK Idle completed\n"
                               "C: W5 IDLE\n"
                               "S: + idling\n"
                               "C: DONE\n"
                               "CLIENT-CLOSES\n"),
          timings);
    ASSERT_TRUE(WaitUntil([&] { return changes == 1; })) << server.Report().toStdString();
    // The third DONE must be seen before Stop is called, since Stop sends a DONE too and the two
    // could not be told apart. The script leaves this DONE unanswered, so the watcher stays
    // waiting for W5 to complete and does not begin a fourth IDLE.
    ASSERT_TRUE(WaitUntil([&] { return server.Transcript().endsWith("W5 IDLE\r\nDONE\r\n"); }))
        << server.Report().toStdString();
    watcher->Stop();
    EXPECT_EQ(server.ConnectionCount(), 1);
}

// Some servers end IDLE themselves after a while, with its tagged answer.
TEST_F(IdleWatcher, AnIdleTheServerEndsIsSentAgainOnTheSameConnection)
{
    // The OK for W3 comes with no DONE before it, and the watcher must answer with W4 IDLE
    // straight away. The EXISTS that follows shows that the second IDLE is listened to like the
    // first.
    Start(UpToIdle()
          + QStringLiteral("S: W3 OK Idle completed\n"
                           "C: W4 IDLE\n"
                           "S: + idling\n"
                           "S: * 6 EXISTS\n"
                           "C: DONE\n"
                           "CLIENT-CLOSES\n"));
    ASSERT_TRUE(WaitUntil([&] { return changes == 1; })) << server.Report().toStdString();
    watcher->Stop();
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_TRUE(lost.isEmpty()) << lost.join(u'|').toStdString();
}

// A connection lost after it idled is told once, also when the next
// attempts fail too; once idling again, the folder is checked (mail may
// have come meanwhile) and a later loss is told again.
TEST_F(IdleWatcher, AByeOrACloseIsMadeAgainAndToldOnceUntilItIdlesAgain)
{
    // Five connections in order: the first idles and gets BYE, the second closes after LOGIN, the
    // third gets BYE in place of a greeting, the fourth idles and is closed, the fifth idles until
    // Stop. Losses are told for the first and fourth, which had idled, and changes for the fourth
    // and fifth, which idled after a loss; hence 2 and 2.
    Start(UpToIdle() + QStringLiteral("S: * BYE Server shutting down\nCLOSE\n")
          // lost again, twice, before it idles
          + QStringLiteral("S: * OK [CAPABILITY IMAP4rev1 IDLE AUTH=PLAIN] ready\nC: W1 LOGIN \"alice\" \"secret\"\nCLOSE\n")
          + QStringLiteral("S: * BYE Too many connections\nCLOSE\n") + UpToIdle()
          + QStringLiteral("CLOSE\n") + UpToIdle() + QStringLiteral("C: DONE\nCLIENT-CLOSES\n"));
    ASSERT_TRUE(WaitForIdling(5)) << server.Report().toStdString();
    EXPECT_EQ(lost.size(), 2) << lost.join(u'|').toStdString();
    // value(0) gives an empty string where the list is empty, so a missing loss fails the check
    // without reading past the end.
    EXPECT_TRUE(lost.value(0).contains(QStringLiteral("Server shutting down"))) << lost.value(0).toStdString();
    EXPECT_EQ(changes, 2) << "each connection made again asks for a check once it idles";
    watcher->Stop();
}

// Where the server stops answering, the connection is dropped after the
// answer limit and made again.
TEST_F(IdleWatcher, AServerThatStopsAnsweringIsDroppedAndConnectedAgain)
{
    struct Case {
        const char* where;
        // What the server plays before it falls silent; empty means that not even a greeting is
        // sent.
        QString silentConnection;
        int renewalMs;
    };
    const QString greeting = QStringLiteral("S: * OK [CAPABILITY IMAP4rev1 IDLE AUTH=PLAIN] ready\n");
    // An hour keeps renewal out of the first two cases, so the answer limit is what drops the
    // connection. The DONE case needs a renewal to send its DONE and so takes 50 ms.
    const int never = 60 * 60 * 1000;
    const Case cases[] = {
        {"no greeting", QString(), never},
        {"LOGIN unanswered", greeting + QStringLiteral("C: W1 LOGIN \"alice\" \"secret\"\n"), never},
        {"DONE unanswered", UpToIdle() + QStringLiteral("C: DONE\n"), 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A server of its own for each case, as each needs its own first connection. The fixture's
        // server and watcher stay unused in this test.
        ScriptedPop3Server each {0};
        // The connection made again may idle, renew and be dropped in turn
        // while the test looks: SILENT takes whatever comes after it.
        each.AddScript(c.silentConnection + QStringLiteral("CLIENT-CLOSES\nSILENT\n"));
        ASSERT_TRUE(each.Listen());
        account.MailPort = each.Port();
        TIdleTimings timings = QuickTimings();
        timings.renewalMs = c.renewalMs;
        ImapIdleWatcher one(account, QStringLiteral("INBOX"), timings);
        one.Start();
        // At least two, not exactly two: the new connection meets silence as well and may be
        // dropped and made again before the test looks.
        EXPECT_TRUE(WaitUntil([&] { return each.ConnectionCount() >= 2; })) << each.Report().toStdString();
        one.Stop();
        EXPECT_TRUE(each.WaitForScriptEnd()) << each.Report().toStdString();
        EXPECT_TRUE(each.Failures().isEmpty()) << each.Report().toStdString();
    }
}

// Left alone: the checks at the interval go on, and nothing connects again.
TEST_F(IdleWatcher, AServerWithoutIdleOrARefusedSignInStopsTheWatcherQuietly)
{
    // The LOGIN answer carries no capabilities, so the watcher has to ask with W2 CAPABILITY, and
    // gives up once that list lacks IDLE.
    Start(QStringLiteral("S: * OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\n"
                         "C: W1 LOGIN \"alice\" \"secret\"\n"
                         "S: W1 OK Logged in\n"
                         "C: W2 CAPABILITY\n"
                         "S: * CAPABILITY IMAP4rev1 UIDPLUS\n"
                         "S: W2 OK done\n"
                         "CLIENT-CLOSES\n"));
    ASSERT_TRUE(WaitUntil([&] { return !watcher->IsRunning(); })) << server.Report().toStdString();
    ASSERT_TRUE(server.WaitForScriptEnd()) << server.Report().toStdString();

    ScriptedPop3Server refusing {0};
    // IDLE is offered here, so the refused LOGIN alone can be the reason to stop.
    refusing.AddScript(QStringLiteral("S: * OK [CAPABILITY IMAP4rev1 IDLE AUTH=PLAIN] ready\n"
                                      "C: W1 LOGIN \"alice\" \"secret\"\n"
                                      "S: W1 NO [AUTHENTICATIONFAILED] Authentication failed.\n"
                                      "CLIENT-CLOSES\n"));
    ASSERT_TRUE(refusing.Listen());
    account.MailPort = refusing.Port();
    // This watcher is not connected to changes and lost; those two speak for the first watcher,
    // and for this one the connection count is what is checked.
    ImapIdleWatcher refused(account, QStringLiteral("INBOX"), QuickTimings());
    refused.Start();
    ASSERT_TRUE(WaitUntil([&] { return !refused.IsRunning(); })) << refusing.Report().toStdString();
    EXPECT_TRUE(refusing.WaitForScriptEnd()) << refusing.Report().toStdString();

    // Many retry waits long: a watcher that tried again would have connected.
    ProcessEventsFor(10 * QuickTimings().maxRetryMs);
    EXPECT_EQ(server.ConnectionCount(), 1);
    EXPECT_EQ(refusing.ConnectionCount(), 1);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(lost.isEmpty());
}

TEST_F(IdleWatcher, ALinePastTheWatchersLimitDropsTheConnection)
{
    // One byte past the limit even without the "* OK " before it, and sent with no line end, so
    // the watcher has to give up on length while the line is still incomplete.
    const qsizetype tooLong = IdleReadLimits().lineBytes + 1;
    server.AddScript(UpToIdle());
    server.Send("* OK " + QByteArray(tooLong, 'x'));
    // These steps complete the first connection's script. Start appends the second connection
    // behind them, so it has to be called last.
    server.ExpectClientClose();
    Start(UpToIdle() + QStringLiteral("C: DONE\nCLIENT-CLOSES\n"));
    ASSERT_TRUE(WaitForIdling(2)) << server.Report().toStdString();
    EXPECT_EQ(lost.size(), 1);
    watcher->Stop();
}

TEST_F(IdleWatcher, SignsInAsTheAccountSaysAndTheTraceShowsNoSecret)
{
    QStringList trace;
    // A Qt message handler is a plain function pointer, so the lambda cannot capture; a static
    // pointer is how it reaches the local list.
    static QStringList* traced = nullptr;
    traced = &trace;
    QLoggingCategory::setFilterRules(QStringLiteral("korvel.imap.debug=true"));
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& t) {
        if (traced)
            *traced << t;
    });
    // A password that cannot be quoted goes as a literal; then PLAIN with
    // SASL-IR, and XOAUTH2 answering the server's continuation.
    account.MailPassword = QString::fromUtf8("s\xc3\xa9"
                                             "cret");
    // The length is given because the text holds NUL bytes, at which a plain C string would end: 1
    // + 5 + 1 + 11 = 18.
    const QByteArray plain = QByteArray("\0alice\0plainsecret", 18).toBase64();
    const QByteArray bearer = QByteArray("user=alice\x01" "auth=Bearer tok-123\x01\x01").toBase64();
    // Three connections, one for each account set below. In the second the credentials go on the
    // command line, as SASL-IR is offered, and its OK lists no capabilities, so the extra W2
    // CAPABILITY moves EXAMINE to W3 and IDLE to W4. The third offers no SASL-IR, so the token
    // waits for the empty continuation. Each arg() applies to the literal right before it, so both
    // can use %1.
    Start(QStringLiteral("S: * OK [CAPABILITY IMAP4rev1 AUTH=PLAIN] ready\n"
                         "C: W1 LOGIN \"alice\" {7}\n"
                         "S: + go on\n")
          + QString::fromUtf8("C: s\xc3\xa9"
                              "cret\n")
          + QStringLiteral("S: W1 OK [CAPABILITY IMAP4rev1 IDLE] Logged in\n"
                           "C: W2 EXAMINE \"INBOX\"\n"
                           "S: W2 OK done\n"
                           "C: W3 IDLE\n"
                           "S: + idling\n"
                           "C: DONE\n"
                           "CLIENT-CLOSES\n")
          + QStringLiteral("S: * OK [CAPABILITY IMAP4rev1 SASL-IR AUTH=PLAIN IDLE] ready\n"
                           "C: W1 AUTHENTICATE PLAIN %1\n"
                           "S: W1 OK done\n"
                           "C: W2 CAPABILITY\n"
                           "S: * CAPABILITY IMAP4rev1 IDLE\n"
                           "S: W2 OK done\n"
                           "C: W3 EXAMINE \"INBOX\"\n"
                           "S: W3 OK done\n"
                           "C: W4 IDLE\n"
                           "S: + idling\n"
                           "C: DONE\n"
                           "CLIENT-CLOSES\n")
                .arg(QString::fromLatin1(plain))
          + QStringLiteral("S: * OK [CAPABILITY IMAP4rev1 AUTH=XOAUTH2 IDLE] ready\n"
                           "C: W1 AUTHENTICATE XOAUTH2\n"
                           "S: + \n"
                           "C: %1\n"
                           "S: W1 OK [CAPABILITY IMAP4rev1 IDLE] done\n"
                           "C: W2 EXAMINE \"INBOX\"\n"
                           "S: W2 OK done\n"
                           "C: W3 IDLE\n"
                           "S: + idling\n"
                           "C: DONE\n"
                           "CLIENT-CLOSES\n")
                .arg(QString::fromLatin1(bearer)));
    ASSERT_TRUE(WaitForIdling(1)) << server.Report().toStdString();
    watcher->Stop();
    account.SignIn = TSignIn::Plain;
    account.MailPassword = QStringLiteral("plainsecret");
    watcher->SetAccount(account);
    watcher->Start();
    ASSERT_TRUE(WaitForIdling(2)) << server.Report().toStdString();
    watcher->Stop();
    account.SignIn = TSignIn::OAuth2;
    // With the password gone, the token is the one credential the third sign-in can use.
    account.MailPassword.clear();
    account.AccessToken = QStringLiteral("tok-123");
    watcher->SetAccount(account);
    watcher->Start();
    ASSERT_TRUE(WaitForIdling(3)) << server.Report().toStdString();
    watcher->Stop();
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    traced = nullptr;

    const QString all = trace.join(u'\n');
    // Finding the masked commands proves that the trace was captured at all; without this an empty
    // trace would pass the search for secrets below.
    EXPECT_TRUE(all.contains("C: W1 LOGIN \"alice\" ***")) << all.toStdString();
    EXPECT_TRUE(all.contains("C: W1 AUTHENTICATE PLAIN ***")) << all.toStdString();
    // The first entry is just the start of the password, so a partly shown one is caught too. The
    // Base64 forms are searched for as well, since anyone can decode them.
    for (const QString& secret : {QString::fromUtf8("s\xc3\xa9"), QStringLiteral("plainsecret"),
                                  QString::fromLatin1(plain), QStringLiteral("tok-123"), QString::fromLatin1(bearer)})
        EXPECT_FALSE(all.contains(secret)) << secret.toStdString();
}

TEST(IdleRetryWait, DoublesFromTheFirstWaitUpToTheCap)
{
    const TIdleTimings timings;
    // The wait is the first one times 2 to the power of the failed attempts: 4 attempts give 16
    // times the first wait, and at 8 the cap has taken over. The last two rows make sure that a
    // huge count neither overflows nor shifts by more than an int has bits.
    const std::pair<int, int> cases[] = {
        {0, TIdleTimings::kFirstRetryMs},
        {1, 2 * TIdleTimings::kFirstRetryMs},
        {4, 16 * TIdleTimings::kFirstRetryMs},
        {8, TIdleTimings::kMaxRetryMs},
        {31, TIdleTimings::kMaxRetryMs}, // a shift this far overflows an int
        {100000, TIdleTimings::kMaxRetryMs},
    };
    for (const auto& [attempts, wait] : cases)
        EXPECT_EQ(IdleRetryWait(attempts, timings), wait) << attempts;
}

} // namespace
} // namespace korvel::test
