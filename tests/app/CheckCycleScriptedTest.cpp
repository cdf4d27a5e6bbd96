// The check cycle against a scripted server on 127.0.0.1:110: what each way
// a check can end leaves behind (dialog, timer, status lines, look).

#include "CheckCycleFixture.h"
#include "base/MessageBox.h"
#include "base/ServerText.h"
#include "net/ConnectionFailureTexts.h"
#include "net/WinsockErrors.h"
#include "oauth/OAuthSignIn.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/NoMoreDescriptors.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/WaitUntil.h"

namespace korvel::test {
namespace {

// Plays mail server conversations line by line and compares what the cycle leaves in the view, the
// timer, the log and the delete queue. A script is handed to a server, which must be listening
// before the check starts; a tick, a button or RoundCheck then starts it, and CheckEnds runs the
// event loop until the cycle is idle. The recording view answers the error dialog by itself and
// keeps its texts. The clock stands still unless a test moves it, so retry times can be compared
// as text. This login stops after PASS, and each test that uses it appends the server's answer.
constexpr const char* kLogin = R"(
    S: +OK ready
    C: CAPA
    S: -ERR
    C: USER alice
    S: +OK
    C: PASS secret
)";

// Keeps one scripted server for the tests that need a single one; tests that loop over several
// scripts make a local server in each pass, so that the port is free again for the next.
class CheckCycleScripted : public CheckCycleFixture {
protected:
    void Serve(const QString& script)
    {
        server_.AddScript(script);
        ASSERT_TRUE(server_.Listen()) << server_.ErrorText().toStdString();
    }
    // Turns true at once when no check is running, so the caller must have started one and should
    // also look at something that check left behind. The result is returned so that the test
    // itself can assert it.
    bool CheckEnds()
    {
        return WaitUntil([this] { return !cycle_->Checking(); });
    }

