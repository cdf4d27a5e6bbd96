// Replacing a file whole or not at all, also when the disk refuses bytes.

#include "base/SafeFileWrite.h"

#include "tests/support/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The answer fsync gives for a folder while a test sets it: 0 for the
// real call, else the errno it fails with. Files are always synced for real.
std::atomic<int> folderSyncError {0};

} // namespace

// This program's own fsync takes the place of the C library's for every call
// made from it, the safe write's among them: a folder's sync answers what
// the test asks for, as a filesystem that refuses to sync folders would.
extern "C" int fsync(int fd)
{
    struct stat st { };
    const int error = folderSyncError.load();
    if (error != 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = error;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace korvel {
namespace {

class SafeFileWriteTest : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("KORVEL.INI")); }
    QByteArray contents() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    mode_t mode() const
    {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
        return st.st_mode & 07777;
    }
    QStringList entries() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

    QTemporaryDir dir_;
};

TEST_F(SafeFileWriteTest, ReplacesTheFileAndKeepsOrSetsItsPermissions)
{
    ASSERT_TRUE(ReplaceFileSafely(path(), "first"));
    EXPECT_EQ(contents(), "first");
    ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0640), 0);
    ASSERT_TRUE(ReplaceFileSafely(path(), "second"));
    EXPECT_EQ(contents(), "second");
    EXPECT_EQ(mode(), 0640u);
    ASSERT_TRUE(ReplaceFileSafely(path(), "", FileAccess::OwnerOnly));
    EXPECT_EQ(contents(), "");
    EXPECT_EQ(mode(), 0600u);
    EXPECT_EQ(entries(), QStringList { QStringLiteral("KORVEL.INI") });
}

TEST_F(SafeFileWriteTest, AWriteTheDiskRefusesKeepsTheOldFileWhole)
{
    constexpr rlim_t kLimit = 2048;
    const QByteArray old(3000, 'o');
    ASSERT_TRUE(ReplaceFileSafely(path(), old));
    {
        test::FileSizeLimit limit(kLimit);
        EXPECT_FALSE(ReplaceFileSafely(path(), QByteArray(kLimit + 1, 'b')));
        EXPECT_FALSE(ReplaceFileSafely(path(), QByteArray(1 << 20, 'c')));
        EXPECT_EQ(contents(), old);
        EXPECT_TRUE(ReplaceFileSafely(path(), QByteArray(kLimit, 'a'))) << "exactly at the limit fits";
    }
    EXPECT_EQ(contents(), QByteArray(kLimit, 'a'));
    EXPECT_EQ(entries(), QStringList { QStringLiteral("KORVEL.INI") }) << "no temporary file is left";
}

TEST_F(SafeFileWriteTest, AMissingFolderIsAFailure)
{
    EXPECT_FALSE(ReplaceFileSafely(dir_.filePath(QStringLiteral("none/KORVEL.INI")), "x"));
    EXPECT_TRUE(entries().isEmpty());
}

TEST_F(SafeFileWriteTest, AFolderTheFilesystemWillNotSyncStillCountsAsWritten)
{
    ASSERT_TRUE(ReplaceFileSafely(path(), "old"));
    // (errno, the write is reported as done): the new file is in place in every case.
    const struct {
        int error;
        bool succeeds;
    } cases[] = {{EINVAL, true}, {ENOTSUP, true}, {EIO, false}, {ENOSPC, false}};
    for (const auto& [error, succeeds] : cases) {
        SCOPED_TRACE(std::strerror(error));
        const QByteArray bytes = QByteArray("new ") + std::strerror(error);
        folderSyncError = error;
        const bool written = ReplaceFileSafely(path(), bytes);
        folderSyncError = 0;
        EXPECT_EQ(written, succeeds);
        EXPECT_EQ(contents(), bytes);
        EXPECT_EQ(entries(), QStringList {QStringLiteral("KORVEL.INI")});
    }
}

} // namespace
} // namespace korvel
