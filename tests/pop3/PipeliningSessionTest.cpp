// A server that lists PIPELINING gets its TOP commands ahead of the
// replies; what the user sees (log, status, records) is that of the
// sequential session, and every failure ends the same way.

#include "RecordingHost.h"

namespace korvel::test {
namespace {

class PipeliningDialogue : public Pop3Dialogue {
protected:
    // Greeting, CAPA, login and a STAT reply of count messages; the TOP
    // commands it brings are the caller's to check.
    void LogInTo(int count, bool pipelining)
    {
        S("+OK ready\r\n");
        C("CAPA\r\n");
        S(pipelining ? "+OK\r\nTOP\r\nPIPELINING\r\n.\r\n" : "+OK\r\nTOP\r\nUSER\r\n.\r\n");
        C("USER alice\r\n");
        S("+OK\r\n+OK\r\n");
        C("PASS secret\r\nSTAT\r\n");
        S("+OK " + QByteArray::number(count) + " 1000\r\n");
    }
    static QByteArray Tops(int first, int last)
    {
        QByteArray tops;
        for (int n = first; n <= last; ++n)
            tops += "TOP " + QByteArray::number(n) + " 1\r\n";
        return tops;
    }
    static QByteArray Id(int n) { return "<" + QByteArray::number(n) + "@example.org>"; }
};

TEST_F(PipeliningDialogue, TopsGoOutAheadAndTheLogAndRecordsAreThoseOfTheSequentialCheck)
{
    constexpr int kCount = 10;
    QStringList expectedEvents {"status: ready", "log: ", "log: ", "status: User Accepted",
                                "status: You have 10 messages of 1000 bytes."};
    for (int n = 1; n <= kCount; ++n)
        expectedEvents << QStringLiteral("log: TOP %1 1").arg(n)
                       << QStringLiteral("log: Extracting the header information For Mail Number : %1").arg(n);

    for (const bool pipelining : {true, false}) {
        SCOPED_TRACE(pipelining ? "PIPELINING" : "sequential");
        session.ResetForConnection();
        session.ConnectionMade();
        LogInTo(kCount, pipelining);
        C(pipelining ? Tops(1, kCount) : Tops(1, 1));
        for (int n = 1; n <= kCount; ++n) {
            S(TopReply(Id(n)));
            C(n == kCount ? QByteArray("QUIT\r\n") : pipelining ? QByteArray() : Tops(n + 1, n + 1));
        }
        EXPECT_EQ(TakeEvents(), expectedEvents);
        ASSERT_EQ(store.CheckMessages.size(), kCount);
        for (int n = 1; n <= kCount; ++n)
            EXPECT_EQ(store.CheckMessages[n - 1].MessageId, QString::fromLatin1(Id(n)));
    }
}

TEST_F(PipeliningDialogue, NoMoreThanTheWindowIsInFlight)
{
    constexpr int kWindow = Pop3Session::kMaxTopsInFlight;
    LogInTo(kWindow + 2, true);
    C(Tops(1, kWindow));
    S(TopReply(Id(1)));
    C(Tops(kWindow + 1, kWindow + 1));
    S(TopReply(Id(2)) + TopReply(Id(3)));
    C(Tops(kWindow + 2, kWindow + 2)); // the last message: nothing beyond it
    TakeEvents();
}

TEST_F(PipeliningDialogue, ARefusedThirdTopDropsTheCheckAndNothingMoreIsSent)
{
    LogInTo(10, true);
    C(Tops(1, 10));
    TakeEvents();
    // The replies after the refusal are on their way already; none is read.
    S(TopReply(Id(1)) + TopReply(Id(2)) + "-ERR no such message\r\n" + TopReply(Id(4)));
    C("");
    EXPECT_EQ(TakeEvents(), (QStringList {"log: Extracting the header information For Mail Number : 1", "log: TOP 2 1",
                                          "log: Extracting the header information For Mail Number : 2", "log: TOP 3 1",
                                          "drop"}));
    EXPECT_TRUE(store.CheckMessages.isEmpty());
    S(TopReply(Id(5)));
    C("");
}

} // namespace
} // namespace korvel::test