    ScriptedPop3Server server_;
};

TEST_F(CheckCycleScripted, ASocketThatCannotBeMadeIsShownInABoxBeforeTheErrorDialog)
{
    // Boxes and the error dialog go into one list, so the comparison at the end covers their order
    // as well as their texts.
    QStringList seen;
    const MessageBoxHandler previous = SetMessageBoxHandler(
        [&](const QString& text, const QString& caption) { seen << QStringLiteral("box: %1|%2").arg(text, caption); });
    view_.whileAsking = [&] { seen << QStringLiteral("error dialog"); };
    {
        // Lives for this block alone: the cycle inside is built and started without a descriptor
        // to spare, while the fixture's cycle_ was made before. Building already shows one box and
        // starting tries again, hence two boxes before the dialog.
        NoMoreDescriptors limit;
        CheckCycle cycle(view_, options_, dialUp_, account_);
        EXPECT_EQ(seen, QStringList {"box: Error creating Socket!|"});
        cycle.StartCheckingMail();
    }
    // The handler refers to the local list seen, so the previous one is put back before that list
    // goes away.
    SetMessageBoxHandler(previous);
    EXPECT_EQ(seen, (QStringList {"box: Error creating Socket!|", "box: Error creating Socket!|", "error dialog"}));
    ASSERT_EQ(view_.errorTexts.size(), 1);
    EXPECT_TRUE(view_.errorTexts.first().startsWith(QStringLiteral("Socket Not Connected :")))
        << view_.errorTexts.first().toStdString();
}

TEST_F(CheckCycleScripted, ARefreshTokenTheFileRefusesIsShownInABox)
{
    QStringList shown;
    const MessageBoxHandler previous = SetMessageBoxHandler([&](const QString& text, const QString&) { shown << text; });
    FakeSecretStore store;
    OAuthSignIn signIn(IniFile(folder_.FilePath(QStringLiteral("KORVEL.INI"))), store);
    cycle_->SetSignIn(&signIn);
    // Emitted by hand, so no file is written and the path is just text. The box must appear before
    // emit returns, as the handler is taken away on the next line and no event loop runs in
    // between.
    emit signIn.SettingsWriteRefused(QStringLiteral("Unable to write to /x/KORVEL.INI"));
    SetMessageBoxHandler(previous);
    EXPECT_EQ(shown, QStringList {"Unable to write to /x/KORVEL.INI"});
}

TEST_F(CheckCycleScripted, AnsweringTheErrorDialogContinuesOrStopsChecking)
{
    for (const bool continueChecking : {true, false}) {
        SCOPED_TRACE(continueChecking ? "Continue Checking" : "Stop Checking");
        // Made anew in each pass: its destruction gives up port 110, which the next pass has to
        // listen on.
        ScriptedPop3Server server;
        server.AddScript(QString::fromLatin1(kLogin)
                         + QStringLiteral("S: -ERR [AUTH] Authentication failed.\nCLIENT-CLOSES\n"));
        ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();
        view_ = RecordingCheckCycleView {};
        view_.continueChecking = continueChecking;

        scheduler_->StartCheckingButtonClick();
        ASSERT_TRUE(CheckEnds());
        EXPECT_TRUE(server.WaitForScriptEnd()) << server.Report().toStdString();

        // An [AUTH] refusal is shown in the program's own words, while the [IN-USE] refusals
        // further down show the server's line.
        EXPECT_EQ(view_.errorTexts, QStringList {QStringLiteral("Password not recognized")});
        EXPECT_TRUE(cycle_->Mail().CheckMessages.isEmpty());
        EXPECT_EQ(scheduler_->MailCheckTimer().isActive(), continueChecking);
        EXPECT_EQ(scheduler_->StoppedByError(), !continueChecking);
        EXPECT_EQ(view_.idleLook, !continueChecking);
        EXPECT_EQ(view_.notCheckingIconShown, !continueChecking);
        if (!continueChecking) {
            EXPECT_TRUE(view_.statusLines.isEmpty()) << "Stop Checking clears the status pane";
        }
    }
}

TEST_F(CheckCycleScripted, ARefusedConnectionAsksWithTheSocketsErrorTextAndTheServer)
{
    // Nothing listens on port 110 in this test's network namespace.
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());
    EXPECT_EQ(
        view_.errorTexts,
        QStringList {QStringLiteral(
            "Error: Cannot Connect to the Mail Server:Error No. 10061 (Connection refused) at 127.0.0.1 port 110")});
    // The view was given no answer, and its default is Continue Checking; the wait allows the
    // timer to come back after Checking() has turned false.
    EXPECT_TRUE(WaitUntil([this] { return scheduler_->MailCheckTimer().isActive(); }));
}

TEST_F(CheckCycleScripted, AnUnknownHostAsksAtOnceNamingTheHostAndTheResolversReason)
{
    // The cycle reads account_ when a check starts, so a change made after it was built still
    // counts.
    account_.MailServer = QStringLiteral("no-such-host.invalid");
    scheduler_->MailCheckTimerTimer();
    // The lookup fails inside the tick itself, so the check is over without a turn of the event
    // loop.
    EXPECT_FALSE(cycle_->Checking());
    // This namespace has no network to ask: "no network" (11002) here, an
    // unknown name (11001) where a name server answers.
    const int32_t code = cycle_->PopSocket().LastError();
    EXPECT_TRUE(code == WSAHOST_NOT_FOUND || code == WSATRY_AGAIN) << code;
    // The expected text is built from the code actually seen, since either code may come; the
    // literal prefix checked next keeps the test from relying on NotConnectedDetail alone.
    EXPECT_EQ(view_.errorTexts,
              QStringList {QStringLiteral("Socket Not Connected :")
                           + NotConnectedDetail(QStringLiteral("no-such-host.invalid"), 110, code)});
    EXPECT_TRUE(
        view_.errorTexts.value(0).startsWith(QStringLiteral("Socket Not Connected : no-such-host.invalid port 110: ")));
    EXPECT_EQ(view_.statusLines, QStringList {QStringLiteral("Connecting to no-such-host.invalid")});
}

