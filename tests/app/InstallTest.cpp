// Korvel installed the usual way: `cmake --install` into a prefix lays out
// the program, its menu entry, icons and AppStream description (both
// validated), and the installed program, run by an ordinary user who cannot
// write into the prefix, keeps that user's files in ~/.config/korvel: the
// account typed into its dialog (on a private X server) and what the exit
// writes, read back at the next start.

#include "tests/app/PrivateXServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::test {
namespace {

// The uid and gid of "nobody", the ordinary user the installed program runs as.
constexpr uid_t kOrdinaryUser = 65534;

unsigned modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

class InstallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root_.IsValid());
        // The ordinary user must reach the prefix and own its home.
        ASSERT_TRUE(root_.SetMode(0755));
        prefix_ = root_.FilePath(QStringLiteral("prefix"));
        home_ = root_.FilePath(QStringLiteral("home"));
        ASSERT_TRUE(QDir().mkpath(home_));
        const QString buildDir = QFileInfo(qEnvironmentVariable("KORVEL_BIN_DIR")).absolutePath();
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("cmake"), { QStringLiteral("--install"), buildDir, QStringLiteral("--prefix"), prefix_ });
        ASSERT_TRUE(install.waitForFinished(kGenerousWaitMs));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }

    QString Installed(const char* relative) const { return prefix_ + u'/' + QString::fromLatin1(relative); }

    enum class Runner { OrdinaryUser, ThisUserWhoMayWriteThere };

    // Starts the installed program as the ordinary user (as root), or as
    // this user with the prefix made read-only (otherwise); with
    // ThisUserWhoMayWriteThere, as this user with the prefix left as
    // installed (root may write there). Ends it with SIGTERM once its
    // settings file holds readyText (the start-up screen stores its rotation
    // when it shows: by then a request to end runs the close), and waits for
    // its close.
    void RunInstalledOnce(const QByteArray& readyText, const std::function<void()>& whileUp = {},
                          const QString& display = QString(), Runner runner = Runner::OrdinaryUser)
    {
        QProcess program;
        program.setWorkingDirectory(home_);
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home_);
        environment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
        if (display.isEmpty()) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        } else {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            environment.insert(QStringLiteral("DISPLAY"), display);
        }
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        program.setProcessEnvironment(environment);
        if (runner == Runner::ThisUserWhoMayWriteThere) {
            program.start(Installed("bin/korvel"), {});
        } else if (::geteuid() == 0) {
            ASSERT_EQ(::chown(QFile::encodeName(home_).constData(), kOrdinaryUser, kOrdinaryUser), 0);
            program.start(QStringLiteral("setpriv"),
                          { QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), Installed("bin/korvel") });
        } else {
            ASSERT_TRUE(QFile::setPermissions(Installed("lib/korvel"), QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadOther | QFileDevice::ExeOther));
            program.start(Installed("bin/korvel"), {});
        }
        ASSERT_TRUE(program.waitForStarted());
        const QString settings = home_ + QStringLiteral("/.config/korvel/KORVEL.INI");
        ASSERT_TRUE(WaitUntil([&] {
            QFile file(settings);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(readyText);
        })) << program.readAllStandardError().toStdString();
        if (whileUp)
            whileUp();
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        ASSERT_TRUE(program.waitForFinished(kGenerousWaitMs));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
    }

    TempFolder root_;
    QString prefix_;
    QString home_;
};

TEST_F(InstallTest, LaysOutTheProgramMenuEntryIconsAndDescriptionAndTheyValidate)
{
    EXPECT_TRUE(QFileInfo(Installed("bin/korvel")).isExecutable());
    EXPECT_EQ(QFileInfo(Installed("bin/korvel")).canonicalFilePath(),
              QFileInfo(Installed("lib/korvel/korvel")).canonicalFilePath());
    for (const char* file : { "lib/korvel/libsayloom.so", "lib/korvel/KORVEL.HLP",
                              "share/icons/hicolor/48x48/apps/korvel.png", "share/icons/hicolor/256x256/apps/korvel.png",
                              "share/icons/hicolor/scalable/apps/korvel.svg" })
        EXPECT_TRUE(QFile::exists(Installed(file))) << file;
    for (const char* stayBehind : { "lib/korvel/bench_detection", "lib/korvel/KORVEL.INI", "lib/korvel/KORVEL.LOG" })
        EXPECT_FALSE(QFile::exists(Installed(stayBehind))) << stayBehind;

    const QString entry = Installed("share/applications/korvel.desktop");
    QFile entryFile(entry);
    ASSERT_TRUE(entryFile.open(QIODevice::ReadOnly));
    const QByteArray entryText = entryFile.readAll();
    EXPECT_TRUE(entryText.contains("Categories=Network;Email;"));
    EXPECT_TRUE(entryText.contains("Icon=korvel\n"));
    EXPECT_EQ(QProcess::execute(QStringLiteral("desktop-file-validate"), { entry }), 0);

    const QString metainfo = Installed("share/metainfo/example.velmora.korvel.metainfo.xml");
    ASSERT_TRUE(QFile::exists(metainfo));
    EXPECT_EQ(QProcess::execute(QStringLiteral("appstreamcli"), { QStringLiteral("validate"), QStringLiteral("--no-net"), metainfo }), 0);
}

