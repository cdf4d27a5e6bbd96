// Korvel as a process: one copy per user, and a request to end (SIGTERM),
// here while the start-up screen waits for its "Okay", runs the normal
// close, so the log, the settings and the seen keys are written. A copy
// that was killed neither blocks the next start nor leaves its unfinished
// writes behind, and no one but the user can take the one-copy mark.

#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace korvel::test {
namespace {

// Runs a copy of the built program from a folder of the test's own, so its
// settings file and seen keys land there and not beside the real build.
class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.IsValid());
        // A runtime folder of the test's own, so another Korvel of this
        // user on the machine does not count.
        ASSERT_TRUE(runtime_.IsValid());
        ASSERT_TRUE(runtime_.SetMode(0700));
        // The program finds its speech library beside itself.
        for (const char* name : { "korvel", "libsayloom.so" }) {
            const QString built = qEnvironmentVariable("KORVEL_BIN_DIR") + QLatin1Char('/') + QLatin1String(name);
            ASSERT_TRUE(QFile::copy(built, Path(name))) << "nothing at " << built.toStdString();
        }
    }

    QString Path(const char* name) const { return folder_.FilePath(QString::fromLatin1(name)); }

    void Start(QProcess& process) const
    {
        process.setWorkingDirectory(folder_.Path());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.Path());
        process.setProcessEnvironment(environment);
        process.start(Path("korvel"), {});
        ASSERT_TRUE(process.waitForStarted());
    }

    QByteArray Contents(const char* name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Started, and past the start-up screen's first showing, which turns
    // the screen's text over in the settings at every start.
    void StartAndWaitUntilUp(QProcess& process) const
    {
        const QByteArray settingsBefore = Contents("KORVEL.INI");
        const auto splashText = [](const QByteArray& settings) {
            const qsizetype at = settings.indexOf("DisplayMainTextInSplashScreen=");
            return at < 0 ? QByteArray() : settings.mid(at, settings.indexOf('\n', at) - at);
        };
        Start(process);
        ASSERT_TRUE(WaitUntil([&] {
            const QByteArray text = splashText(Contents("KORVEL.INI"));
            return !text.isEmpty() && text != splashText(settingsBefore);
        }));
    }

    TempFolder folder_;
    TempFolder runtime_;
};

TEST_F(ProgramProcess, ASecondCopyEndsAtOnceAndTheFirstClosesNormallyOnSigterm)
{
    QProcess first;
    Start(first);
    // Up once the start-up screen has shown: by then SIGTERM runs the close.
    ASSERT_TRUE(WaitUntil([&] { return Contents("KORVEL.INI").contains("DisplayMainTextInSplashScreen=0"); }));
    const QByteArray logWhileRunning = Contents("KORVEL.LOG");
    const QByteArray settingsWhileRunning = Contents("KORVEL.INI");

    QProcess second;
    Start(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(Contents("KORVEL.LOG"), logWhileRunning) << "the second copy touched the log";
    EXPECT_EQ(Contents("KORVEL.INI"), settingsWhileRunning) << "the second copy wrote settings";

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);

    const QByteArray log = Contents("KORVEL.LOG");
    EXPECT_TRUE(log.contains("KORVEL : Bye Bye from KORVEL Today Date : ")) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QByteArray(102, '-') + "\r\n\r\n"));
    const QByteArray settings = Contents("KORVEL.INI");
    EXPECT_TRUE(settings.startsWith("[Settings]")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("MailCheckTimerInterVal=0"));
    EXPECT_TRUE(QFile::exists(Path("OLDMESSAGES.ID")));

    // The mark went with the process: a new start works.
    QProcess third;
    Start(third);
    ASSERT_TRUE(WaitUntil([&] { return Contents("KORVEL.LOG").contains("Welcome to KORVEL"); }));
    EXPECT_EQ(third.state(), QProcess::Running);
    third.terminate();
    ASSERT_TRUE(third.waitForFinished(60000));
}

// An abstract socket named "KORVEL IS ALIVE uid <uid>", which any local
// user could bind first, stops nothing: the mark is not a socket name.
TEST_F(ProgramProcess, RunsWhileAnotherProcessHoldsTheAbstractNameAndIgnoresSigpipe)
{
    const int squatter = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(squatter, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = "KORVEL IS ALIVE uid " + QByteArray::number(::getuid());
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    ASSERT_EQ(::bind(squatter, reinterpret_cast<const sockaddr*>(&address), size), 0);

    QProcess korvel;
    StartAndWaitUntilUp(korvel);
    EXPECT_EQ(korvel.state(), QProcess::Running);
    // While it runs: a server that goes away under a secure write must not
    // end it, so SIGPIPE is ignored for the whole process.
    QFile status(QStringLiteral("/proc/%1/status").arg(korvel.processId()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    QByteArray ignored;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:"))
            ignored = line.mid(7).trimmed();
    }
    EXPECT_TRUE(ignored.toULongLong(nullptr, 16) & (1ULL << (SIGPIPE - 1))) << ignored.constData();
    korvel.terminate();
    EXPECT_TRUE(korvel.waitForFinished(60000));
    ::close(squatter);
}

// Killed with no chance to clean up: the kernel drops the mark, and the next
// start removes the temporary files that writes of the settings and the
// seen keys cut short by the kill leave beside the real ones.
TEST_F(ProgramProcess, AKilledCopyNeverBlocksTheNextStartWhichRemovesItsUnfinishedWrites)
{
    QProcess killed;
    StartAndWaitUntilUp(killed);
    // What a write that a kill cut short leaves: a temporary file, cut.
    ASSERT_TRUE(folder_.WriteFile(QStringLiteral("KORVEL.INI.q7Xy2Z"), "[Settings]\nMailCheckTim"));
    ASSERT_TRUE(folder_.WriteFile(QStringLiteral("OLDMESSAGES.ID.Ab12Cd"), "<1@exam"));
    ASSERT_TRUE(folder_.WriteFile(QStringLiteral("KORVEL.INI.notes"), "mine"));
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(60000));

    QProcess next;
    StartAndWaitUntilUp(next);
    EXPECT_EQ(next.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(Path("KORVEL.INI.q7Xy2Z")));
    EXPECT_FALSE(QFile::exists(Path("OLDMESSAGES.ID.Ab12Cd")));
    EXPECT_TRUE(QFile::exists(Path("KORVEL.INI.notes"))) << "a file of another name stays";

    // And the copy that now holds the mark still stops a second one.
    QProcess second;
    Start(second);
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    next.terminate();
    ASSERT_TRUE(next.waitForFinished(60000));
}

} // namespace
} // namespace korvel::test