// A port where another service listens, one that waits for its client to
// speak first (or greets in its own protocol): the check is given up at the
// greeting limit, long before the silence limit, with a line that points
// to the port; the next tick checks again.
TEST_F(CheckCycleScripted, AServerThatNeverGreetsIsGivenUpAtTheGreetingLimit)
{
    for (const char* script : {"SILENT\n", "S: 220 mail.example.org ESMTP\nSILENT\n"}) {
        SCOPED_TRACE(script);
        ScriptedPop3Server server;
        server.AddScript(QString::fromLatin1(script));
        ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();
        view_ = RecordingCheckCycleView {};
        // The text below speaks of whole seconds, and this limit of 200 appears there as "1
        // second", not as 0.
        cycle_->Session().SetGreetingLimit(200);

        scheduler_->MailCheckTimerTimer();
        ASSERT_TRUE(CheckEnds());

        EXPECT_EQ(view_.errorTexts,
                  QStringList {QStringLiteral(
                      "Failed To Connect : the server at 127.0.0.1 port 110 sent no POP3 greeting within 1 second. "
                      "Check the port under Change User Information (POP3 uses 110, or 995 with SSL/TLS).")});
        EXPECT_TRUE(WaitUntil([&] { return !server.IsClientConnected(); })) << "the connection is closed";
        EXPECT_TRUE(scheduler_->MailCheckTimer().isActive());
    }
}

TEST_F(CheckCycleScripted, AServerThatClosesEarlyEndsTheCheckWithoutAsking)
{
    // The connection ends while the reply to TOP is due, after a successful login and a STAT that
    // announced one message.
    Serve(QString::fromLatin1(kLogin) + QStringLiteral("S: +OK\nC: STAT\nS: +OK 1 120\nC: TOP 1 1\nCLOSE\n"));
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());

    EXPECT_TRUE(view_.errorTexts.isEmpty());
    EXPECT_TRUE(scheduler_->MailCheckTimer().isActive());
    EXPECT_TRUE(cycle_->Mail().CheckMessages.isEmpty());
    // The fixture's clock reads 15:04:57, and 10 seconds later it is 03:05:07 PM.
    EXPECT_EQ(view_.statusLines.last(), QStringLiteral("Will retry after 10 Seconds At : 03:05:07 PM"));
}

TEST_F(CheckCycleScripted, ASilentServerIsTreatedAsClosedAfterTheSilenceLimit)
{
    // The greeting has arrived by the time the server falls silent, so it is the silence limit set
    // below that ends this check, not the greeting limit.
    Serve(QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR\nC: USER alice\nSILENT\n"));
    cycle_->SetSilenceLimit(300);
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());

    EXPECT_TRUE(view_.errorTexts.isEmpty());
    EXPECT_TRUE(scheduler_->MailCheckTimer().isActive()) << "checking goes on at the next tick";
    EXPECT_TRUE(view_.statusLines.last().startsWith(QStringLiteral("Will retry after ")));
}

TEST_F(CheckCycleScripted, ARefusedTopDropsTheCheckQuietly)
{
    Serve(QString::fromLatin1(kLogin)
          + QStringLiteral("S: +OK\nC: STAT\nS: +OK 1 120\nC: TOP 1 1\nS: -ERR no such message\nCLIENT-CLOSES\n"));
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());
    EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();

    EXPECT_TRUE(view_.errorTexts.isEmpty());
    EXPECT_TRUE(scheduler_->MailCheckTimer().isActive());
    // This tells a refused TOP from a closed connection: both go on checking without a dialog, but
    // here the last status line is not the retry line.
    EXPECT_FALSE(view_.statusLines.last().startsWith(QStringLiteral("Will retry after ")));
}

