#include "SingleInstance.h"

#include "settings/UserFolders.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

SingleInstance::SingleInstance(const QString& folder)
    : folder_(folder)
{
}

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Acquire()
{
    if (fd_ >= 0)
        return true;
    // Only a mark that another copy holds stops this one; a mark that cannot
    // be made at all does not keep the user from their mail.
    const QByteArray path = QFile::encodeName(QDir(folder_).filePath(QString::fromLatin1(kFileName)));
    // No link is followed and nothing but a plain file of this user's own is
    // locked, so no one else can plant a file that stops Korvel. Close on
    // exec: a program Korvel starts must not keep the mark after it ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    struct stat file { };
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode) || file.st_uid != ::geteuid()) {
        ::close(fd);
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool anotherCopy = errno == EWOULDBLOCK;
        ::close(fd);
        return !anotherCopy;
    }
    fd_ = fd;
    return true;
}

void SingleInstance::Release()
{
    // The file stays: removing it could let a copy that opened it just now
    // lock a name that no longer leads to it.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

QString MarkFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir::isAbsolutePath(runtime))
        return UserSettingsFolder();
    struct stat folder { };
    const bool ownAndClosed = ::lstat(QFile::encodeName(runtime).constData(), &folder) == 0 && S_ISDIR(folder.st_mode)
        && folder.st_uid == ::geteuid() && (folder.st_mode & 077) == 0;
    return ownAndClosed ? runtime : UserSettingsFolder();
}

} // namespace korvel
