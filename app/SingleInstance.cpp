#include "SingleInstance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvel {

SingleInstance::SingleInstance(const QString& name)
    : name_(name + QStringLiteral(" uid ") + QString::number(getuid()))
{
}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire()
{
    if (fd_ >= 0)
        return true;
    // Only a mark that another copy holds stops this one; a mark that cannot
    // be made at all does not keep the user from their mail.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = name_.toUtf8();
    // Abstract namespace: the name starts after a NUL and lives only as long
    // as the socket does.
    const size_t length = std::min<size_t>(name.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.constData(), length);
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        const bool anotherCopy = errno == EADDRINUSE;
        ::close(fd);
        return !anotherCopy;
    }
    fd_ = fd;
    return true;
}

void SingleInstance::Release()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace korvel