TEST_F(CheckCycleScripted, ATickDuringACheckOnlyLogsAndStopCheckingEndsTheSession)
{
    Serve(QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR\nC: USER alice\nSILENT\n"));
    scheduler_->StartCheckingButtonClick();
    // The server stays silent after USER, which holds the check in this state. The log lines are
    // counted after the wait, so that what is added later can come from the second tick alone.
    ASSERT_TRUE(WaitUntil([this] { return cycle_->Session().SessionState() == Pop3Session::UserSent; }));
    const int linesBefore = LogLines().size();

    scheduler_->MailCheckTimerTimer();
    EXPECT_EQ(LogLines().mid(linesBefore), QStringList {QStringLiteral("Will Start MailChecking Now")});
    EXPECT_EQ(
        LogLines().mid(0, 2),
        (QStringList {QStringLiteral("Will Start MailChecking Now"), QStringLiteral("Will Start MailChecking Now")}))
        << "Start Checking logs once itself and once for the check";

    scheduler_->StopCheckingButtonClick();
    EXPECT_FALSE(cycle_->Checking());
    EXPECT_FALSE(scheduler_->MailCheckTimer().isActive());
    EXPECT_TRUE(view_.statusLines.isEmpty());
    EXPECT_TRUE(view_.idleLook);
    EXPECT_FALSE(view_.trayIconShown);
    // The cycle has stopped at once, but the server notices the closed connection when the event
    // loop runs, so this one is waited for.
    EXPECT_TRUE(WaitUntil([this] { return !server_.IsClientConnected(); }));
}

TEST_F(CheckCycleScripted, ARefusedDeleKeepsTheQueueAndTheNextCheckSendsItAgain)
{
    // Starts with the answer to PASS and stops after DELE, so the same text serves both sessions
    // and the answer to DELE makes the difference.
    const QString mailbox = QStringLiteral(R"(
        S: +OK
        C: STAT
        S: +OK 1 100
        C: TOP 1 1
        S: +OK
        S: From: Ann <ann@example.org>
        S: Subject: Old news
        S: Message-Id: <1@example.org>
        S:
        S: body
        S: .
        C: DELE 1
    )");
    Serve(QString::fromLatin1(kLogin) + mailbox + QStringLiteral("S: -ERR [IN-USE] mailbox locked\nCLIENT-CLOSES\n")
          + QString::fromLatin1(kLogin) + mailbox + QStringLiteral("S: +OK\nC: QUIT\nS: +OK bye\nCLOSE\n"));
    // Queued directly, with the Message-Id the scripted TOP reply carries; the DELE in the script
    // follows from that match.
    cycle_->PendingDeletes().QueueDelete(QStringLiteral("<1@example.org>"), QStringLiteral("Old news"),
                                         QStringLiteral("Ann <ann@example.org>"));

    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());
    EXPECT_EQ(view_.errorTexts, QStringList {QStringLiteral("-ERR [IN-USE] mailbox locked")});
    // A refused DELE must leave its entry in the queue, or the next check would have nothing to
    // send again.
    EXPECT_EQ(cycle_->PendingDeletes().PendingDeletes().size(), 1);

    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());
    EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();
    // The view was not reset between the two checks, so a count of one means the second added no
    // error.
    EXPECT_EQ(view_.errorTexts.size(), 1);
    EXPECT_TRUE(cycle_->PendingDeletes().PendingDeletes().isEmpty());
    EXPECT_TRUE(cycle_->Mail().AllMessages.isEmpty());
    QFile deleted(QStringLiteral("deletedmessages.TXT"));
    ASSERT_TRUE(deleted.open(QIODevice::ReadOnly));
    const QByteArray line = "From : Ann <ann@example.org>, Subject : Old news, 12/15/26\r\n";
    EXPECT_EQ(deleted.readAll(), line + line) << "each DELE sent is logged, the refused one too";
}

