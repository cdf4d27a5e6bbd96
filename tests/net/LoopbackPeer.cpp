/*
 * Gives tests the far end of a loopback TCP connection through plain blocking sockets. A
 * LoopbackListener takes a port the kernel picks, Accept hands the connection over as a Descriptor
 * that owns it, and the helpers then write, read or await its end on the raw number. Accepting and
 * reading wait through WaitFor first, so a silent peer leads to an empty or false result and not
 * to a hang. LetEventsRun serves the Qt side of the same thread.
 */
#include "LoopbackPeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace korvel::test {

namespace {

// Generous: the limits only end a test that has already failed.
constexpr int kLimitMs = 30000;

// True also when poll reports an error or hang-up, so the recv or accept that follows has to tell
// these apart from data.
bool WaitFor(int fd, short events)
{
    pollfd watch{fd, events, 0};
    return ::poll(&watch, 1, kLimitMs) == 1;
}

} // namespace

void LetEventsRun()
{
    const QDeadlineTimer deadline(200);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(2);
    }
}

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept
{
    // Without this check a self-move would close the descriptor and keep -1.
    if (this != &other) {
        Close();
        fd_ = other.Release();
    }
    return *this;
}

Descriptor::~Descriptor()
{
    Close();
}

int Descriptor::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void Descriptor::Close()
{
    if (fd_ != -1)
        ::close(Release());
}

LoopbackListener::LoopbackListener(bool listening)
    : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left 0 for bind to choose, so getsockname must come after it to learn the
    // number.
    if (socket_.Get() == -1 || ::bind(socket_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0
        || (listening && ::listen(socket_.Get(), 8) != 0)
        || ::getsockname(socket_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot set up a loopback listener");
    port_ = ntohs(address.sin_port);
}

Descriptor LoopbackListener::Accept()
{
    if (!WaitFor(socket_.Get(), POLLIN))
        return Descriptor();
    return Descriptor(::accept4(socket_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
}

void WriteAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that would end the test program.
        const ssize_t written = ::send(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done),
                                       MSG_NOSIGNAL);
        if (written < 0 && errno != EINTR)
            throw std::runtime_error("the test peer cannot write");
        if (written > 0)
            done += written;
    }
}

QByteArray ReadExactly(int fd, int count)
{
    QByteArray bytes;
    char buffer[65536];
    while (bytes.size() < count && WaitFor(fd, POLLIN)) {
        // Asking for no more than is still missing leaves later bytes in the socket for the next
        // read.
        const ssize_t got = ::recv(fd, buffer, std::min<size_t>(sizeof buffer, count - bytes.size()), 0);
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

bool SeesConnectionEnd(int fd)
{
    char buffer[4096];
    while (WaitFor(fd, POLLIN)) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got == 0 || (got < 0 && errno == ECONNRESET))
            return true;
        if (got < 0 && errno != EINTR)
            return false;
    }
    return false;
}

} // namespace korvel::test
