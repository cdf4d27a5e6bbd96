// A pipelining server that answers every command it has read before it
// reads the next ones, blocking while the client does not take its
// replies: a client that stopped reading while it waits to send would
// leave both sides waiting. The check reads all the time and keeps few
// enough commands in flight to fit the connection's buffers, so it ends.

#include "CheckCycleFixture.h"

#include "tests/support/WaitUntil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace korvel::test {
namespace {

// A TOP reply: a header with receivedLines Received lines (25 make about
// two kilobytes, none about sixty bytes).
std::string TopReply(int n, int receivedLines)
{
    std::string reply
        = "+OK\r\nMessage-Id: <" + std::to_string(n) + "@example.org>\r\nSubject: number " + std::to_string(n) + "\r\n";
    for (int line = 0; line < receivedLines; ++line)
        reply += "Received: from relay" + std::to_string(line) + ".example.net by mx.example.org with ESMTP id x"
            + std::to_string(n) + "\r\n";
    return reply + "\r\nbody\r\n.\r\n";
}

// Blocking sockets on a thread of its own, so it can block on a write.
class StubbornServer {
public:
    StubbornServer(int messageCount, int receivedLines)
        : messageCount_(messageCount)
        , receivedLines_(receivedLines)
    {
    }
    ~StubbornServer()
    {
        if (listener_ != -1)
            ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (listener_ != -1)
            ::close(listener_);
    }

    bool Listen()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // The smallest receive buffer the system gives, so commands that
        // do not fit wait on the client's side.
        const int smallest = 1;
        if (listener_ == -1 || ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest) != 0
            || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, 1) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
        return true;
    }
    int Port() const { return port_; }
    int TopsAnswered() const { return topsAnswered_; }
    bool SawQuit() const { return sawQuit_; }

private:
    bool WriteAll(int fd, const std::string& text)
    {
        for (size_t done = 0; done < text.size();) {
            const ssize_t written = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (written <= 0)
                return false;
            done += size_t(written);
        }
        return true;
    }

    std::string Answer(const std::string& command)
    {
        if (command == "CAPA")
            return "+OK\r\nTOP\r\nUSER\r\nPIPELINING\r\n.\r\n";
        if (command == "STAT")
            return "+OK " + std::to_string(messageCount_) + " 1000000\r\n";
        if (command.rfind("TOP ", 0) == 0) {
            ++topsAnswered_;
            return TopReply(std::stoi(command.substr(4)), receivedLines_);
        }
        if (command == "QUIT")
            sawQuit_ = true;
        return "+OK\r\n";
    }

    void Serve()
    {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client == -1)
            return;
        std::string pending;
        bool open = WriteAll(client, "+OK ready\r\n");
        char buffer[64 * 1024];
        while (open && !sawQuit_) {
            const ssize_t received = ::recv(client, buffer, sizeof buffer, 0);
            if (received <= 0)
                break;
            pending.append(buffer, size_t(received));
            // Every command read so far is answered, however long the
            // replies, before anything more is read.
            std::string replies;
            for (size_t end; open && (end = pending.find("\r\n")) != std::string::npos;) {
                replies += Answer(pending.substr(0, end));
                pending.erase(0, end + 2);
            }
            open = WriteAll(client, replies);
        }
        ::close(client);
    }

    const int messageCount_;
    const int receivedLines_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<int> topsAnswered_ {0};
    std::atomic<bool> sawQuit_ {false};
};

struct StubbornCase {
    const char* name;
    int messageCount;
    int receivedLines;
};

class StubbornServerCheck : public CheckCycleFixture, public ::testing::WithParamInterface<StubbornCase> { };

TEST_P(StubbornServerCheck, AServerThatAnswersBeforeReadingOnGetsEveryTopAndTheCheckEnds)
{
    const StubbornCase& check = GetParam();
    StubbornServer server(check.messageCount, check.receivedLines);
    ASSERT_TRUE(server.Listen());
    account_.MailPort = server.Port();
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([&] { return !cycle_->Checking(); }));
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(u'|').toStdString();
    EXPECT_EQ(server.TopsAnswered(), check.messageCount);
    EXPECT_TRUE(server.SawQuit());
    EXPECT_EQ(cycle_->Mail().AllMessages.size(), check.messageCount);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, StubbornServerCheck,
    // Megabytes of replies, far past what the connection's buffers hold;
    // and short replies, so that as many commands as may be in flight wait
    // on the client's side of the connection.
    ::testing::Values(StubbornCase {"LongReplies", 3000, 25}, StubbornCase {"ShortReplies", 20000, 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvel::test
