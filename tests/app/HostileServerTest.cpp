// Servers that try to take Korvel's memory, window or timer: each one ends
// the check the way a server that closes early does (no dialog, the timer
// re-armed, "Will retry after"), with the process's peak memory bounded,
// and the next check against a well-behaved server works.

#include "CheckCycleFixture.h"
#include "base/LineAssembler.h"
#include "base/ServerText.h"
#include "mail/SeenIdsFile.h"
#include "pop3/Pop3Session.h"
#include "settings/AccountSettings.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/WaitUntil.h"

#include <QTimer>

namespace korvel::test {
namespace {

// Far above what these sessions need legitimately (a line or a header of
// a mebibyte, held a few times over), far below what an unbounded reader
// takes from a server on loopback (gigabytes in a minute).
constexpr qint64 kPeakMemoryCeilingKiB = 512 * 1024;

// The process's peak resident memory (VmHWM), in KiB.
qint64 PeakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

constexpr const char* kLogin = R"(
    S: +OK ready
    C: CAPA
    S: -ERR
    C: USER alice
    S: +OK
    C: PASS secret
    S: +OK
    C: STAT
)";

// A well-behaved empty mailbox, for the check after the hostile one.
constexpr const char* kEmptyMailbox = R"(
    S: +OK ready
    C: CAPA
    S: -ERR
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

class HostileServer : public CheckCycleFixture {
protected:
    void SetUp() override
    {
        CheckCycleFixture::SetUp();
        // Short enough that a test does not wait long, long enough that a
        // busy machine still completes a real reply within it.
        cycle_->SetReplyLimit(3000);
    }

    void Listen()
    {
        server_.AddScript(QString::fromLatin1(kEmptyMailbox));
        ASSERT_TRUE(server_.Listen()) << server_.ErrorText().toStdString();
    }

    // Runs one check against the hostile script and the next one against
    // the empty mailbox, checking how the first ended.
    void ExpectTheCheckEndsAsInterruptedAndTheNextWorks()
    {
        scheduler_->MailCheckTimerTimer();
        ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); })) << server_.Report().toStdString();
        EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(u'\n').left(300).toStdString();
        EXPECT_TRUE(scheduler_->MailCheckTimer().isActive());
        EXPECT_TRUE(cycle_->Mail().CheckMessages.isEmpty());
        ASSERT_FALSE(view_.statusLines.isEmpty());
        EXPECT_TRUE(view_.statusLines.last().startsWith(QStringLiteral("Will retry after ")));
        EXPECT_LT(PeakMemoryKiB(), kPeakMemoryCeilingKiB);

        scheduler_->MailCheckTimerTimer();
        ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
        EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();
        EXPECT_EQ(cycle_->Session().SessionState(), Pop3Session::QuitAcknowledged) << "the next check completes";
        EXPECT_TRUE(view_.errorTexts.isEmpty());
    }

    ScriptedPop3Server server_;
};

TEST_F(HostileServer, ALineThatNeverEnds)
{
    server_.Flood("x");
    Listen();
    ExpectTheCheckEndsAsInterruptedAndTheNextWorks();
}

TEST_F(HostileServer, AHeaderThatNeverEnds)
{
    server_.AddScript(QString::fromLatin1(kLogin) + QStringLiteral("S: +OK 1 100\nC: TOP 1 1\nS: +OK\nS: Subject: x\n"));
    server_.Flood(" and more of the subject\r\n");
    Listen();
    ExpectTheCheckEndsAsInterruptedAndTheNextWorks();
}

TEST_F(HostileServer, AHugeMessageCount)
{
    // A server that would answer every TOP: the count alone ends the check.
    server_.AddScript(QString::fromLatin1(kLogin) + QStringLiteral("S: +OK 2147483647 0\n"));
    server_.Flood("+OK\r\nSubject: x\r\n\r\n.\r\n");
    Listen();
    ExpectTheCheckEndsAsInterruptedAndTheNextWorks();
    EXPECT_EQ(server_.ConnectionTranscripts().value(0).count("TOP"), 0);
}