TEST_F(CheckCycleScripted, ARefusalThatSaysWhyShowsTheServersLineCut)
{
    // Twice the limit, so the line is sure to be cut. The expected text passes the whole line
    // through ShownServerText, status and code included, not the reason by itself.
    const QString longReason(2 * kMaxShownTextLength, u'x');
    Serve(QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR\nC: USER alice\nS: +OK\nC: PASS secret\n"
                         "S: -ERR [IN-USE] Mailbox locked by ")
          + longReason + QStringLiteral("\nCLIENT-CLOSES\n"));
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());
    EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();
    EXPECT_EQ(view_.errorTexts,
              QStringList {ShownServerText(QStringLiteral("-ERR [IN-USE] Mailbox locked by ") + longReason)});
    EXPECT_TRUE(scheduler_->MailCheckTimer().isActive()) << "Continue Checking works as before";
}

// A server that asks for a minute between logins, for two checks.
constexpr const char* kDelayedLogin = R"(
    S: +OK ready
    C: CAPA
    S: +OK
    S: LOGIN-DELAY 60
    S: .
    C: USER alice
    S: +OK
    C: PASS secret
    S: +OK
    C: STAT
    S: +OK 0 0
    C: QUIT
    S: +OK bye
    CLIENT-CLOSES
)";

TEST_F(CheckCycleScripted, NoCheckLogsInSoonerThanTheServersLoginDelay)
{
    Serve(QString::fromLatin1(kDelayedLogin) + QString::fromLatin1(kDelayedLogin));
    // The clock reads this variable by reference, so assigning to it moves the cycle's time and
    // the test waits for no real minute.
    QDateTime now = kNow;
    cycle_->SetClock([&now] { return now; });

    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());
    // The server's 60 seconds replace the usual 10: 15:04:57 plus 60 seconds is 03:05:57 PM.
    EXPECT_EQ(view_.statusLines.last(), QStringLiteral("Will retry after 60 Seconds At : 03:05:57 PM"));

    // The 10-second tick comes: the check waits for the server instead.
    now = kNow.addSecs(10);
    const int linesBefore = LogLines().size();
    scheduler_->MailCheckTimerTimer();
    EXPECT_FALSE(cycle_->Checking());
    EXPECT_EQ(LogLines().size(), linesBefore) << "no check started";

    // Exactly 60 seconds after the first check, which pins the boundary: a delay that has just run
    // out no longer holds the check back.
    now = kNow.addSecs(60);
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());
    EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();
    EXPECT_TRUE(view_.errorTexts.isEmpty());
    EXPECT_EQ(view_.statusLines.last(), QStringLiteral("Will retry after 60 Seconds At : 03:06:57 PM"));
}

TEST_F(CheckCycleScripted, InARoundOfAccountsALoginDelaySkipsTheCheckAndTheRoundGoesOn)
{
    Serve(QString::fromLatin1(kDelayedLogin) + QString::fromLatin1(kDelayedLogin));
    QDateTime now = kNow;
    cycle_->SetClock([&now] { return now; });
    int stoppedAll = 0;
    int ended = 0;
    cycle_->OnStopChecking = [&stoppedAll] { ++stoppedAll; };
    // Counts the ends reported to the round. A skipped check must report one too, or a round
    // waiting for it would stand still.
    cycle_->OnCheckEnded = [&ended] { ++ended; };

    cycle_->RoundCheck();
    ASSERT_TRUE(CheckEnds());
    // The report may come after Checking() has turned false, so it is waited for.
    ASSERT_TRUE(WaitUntil([&ended] { return ended == 1; }));
    EXPECT_FALSE(scheduler_->MailCheckTimer().isActive()) << "the round, not this cycle, starts the next check";

    // Asked again before the server's delay has passed: no check, the round hears at once that it ended.
    now = kNow.addSecs(10);
    const int linesBefore = LogLines().size();
    cycle_->RoundCheck();
    EXPECT_FALSE(cycle_->Checking());
    ASSERT_TRUE(WaitUntil([&ended] { return ended == 2; }));
    EXPECT_EQ(LogLines().size(), linesBefore) << "no check started";
    EXPECT_FALSE(scheduler_->MailCheckTimer().isActive());

    now = kNow.addSecs(60);
    cycle_->RoundCheck();
    ASSERT_TRUE(CheckEnds());
    EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();
    EXPECT_TRUE(WaitUntil([&ended] { return ended == 3; }));
    EXPECT_TRUE(view_.errorTexts.isEmpty());
    EXPECT_EQ(stoppedAll, 0);
}

