// A server that lists PIPELINING gets its TOP commands ahead of the
// replies; what the user sees (log, status, records) is that of the
// sequential session, and every failure ends the same way.

#include "RecordingHost.h"

#include <algorithm>

namespace korvel::test {
namespace {

class PipeliningDialogue : public Pop3Dialogue {
protected:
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
        // QUIT goes with the last TOP to a server that pipelines.
        C(pipelining ? Tops(1, kCount) + "QUIT\r\n" : Tops(1, 1));
        for (int n = 1; n <= kCount; ++n) {
            S(TopReply(Id(n)));
            C(pipelining ? QByteArray() : n == kCount ? QByteArray("QUIT\r\n") : Tops(n + 1, n + 1));
        }
        EXPECT_EQ(TakeEvents(), expectedEvents);
        ASSERT_EQ(store.CheckMessages.size(), kCount);
        for (int n = 1; n <= kCount; ++n)
            EXPECT_EQ(store.CheckMessages[n - 1].MessageId, QString::fromLatin1(Id(n)));
        // The answer to QUIT ends the check as in the sequential session.
        S("+OK bye\r\n");
        EXPECT_EQ(session.SessionState(), Pop3Session::QuitAcknowledged);
        TakeEvents();
    }
}

// A TOP reply of exactly size bytes, line ends counted: status, a
// Message-Id of fixed width, the empty line and body lines.
QByteArray ReplyOfSize(int n, qsizetype size)
{
    const QByteArray start = "+OK\r\nMessage-Id: <" + QByteArray::number(n).rightJustified(6, '0') + "@example.org>\r\n\r\n";
    const QByteArray end = ".\r\n";
    QByteArray reply = start;
    reply.reserve(size);
    // Body lines of at most a kilobyte, so any size stays within a line's
    // and a header's bounds; the last one keeps room for its line end.
    for (qsizetype rest = size - start.size() - end.size(); rest > 0;) {
        qsizetype line = std::min<qsizetype>(rest, 1000);
        if (rest - line == 1)
            --line;
        reply += QByteArray(line - 2, 'x') + "\r\n";
        rest -= line;
    }
    return reply + end;
}

// The number of TOP commands in bytes.
int TopCount(const QByteArray& bytes) { return int(bytes.count("TOP ")); }

struct WindowCase {
    const char* name;
    qsizetype replySize;
    int window; // TOP commands in flight once replies of replySize have been read
};

class PipeliningWindow : public PipeliningDialogue, public ::testing::WithParamInterface<WindowCase> { };

// Before any reply the first window asks for kMaxReplyBytesInFlight of
// replies as large as a large header; from then on the replies read so far
// say how many fit, up to the bound on commands in flight. A window that
// shrinks lets nothing go until fewer wait; no TOP goes beyond the last
// message.
TEST_P(PipeliningWindow, RepliesInFlightStayWithinTheBytesAllowed)
{
    const auto [name, replySize, window] = GetParam();
    constexpr int kFirstWindow = int(Pop3Session::kMaxReplyBytesInFlight / Pop3Session::kFirstReplyEstimate);
    const int count = std::max(window, kFirstWindow) + 3;
    // Messages of a mebibyte on average: the first estimate is held at its bound.
    LogInTo(count, true, QByteArray::number(qint64(count) * 1024 * 1024));
    C(Tops(1, kFirstWindow));
    int sent = kFirstWindow;
    int previousInFlight = kFirstWindow;
    bool quitSent = false;
    for (int n = 1; n <= count; ++n) {
        S(ReplyOfSize(n, replySize));
        QByteArray tops = std::exchange(host.written, {});
        // QUIT goes with the last TOP.
        if (tops.endsWith("QUIT\r\n")) {
            EXPECT_FALSE(quitSent);
            quitSent = true;
            tops.chop(6);
            EXPECT_EQ(sent + TopCount(tops), count) << "after reply " << n;
        }
        if (n == count) {
            EXPECT_EQ(tops.toStdString(), "");
            EXPECT_TRUE(quitSent);
            break;
        }
        if (!tops.isEmpty()) {
            EXPECT_EQ(tops.toStdString(), Tops(sent + 1, sent + TopCount(tops)).toStdString()) << "after reply " << n;
        }
        sent += TopCount(tops);
        // Replies waiting: those asked for and not yet read.
        const int inFlight = sent - n;
        if (sent < count) {
            ASSERT_EQ(inFlight, std::max(window, previousInFlight - 1)) << "after reply " << n;
        }
        previousInFlight = inFlight;
    }
    EXPECT_EQ(sent, count);
    EXPECT_EQ(store.CheckMessages.size(), count);
    TakeEvents();
}

INSTANTIATE_TEST_SUITE_P(
    ReplySizes, PipeliningWindow,
    ::testing::Values(WindowCase {"ShortRepliesReachTheCommandBound", 100, Pop3Session::kMaxTopsInFlight},
                      WindowCase {"HalfAKibibyteReachesItExactly", 512, Pop3Session::kMaxTopsInFlight},
                      WindowCase {"JustPastHalfAKibibyte", 513, 4088}, WindowCase {"OneKibibyte", 1024, 2048},
                      WindowCase {"FourKibibytes", 4096, 512},
                      WindowCase {"HundredKilobytes", 100 * 1000, 20},
                      WindowCase {"MoreThanHalfTheBound", 1100 * 1024, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Before any reply the STAT reply's average message size (a header and a
// line are no longer than the message) says how many replies fit, held
// between the smallest estimate and kFirstReplyEstimate.
TEST_F(PipeliningDialogue, TheFirstWindowFollowsTheAverageMessageSize)
{
    const struct {
        QByteArray octets;
        int firstWindow;
    } cases[] = {
        {"500000", Pop3Session::kMaxTopsInFlight}, // 100 bytes a message: as many as may be in flight
        {"20480000", 512}, // 4 KiB a message
        {"5242880000", 64}, // a mebibyte a message: held at 32 KiB
        {"0", 64}, // no size: the bound
        {"", 64}, // no size given at all
        {"99999999999999999999999", 64}, // past what a number holds
    };
    for (const auto& [octets, firstWindow] : cases) {
        SCOPED_TRACE(octets.toStdString());
        session.ResetForConnection();
        session.ConnectionMade();
        LogInTo(5000, true, octets);
        C(Tops(1, firstWindow));
        TakeEvents();
    }
}

// Several replies in one read cost one write: their TOP commands go
// together once the read has been handled.
TEST_F(PipeliningDialogue, RepliesReadTogetherBringTheirTopsInOneWrite)
{
    LogInTo(5000, true, "5000000000");
    C(Tops(1, 64));
    S(ReplyOfSize(1, 100) + ReplyOfSize(2, 100) + ReplyOfSize(3, 100));
    C(Tops(65, 3 + Pop3Session::kMaxTopsInFlight));
    TakeEvents();
}

TEST_F(PipeliningDialogue, ARefusedThirdTopDropsTheCheckAndNothingMoreIsSent)
{
    LogInTo(10, true);
    C(Tops(1, 10) + "QUIT\r\n");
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
