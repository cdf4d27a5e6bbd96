// Connecting, closing and the peer's close, with the events each one fires.

#include "net/WinsockErrors.h"
#include "tests/net/TalkingSocketFixture.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/socket.h>

namespace korvel::test {
namespace {

// Drives a TTCPTalkingSocket through connecting, failing to connect, closing and losing its peer
// over loopback sockets, and compares what it fires with an exact list of names. The fixture's
// handlers append to the shared events vector, so the order of its entries is the order of firing.
// A test first waits for the event it expects and then lets the event loop run on, so that an
// unwanted extra event would also land in the list. Replacing a handler, as the last two tests do,
// means noting the event by hand.
TEST_F(TalkingSocketTest, NewComponentHoldsAnIdleSocketAndStaysQuiet)
{
    EXPECT_NE(socket.SocketHandle(), -1);
    EXPECT_EQ(socket.LastError(), 0);
    LetEventsRun();
    EXPECT_EQ(events, Events{});
}

TEST_F(TalkingSocketTest, CloseFiresOnCloseOnlyWhileThereIsASocket)
{
    socket.Close();
    EXPECT_EQ(socket.SocketHandle(), -1);
    // Checked before the event loop runs: OnClose fires from inside Close itself.
    EXPECT_EQ(events, Events{"close"});

    socket.Close();
    LetEventsRun();
    EXPECT_EQ(events, Events{"close"});
}

TEST_F(TalkingSocketTest, DestroyingClosesTheConnectionWithoutOnClose)
{
    auto component = std::make_unique<TTCPTalkingSocket>();
    Record(*component);
    ASSERT_TRUE(component->Connect(QStringLiteral("127.0.0.1"), listener.Port()));
    ASSERT_TRUE(WaitForEvent("connect"));
    Descriptor peer = listener.Accept();
    // Kept as a plain number because the component is gone by the time it is checked.
    const int handle = component->SocketHandle();

    component.reset();

    EXPECT_EQ(Count("close"), 0);
    // fcntl fails with -1 on a number that is no longer an open descriptor, which proves that
    // destruction released it.
    EXPECT_EQ(::fcntl(handle, F_GETFD), -1);
    EXPECT_TRUE(SeesConnectionEnd(peer.Get()));
}

TEST_F(TalkingSocketTest, ConnectIsFollowedByOnConnectThenOneWriteRequest)
{
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), listener.Port()));
    const int32_t errorAfterConnect = socket.LastError();
    // OnWriteRequest comes last, so once it is there the connect is in the list too.
    ASSERT_TRUE(WaitForEvent("write"));
    LetEventsRun();

    EXPECT_EQ(events, (Events{"connect", "write"}));
    // A good connect leaves LastError as Connect left it.
    EXPECT_EQ(socket.LastError(), errorAfterConnect);
    EXPECT_NE(listener.Accept().Get(), -1);
}

TEST_F(TalkingSocketTest, ConnectWhileConnectedStartsAfreshWithoutOnClose)
{
    Descriptor first = ConnectToListener();
    // The helper waits for counts one higher than before the call, so the first connection's
    // events cannot satisfy the second.
    Descriptor second = ConnectToListener();

    EXPECT_EQ(Count("connect"), 2);
    EXPECT_EQ(Count("close"), 0);
    EXPECT_TRUE(SeesConnectionEnd(first.Get()));
    EXPECT_NE(second.Get(), -1);
}

TEST_F(TalkingSocketTest, NameThatDoesNotResolveFailsAtOnceWithoutEvents)
{
    for (const char* host : {"bad..name.invalid", ""}) {
        SCOPED_TRACE(host);
        // A failed lookup is Connect's own result. A refused connection differs: there Connect
        // returns true and the failure comes later as an event.
        EXPECT_FALSE(socket.Connect(QString::fromLatin1(host), 110));
        // Which lookup code comes back depends on the resolver, so the whole range from 11001 to
        // 11004 is accepted.
        EXPECT_GE(socket.LastError(), WSAHOST_NOT_FOUND);
        EXPECT_LE(socket.LastError(), WSANO_DATA);
    }
    LetEventsRun();
    EXPECT_EQ(events, Events{});
}

