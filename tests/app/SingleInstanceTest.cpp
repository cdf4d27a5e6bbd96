// The one-copy mark: a lock only its own user can take, in a folder only
// that user may enter.

#include "app/SingleInstance.h"

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

using test::TempFolder;

// Both objects live in one process, so the mark must tell two holders apart even there, not only
// between processes.
TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    TempFolder folder;
    SingleInstance first(folder.Path());
    SingleInstance second(folder.Path());
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    first.Release();
    EXPECT_TRUE(second.Acquire());
    // A third object is asked because Acquire can also return true without holding a mark, as the
    // next test shows; its refusal proves that second really holds it.
    EXPECT_FALSE(SingleInstance(folder.Path()).Acquire()) << "the second copy holds the mark";
}

// A lock file that is not this user's plain file cannot be the mark: it
// neither stops Korvel nor is taken (no mark is better than another's).
TEST(SingleInstance, AFilePlantedByAnotherUserDoesNotStopKorvel)
{
    TempFolder folder;
    const QByteArray lockPath = QFile::encodeName(folder.FilePath(QString::fromLatin1(SingleInstance::kFileName)));
    // The link comes first because GTEST_SKIP leaves the whole test: without root, the link case
    // has still been run.
    for (const bool asLink : {true, false}) {
        SCOPED_TRACE(asLink ? "a link" : "another user's file");
        ::unlink(lockPath.constData());
        if (asLink) {
            // The target exists and belongs to this user, so only the link itself can speak
            // against the file.
            ASSERT_TRUE(folder.WriteFile(QStringLiteral("target"), {}));
            ASSERT_EQ(::symlink(QFile::encodeName(folder.FilePath(QStringLiteral("target"))).constData(),
                                lockPath.constData()),
                      0);
        } else {
            ASSERT_TRUE(folder.WriteFile(QString::fromLatin1(SingleInstance::kFileName), {}));
            if (::geteuid() != 0)
                GTEST_SKIP() << "giving a file to another user needs root";
            ASSERT_EQ(::chown(lockPath.constData(), 65534, 65534), 0);
        }
        SingleInstance planted(folder.Path());
        // Acquire succeeds although no mark is held, so true means that Korvel may go on, not that
        // the file is locked.
        ASSERT_TRUE(planted.Acquire());
        // This open follows the link to its target. A flock belongs to the open file description,
        // so a lock held by planted, which is still alive here, would refuse this one even within
        // the same process; LOCK_NB makes that a failure instead of a hang.
        const int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the planted file was taken as the mark";
        ::close(fd);
    }
}

// Elsewhere it lives in the user's own folder for Korvel, never beside the
// program, where an installed copy run by root would leave it behind.
TEST(SingleInstance, TheMarkLivesInTheRuntimeFolderOnlyWhenItIsTheUsersOwnAndClosedElseInTheUsersFolder)
{
    TempFolder configHome;
    const QByteArray configHomeValue = QFile::encodeName(configHome.Path());
    const test::ScopedEnvironment configured("XDG_CONFIG_HOME", &configHomeValue);
    const QString usersFolder = configHome.FilePath(QStringLiteral("korvel"));
    TempFolder runtime;
    ASSERT_TRUE(runtime.WriteFile(QStringLiteral("open/x"), {}));
    ASSERT_TRUE(runtime.WriteFile(QStringLiteral("foreign/x"), {}));
    // The folder stays this user's own, so only its mode can rule it out.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.FilePath(QStringLiteral("open"))).constData(), 0755), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(runtime.FilePath(QStringLiteral("foreign"))).constData(), 65534, 65534), 0);
    }
    // With the mode closed, only the owner can rule this folder out. Without root it still belongs
    // to this user, so its case below expects it to be used.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.FilePath(QStringLiteral("foreign"))).constData(), 0700), 0);
    // The link leads to the very folder that is accepted under its own path, so a refusal is due
    // to the link.
    ASSERT_EQ(::symlink(QFile::encodeName(runtime.Path()).constData(),
                        QFile::encodeName(runtime.FilePath(QStringLiteral("link"))).constData()),
              0);
    ASSERT_TRUE(runtime.SetMode(0700));

    struct Case {
        const char* name;
        std::optional<QString> variable;
        bool usesRuntime;
    };
    const Case cases[] = {
        {"unset", std::nullopt, false},
        {"empty", QString(), false},
        {"relative", QStringLiteral("run/user"), false},
        {"missing", runtime.FilePath(QStringLiteral("none")), false},
        {"own and 0700", runtime.Path(), true},
        {"open to others", runtime.FilePath(QStringLiteral("open")), false},
        {"a link to it", runtime.FilePath(QStringLiteral("link")), false},
        {"another user's", runtime.FilePath(QStringLiteral("foreign")), !root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray value = c.variable ? QFile::encodeName(*c.variable) : QByteArray();
        // A null pointer stands for an unset variable, a pointer to an empty value for one that is
        // set but empty.
        const test::ScopedEnvironment variable("XDG_RUNTIME_DIR", c.variable ? &value : nullptr);
        // The variable is dereferenced only where usesRuntime is true, and those cases all have a
        // value.
        EXPECT_EQ(MarkFolder(), c.usesRuntime ? *c.variable : usersFolder);
    }
    // The test never makes this folder itself, so it exists only if MarkFolder made it on falling
    // back. The mask 07777 also takes in the set-ID and sticky bits, which must be clear.
    struct stat folder { };
    ASSERT_EQ(::stat(QFile::encodeName(usersFolder).constData(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u) << "made for this user alone";
}

} // namespace
} // namespace korvel
