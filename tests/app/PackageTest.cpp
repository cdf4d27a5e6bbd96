// Korvel as Debian users get it: scripts/package.sh builds the package,
// apt installs it, an ordinary user starts it the way the desktop's menu
// entry does and checks a real Dovecot with it, and a purge leaves no file of
// it under /usr.

#include "mail/MessageIdKey.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/app/PrivateXServer.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace korvel::test {
namespace {

// The uid and gid of "nobody", the ordinary user the installed program runs as.
constexpr uid_t kOrdinaryUser = 65534;
// Building the whole program for the package takes minutes on a small machine.
constexpr int kPackageBuildWaitMs = 40 * 60 * 1000;

// Runs a command to its end; its exit code, or -1 when it did not end normally.
int RunCommand(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
               int waitMs = kGenerousWaitMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ended = process.waitForFinished(waitMs);
    if (output)
        *output = process.readAll();
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The command line of the installed menu entry.
QStringList MenuEntryCommand()
{
    QFile entry(QStringLiteral("/usr/share/applications/korvel.desktop"));
    if (!entry.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression exec(QStringLiteral("^Exec=(.*)$"), QRegularExpression::MultilineOption);
    const QString line = exec.match(QString::fromUtf8(entry.readAll())).captured(1).trimmed();
    return line.split(u' ', Qt::SkipEmptyParts);
}

class PackageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "installs a package: needs root";
        ASSERT_TRUE(root_.IsValid());
        ASSERT_TRUE(root_.SetMode(0755));
    }

    void TearDown() override
    {
        if (installed_)
            RunCommand(QStringLiteral("apt-get"),
                       {QStringLiteral("purge"), QStringLiteral("-y"), QStringLiteral("korvel")});
    }

    // dpkg -L: every path the installed package owns.
    QStringList PackageFiles()
    {
        QByteArray listing;
        EXPECT_EQ(RunCommand(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("korvel")}, &listing), 0);
        return QString::fromUtf8(listing).split(u'\n', Qt::SkipEmptyParts);
    }

    TempFolder root_;
    bool installed_ = false;
};