TEST_F(CheckCycleScripted, APipelinedCheckCutAfterTheFifthReplyEndsAsTheSequentialOne)
{
    server_.AddScript(QStringLiteral("S: +OK ready\nC: CAPA\nS: +OK\nS: PIPELINING\nS: .\nC: USER alice\nS: +OK\n"
                                     "C: PASS secret\nS: +OK\nC: STAT\nS: +OK 10 1000\n"));
    QByteArray tops;
    QByteArray replies;
    // With pipelining the client sends its ten TOP commands without waiting for replies, so they
    // are expected as one block; the server answers five and closes.
    for (int n = 1; n <= 10; ++n) {
        tops += "TOP " + QByteArray::number(n) + " 1\r\n";
        if (n <= 5)
            replies += "+OK\r\nMessage-Id: <" + QByteArray::number(n) + "@example.org>\r\n\r\nbody\r\n.\r\n";
    }
    server_.Expect(tops).Send(replies).CloseConnection();
    ASSERT_TRUE(server_.Listen()) << server_.ErrorText().toStdString();
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(CheckEnds());
    EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();

    EXPECT_TRUE(view_.errorTexts.isEmpty());
    // Five messages arrived whole, yet the cut check keeps none of them.
    EXPECT_TRUE(cycle_->Mail().CheckMessages.isEmpty());
    EXPECT_TRUE(scheduler_->MailCheckTimer().isActive());
    EXPECT_EQ(view_.statusLines.last(), QStringLiteral("Will retry after 10 Seconds At : 03:05:07 PM"));
    const QStringList log = LogLines();
    // Ten commands went out, but the log follows the replies: the end of reply 5 logs TOP 6, and
    // no later reply ends to log TOP 7.
    EXPECT_EQ(log.filter(QStringLiteral("TOP ")).last(), QStringLiteral("TOP 6 1")) << "logged when reply 5 ended";
    EXPECT_EQ(log.filter(QStringLiteral("Extracting")).size(), 5);
}

TEST_F(CheckCycleScripted, WithoutANetworkNoMailboxOfTheRoundConnects)
{
    const TAccount bob {QStringLiteral("127.0.0.1"), QStringLiteral("bob"), QStringLiteral("secret")};
    CheckCycle second(view_, options_, dialUp_, bob);
    scheduler_->Add(second);
    scheduler_->SetNetworkMissing([] { return true; });

    // Two ticks with two mailboxes in the scheduler, and after each the timer must run again, so a
    // missing network does not end the checking.
    for (int tick = 0; tick < 2; ++tick) {
        scheduler_->MailCheckTimerTimer();
        ASSERT_TRUE(WaitUntil([this] { return scheduler_->MailCheckTimer().isActive(); }));
    }
    EXPECT_FALSE(view_.statusLines.join(u'|').contains(QStringLiteral("Connecting to")))
        << view_.statusLines.join(u'|').toStdString();
    EXPECT_TRUE(view_.statusLines.contains(QStringLiteral("Waiting for a network connection")));
    // The scheduler lives until TearDown while second is local to this test, so it is taken out
    // before it is destroyed.
    scheduler_->Remove(second);
}

} // namespace
} // namespace korvel::test
