// The message port: records written to its write end, from any thread,
// reach the handler whole, in order, on the port's own thread.

#include "app/MessagePort.h"
#include "speech/sayloom.h"
#include "tests/speech/SpeechTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace korvel::test {
namespace {

// Writes raw records to a port's write handle and compares what its handler receives. The handler
// runs from the event loop on the application's thread, so a test that posts must then turn that
// loop, with WaitUntil or processEvents, before anything arrives. Further tests cover a record in
// two halves, a handler that waits inside itself, one that deletes its port, and a port that
// nobody reads.
struct Received {
    uint32_t message;
    int32_t wParam;
    int32_t lParam;
    bool onPortThread;
    bool operator==(const Received&) const = default;
};

bool WriteBytes(int fd, const void* data, size_t size)
{
    // A short write counts as a failure too, so a true result means that the whole buffer went in.
    return write(fd, data, size) == static_cast<ssize_t>(size);
}

TEST(MessagePort, PostsFromAnotherThreadArriveWholeAndInOrder)
{
    std::vector<Received> received;
    MessagePort port([&](uint32_t message, int32_t wParam, int32_t lParam) {
        // The vector needs no lock: the handler runs on the thread that reads it, and the poster
        // never touches it.
        received.push_back({message, wParam, lParam, QThread::currentThread() == QCoreApplication::instance()->thread()});
    });
    ASSERT_TRUE(port.IsOpen());

    constexpr int kPosts = 500;
    std::thread poster([&] {
        for (int i = 0; i < kPosts; ++i) {
            // Each record carries its own number, once negated, so a lost, doubled, swapped or
            // mixed-up record shows at its index.
            const SayloomPortMessage record{WM_SPEECHDONE, i, -i};
            ASSERT_TRUE(WriteBytes(port.WriteHandle(), &record, sizeof record));
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return received.size() >= kPosts; }));
    poster.join();

    ASSERT_EQ(received.size(), size_t(kPosts));
    for (int i = 0; i < kPosts; ++i)
        EXPECT_EQ(received[i], (Received{WM_SPEECHDONE, i, -i, true}));
}

TEST(MessagePort, RecordSplitAcrossWritesIsDeliveredOnceComplete)
{
    std::vector<Received> received;
    MessagePort port([&](uint32_t message, int32_t wParam, int32_t lParam) {
        // The thread is not examined in this test, so the flag is a fixed true that matches the
        // expected value.
        received.push_back({message, wParam, lParam, true});
    });
    const SayloomPortMessage record{0x464, 7, 0x12345678};
    const auto* bytes = reinterpret_cast<const char*>(&record);

    ASSERT_TRUE(WriteBytes(port.WriteHandle(), bytes, 5));
    // These turns give the port the chance to read the five bytes; without them the empty list
    // would prove nothing about how it treats a fragment.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_TRUE(received.empty());

    ASSERT_TRUE(WriteBytes(port.WriteHandle(), bytes + 5, sizeof record - 5));
    ASSERT_TRUE(WaitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<Received>{{0x464, 7, 0x12345678, true}}));
}

TEST(MessagePort, PostsArrivingWhileTheHandlerWaitsComeAfterThoseAlreadyRead)
{
    std::vector<int32_t> order;
    // The handler needs the write handle but is built before the port exists, so it captures this
    // variable, which is filled in before the first record is written.
    int writeHandle = -1;
    MessagePort port([&](uint32_t, int32_t wParam, int32_t) {
        order.push_back(wParam);
        if (wParam != 1)
            return;
        // A handler that runs a loop of its own (a dialog) while a new post comes.
        const SayloomPortMessage later{WM_SPEECHDONE, 3, 0};
        ASSERT_TRUE(WriteBytes(writeHandle, &later, sizeof later));
        // Waits inside the handler for record 1. Record 2 has been written already and must come
        // first, so the order grows from 1 to 1, 2, 3 before this wait ends.
        ASSERT_TRUE(WaitUntil([&] { return order.back() == 3; }));
    });
    writeHandle = port.WriteHandle();
    // One write makes both records available together, so the second is pending while the first is
    // handled.
    const SayloomPortMessage records[2] = {{WM_SPEECHDONE, 1, 0}, {WM_SPEECHDONE, 2, 0}};
    ASSERT_TRUE(WriteBytes(port.WriteHandle(), records, sizeof records));
    ASSERT_TRUE(WaitUntil([&] { return order.size() >= 3; }));
    // Further turns would bring out a record delivered twice.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<int32_t>{1, 2, 3}));
}

TEST(MessagePort, HandlerMayEndThePort)
{
    MessagePort* port = nullptr;
    int calls = 0;
    port = new MessagePort([&](uint32_t, int32_t, int32_t) {
        ++calls;
        // The port is destroyed while it is still calling this function, so it must not touch its
        // own members once the call returns.
        delete port; // the main window closing on a message
    });
    // The second record is there to be dropped: delivering it would raise the count to 2 and
    // delete the port again.
    const SayloomPortMessage records[2] = {{WM_SPEECHDONE, 0, 0}, {WM_SPEECHDONE, 0, 0}};
    ASSERT_TRUE(WriteBytes(port->WriteHandle(), records, sizeof records));
    ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST(MessagePort, EndsAreNotInheritedAndAPostNeverWaits)
{
    MessagePort port;
    const int fd = port.WriteHandle();
    // Without this flag a program started by this process would inherit the descriptor and hold it
    // open.
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    // Nobody reads while we fill it: the write that does not fit fails at once.
    const SayloomPortMessage record{WM_SPEECHDONE, 0, 0};
    ssize_t written;
    // The loop ends because the descriptor does not block; on a blocking one the write that finds
    // no room would hang the test. A partial write would end it as well, which the check for -1
    // rules out.
    do
        written = write(fd, &record, sizeof record);
    while (written == sizeof record);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(errno, EAGAIN);
}

} // namespace
} // namespace korvel::test
