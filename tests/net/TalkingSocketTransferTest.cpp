// Reading what the peer sent and sending to it, over real loopback
// connections.

#include "net/WinsockErrors.h"
#include "tests/net/TalkingSocketFixture.h"

#include <thread>

#include <sys/socket.h>

namespace korvel::test {
namespace {

// Sends bytes between the component and a plain loopback peer and checks that they arrive
// unchanged, when the owner is asked to read or write again, and what LastError holds after a
// failure. Small transfers run on the test's own thread. The large ones need a second thread at
// the peer's end, because SendString keeps its caller until the text is handed over or it gives
// up.
TEST_F(TalkingSocketTest, ReadRequestWaitsUntilTheOwnerReads)
{
    Descriptor peer = ConnectToListener();
    WriteAll(peer.Get(), "0123456789AB");
    ASSERT_TRUE(WaitForEvent("read"));
    LetEventsRun();
    EXPECT_EQ(Count("read"), 1) << "an owner that has not read yet is not asked again";

    QByteArray text;
    ASSERT_TRUE(socket.ReceiveString(text, 5));
    EXPECT_EQ(text, QByteArray("01234"));
    // Twelve bytes were sent and five taken, so seven wait.
    EXPECT_EQ(socket.BytesAvailable(), 7);
    ASSERT_TRUE(WaitForEvent("read", 2)) << "bytes left after a read ask again";

    // A limit of 0 means no limit: the rest comes in one call.
    ASSERT_TRUE(socket.ReceiveString(text, 0));
    EXPECT_EQ(text, QByteArray("56789AB"));
    EXPECT_EQ(socket.LastError(), 0);
    LetEventsRun();
    EXPECT_EQ(Count("read"), 2);
}

TEST_F(TalkingSocketTest, ReceiveStringWithNothingWaitingLeavesLastError)
{
    Descriptor peer = ConnectToListener();
    const int32_t before = socket.LastError();
    QByteArray text("stale");

    // False with LastError untouched is how "nothing waiting" differs from a real failure.
    EXPECT_FALSE(socket.ReceiveString(text, 0));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(socket.LastError(), before);
}

TEST_F(TalkingSocketTest, WithoutASocketReadsAndSendsFailAsNotASocket)
{
    socket.Close();
    QByteArray text("stale");

    EXPECT_EQ(socket.BytesAvailable(), 0);
    EXPECT_EQ(socket.LastError(), WSAENOTSOCK);
    EXPECT_FALSE(socket.ReceiveString(text, 0));
    EXPECT_TRUE(text.isEmpty());
    EXPECT_EQ(socket.LastError(), WSAENOTSOCK);
    EXPECT_FALSE(socket.SendString("QUIT\r\n"));
    EXPECT_EQ(socket.LastError(), WSAENOTSOCK);
}

TEST_F(TalkingSocketTest, SendsExactlyTheBytesGivenAndEmptyTextIsFine)
{
    Descriptor peer = ConnectToListener();
    EXPECT_TRUE(socket.SendString(QByteArray()));
    EXPECT_TRUE(socket.SendString("USER alice\r\n"));
    // The length is given because the text holds a NUL, at which a plain literal would be cut to
    // "A".
    EXPECT_TRUE(socket.SendString(QByteArray("A\0B\r\n", 5)));
    socket.Close();

    // 12 and 5 bytes make 17. Asking for 64 would also bring in surplus bytes, and the Close above
    // ends the stream so that the read can finish.
    EXPECT_EQ(ReadExactly(peer.Get(), 64), QByteArray("USER alice\r\nA\0B\r\n", 17));
}

// More than the kernel buffers on both ends of a loopback connection hold.
QByteArray LargeText()
{
    QByteArray text(32 * 1024 * 1024, Qt::Uninitialized);
    // The letters repeat after 26 bytes, and i / 4093 shifts them one further after each 4093, so
    // a lost, doubled or swapped block would not go unnoticed.
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 4093) % 26);
    return text;
}

TEST_F(TalkingSocketTest, LargeTextReachesASlowReaderWhole)
{
    Descriptor peer = ConnectToListener();
    const QByteArray text = LargeText();
    QByteArray received;
    std::thread reader([&] {
        char buffer[65536];
        while (received.size() < text.size()) {
            const ssize_t got = ::recv(peer.Get(), buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            received.append(buffer, got);
            // Keeps the reader behind the sender, so that the buffers fill and SendString has to
            // wait for room.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    const bool sent = socket.SendString(text);
    // The thread writes received, so it must have ended before the checks look at it.
    reader.join();

    EXPECT_TRUE(sent) << socket.LastError();
    EXPECT_EQ(received.size(), text.size());
    // Compared as a bool so that a mismatch does not print 32 MB of text.
    EXPECT_TRUE(received == text);
}

TEST_F(TalkingSocketTest, PeerThatTakesNothingMakesSendGiveUpThenAskForMore)
{
    Descriptor peer = ConnectToListener();

    EXPECT_FALSE(socket.SendString(LargeText()));
    EXPECT_EQ(socket.LastError(), WSAEWOULDBLOCK);
    LetEventsRun();
    // The one counted here came with the connect. While the buffers are full no further request
    // may fire.
    EXPECT_EQ(Count("write"), 1);

    std::thread drain([&] { SeesConnectionEnd(peer.Get()); });
    EXPECT_TRUE(WaitForEvent("write", 2)) << "a socket with room again asks for more";
    // Must come before join: the draining thread reads on until it sees the connection end.
    socket.Close();
    drain.join();
}

} // namespace
} // namespace korvel::test
