#include "base/SafeFileWrite.h"

#include "base/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {

namespace {

// mkostemp's template: it puts six letters or digits in place of the Xs.
constexpr char kTemporarySuffix[] = ".XXXXXX";

// Closes a descriptor once, whatever path leaves the function.
class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd_; }
    bool IsValid() const { return fd_ >= 0; }
    // False when close reports an error (a delayed write error among them).
    bool Close()
    {
        if (fd_ < 0)
            return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

private:
    int fd_;
};

bool Failed(const char* step, const QString& path)
{
    qCDebug(lcFiles, "%s failed for %s: %s", step, qPrintable(path), std::strerror(errno));
    return false;
}

mode_t WantedMode(const QByteArray& path, FileAccess access)
{
    if (access == FileAccess::OwnerOnly)
        return S_IRUSR | S_IWUSR;
    struct stat old { };
    if (::stat(path.constData(), &old) == 0)
        return old.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    const char* rest = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, rest, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        rest += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

bool SyncFolder(const QString& folder)
{
    Descriptor dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.IsValid())
        return Failed("open folder", folder);
    if (::fsync(dir.Get()) == 0)
        return true;
    // Some filesystems do not sync folders at all and say so: the rename
    // has put the new file in place all the same, so the write succeeded.
    if (errno == EINVAL || errno == ENOTSUP) {
        qCDebug(lcFiles, "%s cannot be synced (%s); the new file is in place", qPrintable(folder),
                std::strerror(errno));
        return true;
    }
    return Failed("fsync folder", folder);
}

} // namespace

bool ReplaceFileSafely(const QString& path, const QByteArray& bytes, FileAccess access)
{
    const QFileInfo target(path);
    const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
    QByteArray temporaryName = targetName + kTemporarySuffix;
    const mode_t mode = WantedMode(targetName, access);

    Descriptor file(::mkostemp(temporaryName.data(), O_CLOEXEC));
    if (!file.IsValid())
        return Failed("create", path);
    const auto abandon = [&](const char* step) {
        Failed(step, path);
        file.Close();
        ::unlink(temporaryName.constData());
        return false;
    };
    // Permissions before the first byte: the file may hold a password.
    if (::fchmod(file.Get(), mode) != 0)
        return abandon("fchmod");
    if (!WriteAll(file.Get(), bytes))
        return abandon("write");
    if (::fsync(file.Get()) != 0)
        return abandon("fsync");
    if (!file.Close())
        return abandon("close");
    if (::rename(temporaryName.constData(), targetName.constData()) != 0)
        return abandon("rename");
    // The content is in place; a folder that fails to sync is reported,
    // but the new file stays (the old one is gone already).
    return SyncFolder(target.absolutePath());
}

namespace {

// name is target, a dot and exactly fill letters or digits: the temporary
// name a write of target uses. Plain comparisons, no pattern: this runs at
// every start, and a pattern engine would be brought into memory for it.
bool IsTemporaryNameOf(const QString& name, const QString& target, qsizetype fill)
{
    if (name.size() != target.size() + 1 + fill || !name.startsWith(target) || name.at(target.size()) != u'.')
        return false;
    for (qsizetype i = target.size() + 1; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')))
            return false;
    }
    return true;
}

} // namespace

void RemoveUnfinishedWrites(const QString& path)
{
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    const qsizetype fill = qsizetype(sizeof kTemporarySuffix) - 2; // less the dot and the NUL
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        if (!IsTemporaryNameOf(name, target.fileName(), fill))
            continue;
        const QByteArray leftoverPath = QFile::encodeName(folder.filePath(name));
        struct stat file { };
        if (::lstat(leftoverPath.constData(), &file) == 0 && S_ISREG(file.st_mode) && file.st_uid == ::geteuid()
            && ::unlink(leftoverPath.constData()) != 0)
            Failed("remove leftover", folder.filePath(name));
    }
}

} // namespace korvel
