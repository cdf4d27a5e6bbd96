// Korvel as a process: one copy per user, and a request to end (SIGTERM),
// here while the start-up screen waits for its "Okay", runs the normal
// close, so the log, the settings and the seen keys are written.

#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

namespace korvel::test {
namespace {

// Runs a copy of the built program from a folder of the test's own, so its
// settings file and seen keys land there and not beside the real build.
class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.IsValid());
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
        process.setProcessEnvironment(environment);
        process.start(Path("korvel"), {});
        ASSERT_TRUE(process.waitForStarted());
    }

    QByteArray Contents(const char* name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TempFolder folder_;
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

} // namespace
} // namespace korvel::test