TEST_F(HostileServer, ATrickleThatNeverCompletesAReply)
{
    // Never silent for long (the silence limit stays at two minutes), yet
    // no reply ever completes: the reply limit ends it.
    server_.AddScript(QString::fromLatin1(kLogin));
    server_.Trickle("+OK 1 ", 50);
    Listen();
    ExpectTheCheckEndsAsInterruptedAndTheNextWorks();
}

TEST_F(HostileServer, AFloodLeavesTheEventLoopTurning)
{
    // Lines that are no reply, as fast as the connection takes them.
    server_.AddScript(QStringLiteral("S: * welcome\n"));
    server_.Flood("* still welcoming you\r\n");
    Listen();
    int ticks = 0;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&ticks] { ++ticks; });
    clock.start(20);
    ExpectTheCheckEndsAsInterruptedAndTheNextWorks();
    // The reply limit's own timer had to fire to end the check; a read loop
    // that kept the thread would have starved both.
    EXPECT_GT(ticks, 3);
}

TEST_F(HostileServer, ALongGreetingIsCutWhereItIsShown)
{
    // As long as a line may be: the check goes on, the pane gets a short text.
    const QString greeting(LineAssembler::kMaxLineBytes - 4, u'g');
    const QString afterGreeting = QString::fromLatin1(kEmptyMailbox).section(u'\n', 2);
    server_.AddScript(QStringLiteral("S: +OK ") + greeting + u'\n' + afterGreeting);
    ASSERT_TRUE(server_.Listen()) << server_.ErrorText().toStdString();

    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
    EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();
    EXPECT_EQ(cycle_->Session().SessionState(), Pop3Session::QuitAcknowledged);
    ASSERT_GE(view_.statusLines.size(), 2);
    EXPECT_EQ(view_.statusLines[1], greeting.left(kMaxShownTextLength) + QStringLiteral("..."));
    EXPECT_LT(PeakMemoryKiB(), kPeakMemoryCeilingKiB);
}

TEST_F(HostileServer, ANulInAMessageIdCostsNoOtherKey)
{
    QByteArray evilId("S: Message-Id: <evil");
    evilId += '\0';
    evilId += "one@example.org>\n";
    const QByteArray mailbox = QByteArray(kLogin) + R"(S: +OK 2 200
C: TOP 1 1
S: +OK
)" + evilId + R"(S:
S: body
S: .
C: TOP 2 1
S: +OK
S: Message-Id: <after@example.org>
S:
S: .
C: QUIT
S: +OK
CLIENT-CLOSES
)";
    server_.AddScript(QString::fromUtf8(mailbox));
    server_.AddScript(QString::fromUtf8(mailbox));
    ASSERT_TRUE(server_.Listen()) << server_.ErrorText().toStdString();

    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 2);

    // A restart: the keys go to OLDMESSAGES.ID and come back.
    const QStringList seen = cycle_->Mail().SeenIds;
    ASSERT_TRUE(SaveSeenIds(folder_.Path(), seen).Succeeded());
    cycle_->Mail().SeenIds.clear();
    ASSERT_TRUE(LoadSeenIds(folder_.Path(), cycle_->Mail().SeenIds).Succeeded());
    EXPECT_EQ(cycle_->Mail().SeenIds, seen);

    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
    EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 0) << "nothing is announced again";
}

TEST_F(HostileServer, AHandEditedAccountPutsOneCommandOnTheWire)
{
    ASSERT_TRUE(folder_.WriteFile(QStringLiteral("KORVEL.INI"),
                                  "[Settings]\nPOPHost=127.0.0.1\nPOPUser=alice\rDELE 1\n"));
    account_ = ReadAccountSettings(IniFile(folder_.FilePath(QStringLiteral("KORVEL.INI"))));
    server_.AddScript(QStringLiteral("S: +OK ready\nC: CAPA\nS: -ERR\nC: USER alice\nS: -ERR no\nCLIENT-CLOSES\n"));
    ASSERT_TRUE(server_.Listen()) << server_.ErrorText().toStdString();

    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
    EXPECT_TRUE(server_.WaitForScriptEnd()) << server_.Report().toStdString();
    EXPECT_EQ(server_.Transcript(), "CAPA\r\nUSER alice\r\n");
}

} // namespace
} // namespace korvel::test