TEST_F(TalkingSocketTest, RefusedConnectEndsInOnFailConnectAndKeepsTheSocket)
{
    LoopbackListener refusing(false);
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), refusing.Port()));
    ASSERT_TRUE(WaitForEvent("failconnect"));
    LetEventsRun();

    EXPECT_EQ(events, Events{"failconnect"});
    EXPECT_EQ(socket.LastError(), WSAECONNREFUSED);
    EXPECT_EQ(socket.ErrorText(), QStringLiteral("Error No. 10061 (Connection refused)"));
    // The handle outlives the failed connect, which is why the Close below still fires OnClose.
    EXPECT_NE(socket.SocketHandle(), -1);

    socket.Close();
    EXPECT_EQ(events, (Events{"failconnect", "close"}));
}

TEST_F(TalkingSocketTest, OnlyTheLow16BitsOfThePortCount)
{
    // With port 40000 this passes 105536, whose low 16 bits are 40000 again.
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), 0x10000 + listener.Port()));
    EXPECT_TRUE(WaitForEvent("connect"));
}

// Both ways a peer can go: an orderly close and a reset.
struct PeerEnding {
    const char* name;
    // True makes the peer's close send a reset instead of an orderly end of stream.
    bool reset;
};

class PeerCloseTest : public TalkingSocketTest, public ::testing::WithParamInterface<PeerEnding> {};

TEST_P(PeerCloseTest, FiresOnCloseOnceAndKeepsTheSocketUntilClose)
{
    Descriptor peer = ConnectToListener();
    if (GetParam().reset) {
        // Lingering switched on with a time of zero makes close drop the connection with a reset.
        const linger abortive{1, 0};
        ::setsockopt(peer.Get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    peer.Close();

    ASSERT_TRUE(WaitForEvent("close"));
    LetEventsRun();
    EXPECT_EQ(Count("close"), 1);
    // The end of the stream must not be passed off as something to read.
    EXPECT_EQ(Count("read"), 0);
    EXPECT_NE(socket.SocketHandle(), -1);

    socket.Close();
    // One for the peer's end and one for the component's own Close.
    EXPECT_EQ(Count("close"), 2);
    EXPECT_EQ(socket.SocketHandle(), -1);
}

INSTANTIATE_TEST_SUITE_P(Ways, PeerCloseTest,
                         ::testing::Values(PeerEnding{"Orderly", false}, PeerEnding{"Reset", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TalkingSocketTest, LastWordsOfThePeerArriveBeforeOnClose)
{
    QByteArray received;
    socket.OnReadRequest = [&](TTCPTalkingSocket*) {
        events.push_back("read");
        while (socket.BytesAvailable() > 0) {
            QByteArray part;
            if (!socket.ReceiveString(part, 0))
                break;
            received += part;
        }
    };
    Descriptor peer = ConnectToListener();
    WriteAll(peer.Get(), "+OK bye\r\n");
    // Text and end of stream are both under way before the event loop runs again, so the component
    // has to deliver the text first.
    peer.Close();

    ASSERT_TRUE(WaitForEvent("close"));
    EXPECT_EQ(received, QByteArray("+OK bye\r\n"));
    EXPECT_EQ(events, (Events{"connect", "write", "read", "close"}));
}

TEST_F(TalkingSocketTest, CloseFromInsideOnReadRequestEndsTheReadingLoop)
{
    // A value BytesAvailable is not expected to return, so the 0 checked below shows that the
    // handler ran.
    int bytesAfterClose = -1;
    socket.OnReadRequest = [&](TTCPTalkingSocket*) {
        events.push_back("read");
        socket.Close();
        bytesAfterClose = socket.BytesAvailable();
    };
    Descriptor peer = ConnectToListener();
    WriteAll(peer.Get(), "-ERR go away\r\n");

    ASSERT_TRUE(WaitForEvent("close"));
    LetEventsRun();
    EXPECT_EQ(events, (Events{"connect", "write", "read", "close"}));
    EXPECT_EQ(bytesAfterClose, 0);
    // Left by the BytesAvailable call in the handler, which found no socket any more.
    EXPECT_EQ(socket.LastError(), WSAENOTSOCK);
    EXPECT_TRUE(SeesConnectionEnd(peer.Get()));
}

} // namespace
} // namespace korvel::test