TEST_F(InstallTest, AnOrdinaryUserKeepsTheSettingsInTheirConfigurationFolderAndNothingUnderThePrefix)
{
    const QStringList prefixBefore = filesUnder(prefix_);
    RunInstalledOnce("DisplayMainTextInSplashScreen=0");
    const QString folder = home_ + QStringLiteral("/.config/korvel");
    const QString settings = folder + QStringLiteral("/KORVEL.INI");
    ASSERT_TRUE(QFile::exists(settings));
    EXPECT_EQ(modeOf(settings), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/OLDMESSAGES.ID")));
    EXPECT_EQ(filesUnder(prefix_), prefixBefore) << "the installed program wrote under its prefix";

    // The second start reads the file back: its start-up screen goes on to the first alternative.
    RunInstalledOnce("DisplayAltTextInSplashScreen=2");
    QFile stored(settings);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray text = stored.readAll();
    EXPECT_TRUE(text.contains("DisplayMainTextInSplashScreen=1")) << text.toStdString();
    EXPECT_TRUE(text.contains("DisplayAltTextInSplashScreen=2")) << text.toStdString();
    EXPECT_EQ(filesUnder(prefix_), prefixBefore);
}

// Root may write under /usr, where a purge would leave what it wrote: an
// installed Korvel keeps every user's files, the one-copy mark included, in
// that user's own folders.
TEST_F(InstallTest, AUserWhoMayWriteUnderThePrefixStillKeepsEveryFileInTheirOwnFolder)
{
    const QStringList prefixBefore = filesUnder(prefix_);
    RunInstalledOnce("DisplayMainTextInSplashScreen=0", {}, QString(), Runner::ThisUserWhoMayWriteThere);
    EXPECT_EQ(filesUnder(prefix_), prefixBefore) << "the installed program wrote under its prefix";
    const QString folder = home_ + QStringLiteral("/.config/korvel");
    for (const char* name : {"KORVEL.INI", "OLDMESSAGES.ID", "korvel.lock"})
        EXPECT_TRUE(QFile::exists(folder + u'/' + QString::fromLatin1(name))) << name;
}

TEST_F(InstallTest, TheAccountSetInTheInstalledProgramIsStoredInTheUsersConfigurationFolder)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs root (to run as another user), Xvfb and xdotool";
    XServer x;
    ASSERT_TRUE(x.Start());
    const QStringList prefixBefore = filesUnder(prefix_);
    const QString settings = home_ + QStringLiteral("/.config/korvel/KORVEL.INI");
    const auto settingsText = [&] {
        QFile file(settings);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    RunInstalledOnce("DisplayMainTextInSplashScreen=0", [&] {
        // "Okay" on the start-up screen, then the account dialog as a user fills it in.
        // Each window gets the keyboard once it is on the screen.
        const auto focus = [&](const char* title) {
            return x.Xdotool({ QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), QString::fromLatin1(title), QStringLiteral("windowfocus"),
                               QStringLiteral("--sync") });
        };
        ASSERT_TRUE(focus("Velmora Korvel the Drossbane"));
        ASSERT_TRUE(x.Xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
        // Without a sound device the speech warning comes first; the account
        // dialog follows once it is answered.
        const auto visible = [&](const char* title) {
            return x.Xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                               QString::fromLatin1(title) });
        };
        ASSERT_TRUE(WaitUntil([&] {
            if (visible("Speech engine warning") && focus("Speech engine warning"))
                x.Xdotool({ QStringLiteral("key"), QStringLiteral("Return") });
            return visible("User Information");
        }));
        ASSERT_TRUE(focus("User Information"));
        for (const char* step : { "type alice", "key Tab", "type secret", "key Tab", "type pop.example.org", "key Return" }) {
            const QString command = QString::fromLatin1(step);
            ASSERT_TRUE(x.Xdotool({ command.section(u' ', 0, 0), command.section(u' ', 1) })) << step;
        }
        ASSERT_TRUE(WaitUntil([&] { return settingsText().contains("POPHost=pop.example.org"); })) << settingsText().toStdString();
    }, x.Display());

    const QByteArray text = settingsText();
    EXPECT_TRUE(text.contains("POPUser=alice\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("secret")) << "the password is stored scrambled";
    EXPECT_TRUE(text.contains("MailCheckTimerInterVal=0")) << "the exit wrote there too";
    EXPECT_EQ(modeOf(settings), 0600u);
    EXPECT_EQ(filesUnder(prefix_), prefixBefore) << "the installed program wrote under its prefix";
}

} // namespace
} // namespace korvel::test