TEST_F(PackageTest, BuildsInstallsChecksAMailboxAsAnOrdinaryUserAndPurgesWithoutATrace)
{
    // Built by the README's command into a folder of the test's own; lintian finds no error.
    const QString out = root_.FilePath(QStringLiteral("dist"));
    QByteArray buildOutput;
    ASSERT_EQ(RunCommand(QStringLiteral("bash"),
                         {qEnvironmentVariable("KORVEL_SOURCE_DIR") + QStringLiteral("/scripts/package.sh"), out},
                         &buildOutput, kPackageBuildWaitMs),
              0)
        << buildOutput.right(8000).toStdString();
    const QStringList debs = QDir(out).entryList({QStringLiteral("korvel_1.1.0.42_*.deb")});
    ASSERT_EQ(debs.size(), 1) << "the package is named after the program's version";

    QByteArray installOutput;
    ASSERT_EQ(RunCommand(QStringLiteral("apt-get"),
                         {QStringLiteral("install"), QStringLiteral("-y"), out + u'/' + debs.first()}, &installOutput),
              0)
        << installOutput.toStdString();
    installed_ = true;
    const QStringList files = PackageFiles();
    for (const char* path :
         {"/usr/bin/korvel", "/usr/lib/korvel/korvel", "/usr/lib/korvel/libsayloom.so",
          "/usr/lib/korvel/libkorvel_tls.so", "/usr/lib/korvel/libkorvel_oauth.so", "/usr/lib/korvel/KORVEL.HLP",
          "/usr/share/applications/korvel.desktop", "/usr/share/icons/hicolor/scalable/apps/korvel.svg",
          "/usr/share/metainfo/example.velmora.korvel.metainfo.xml", "/usr/share/doc/korvel/copyright",
          "/usr/share/doc/korvel/changelog.gz"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(path))) << path;

    // A mailbox with one message, and the account an ordinary user set up before.
    DovecotServer dovecot;
    ASSERT_TRUE(dovecot.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
    ASSERT_TRUE(dovecot.Start()) << dovecot.ErrorText().toStdString();
    dovecot.AddMessage(QStringLiteral("alice"),
                       MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("alice@example.org"),
                                      QStringLiteral("Packaged"), QStringLiteral("<packaged-1@example.org>"),
                                      QStringLiteral("Body")));
    const QString home = root_.FilePath(QStringLiteral("home"));
    const QString settingsFolder = home + QStringLiteral("/.config/korvel");
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    {
        IniFile settings(settingsFolder + QStringLiteral("/KORVEL.INI"));
        TAccount account;
        account.MailServer = dovecot.Host();
        account.MailUser = QStringLiteral("alice");
        account.MailPassword = QStringLiteral("secret");
        account.MailSecurity = TPopSecurity::None;
        account.MailPort = dovecot.Port();
        ASSERT_TRUE(WriteAccountSettings(settings, account).Succeeded());
        ASSERT_TRUE(settings.WriteString(QStringLiteral("Settings"), keys::ConnectOverALAN, QStringLiteral("1")));
    }
    ASSERT_EQ(RunCommand(QStringLiteral("chown"), {QStringLiteral("-R"), QStringLiteral("65534:65534"), home}), 0);

    // Started as the menu entry starts it, as the ordinary user, on a screen of its own.
    XServer x;
    ASSERT_TRUE(x.Start());
    const QStringList command = MenuEntryCommand();
    ASSERT_EQ(command, QStringList {QStringLiteral("korvel")});
    QProcess program;
    program.setWorkingDirectory(home);
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), x.Display());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    program.setProcessEnvironment(environment);
    program.start(
        QStringLiteral("setpriv"),
        QStringList {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
            + command);
    ASSERT_TRUE(program.waitForStarted());

    // "Okay" on the start-up screen, then Start Checking on the main window.
    const QStringList visibleMainTitle {QStringLiteral("search"), QStringLiteral("--sync"),
                                        QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                        QStringLiteral("Velmora Korvel the Drossbane")};
    ASSERT_TRUE(x.Xdotool(visibleMainTitle + QStringList {QStringLiteral("windowfocus"), QStringLiteral("--sync")}));
    ASSERT_TRUE(x.Xdotool({QStringLiteral("key"), QStringLiteral("Return")}));
    const QString settingsFile = settingsFolder + QStringLiteral("/KORVEL.INI");
    ASSERT_TRUE(WaitUntil([&] {
        QFile file(settingsFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("DisplayMainTextInSplashScreen=0");
    }));
    // The start-up screen has gone once a single window of that title is left.
    ASSERT_TRUE(WaitUntil([&] {
        QProcess search;
        QProcessEnvironment searchEnvironment = QProcessEnvironment::systemEnvironment();
        searchEnvironment.insert(QStringLiteral("DISPLAY"), x.Display());
        search.setProcessEnvironment(searchEnvironment);
        search.start(QStringLiteral("xdotool"), visibleMainTitle.mid(2));
        return search.waitForFinished() && search.readAll().trimmed().split('\n').size() == 1;
    }));
    // Without a sound device the speech warning stands over the middle of the
    // screen, where the main window opens: a user reads it and presses OK.
    ASSERT_TRUE(x.Xdotool(visibleMainTitle + QStringList {QStringLiteral("windowfocus"), QStringLiteral("--sync")}));
    const QStringList visibleWarning {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                      QStringLiteral("Speech engine warning")};
    if (x.Xdotool(visibleWarning)) {
        ASSERT_TRUE(x.Xdotool(visibleWarning + QStringList {QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                                            QStringLiteral("key"), QStringLiteral("Return")}));
        ASSERT_TRUE(WaitUntil([&] { return !x.Xdotool(visibleWarning); }));
    }
    // Start Checking sits at 62,166 (150 by 28) in the main window.
    ASSERT_TRUE(x.Xdotool(visibleMainTitle
                          + QStringList {QStringLiteral("mousemove"), QStringLiteral("--window"), QStringLiteral("%1"),
                                         QStringLiteral("137"), QStringLiteral("180"), QStringLiteral("click"),
                                         QStringLiteral("1")}));
    ASSERT_TRUE(WaitUntil([&] {
        return dovecot.Log().contains("pop3(alice)") && dovecot.Log().contains("Logged out");
    })) << dovecot.Log().toStdString()
        << program.readAllStandardError().toStdString();

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(kGenerousWaitMs));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
    QFile seen(settingsFolder + QStringLiteral("/OLDMESSAGES.ID"));
    ASSERT_TRUE(seen.open(QIODevice::ReadOnly));
    EXPECT_TRUE(seen.readAll().contains(MessageIdKey(QStringLiteral("<packaged-1@example.org>")).toUtf8()))
        << "the check's message is remembered as seen";
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/KORVEL.LOG"))) << "the log is written in the working folder";

    // The purge takes every file of the package with it.
    ASSERT_EQ(RunCommand(QStringLiteral("apt-get"),
                         {QStringLiteral("purge"), QStringLiteral("-y"), QStringLiteral("korvel")}),
              0);
    installed_ = false;
    for (const QString& path : files) {
        if (QFileInfo(path).isDir() && (path == QStringLiteral("/usr") || !path.contains(QStringLiteral("korvel"))))
            continue; // folders the system shares, such as /usr/share/applications
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString() << " is left after the purge";
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/usr/lib/korvel")));
}

} // namespace
} // namespace korvel::test
