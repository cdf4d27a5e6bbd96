// Where KORVEL.INI and OLDMESSAGES.ID live, the autostart entry's text,
// and the entry written whole or not at all.

#include "settings/StartAtLogin.h"
#include "settings/UserFolders.h"


#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace korvel {
namespace {

// Runs the folder choice and the autostart entry against real temporary folders, so that
// permission bits, ownership and failed writes come from the system and not from fakes. The first
// tests ask which folder holds the settings and read its mode back through modeOf, which drops the
// file type from st_mode and keeps the permission bits. The later ones check the entry's text by
// itself, then store it with StoreStartAtLogin where the folder cannot be made and where the write
// is cut short, and compare the outcome with what is left on disk.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

TEST(UserFoldersTest, AWritableProgramFolderKeepsTheFilesElseTheUsersConfigurationFolder)
{
    test::TempFolder folder;
    // With true the program folder comes back as given; it need not exist, as nothing created it
    // here.
    EXPECT_EQ(SettingsFolderFor(folder.FilePath("program"), true, folder.FilePath("config")), folder.FilePath("program"));
    EXPECT_FALSE(QFile::exists(folder.FilePath("config"))) << "nothing made for a portable copy";

    // Neither the configuration folder nor the one above it exist yet.
    const QString configHome = folder.FilePath("home/.config");
    const QString chosen = SettingsFolderFor(folder.FilePath("program"), false, configHome);
    EXPECT_EQ(chosen, configHome + QStringLiteral("/korvel"));
    // Both levels must be private, the parent made on the way included. Modes left to a umask of
    // 022 would come out as 0755.
    EXPECT_EQ(modeOf(chosen), 0700u);
    EXPECT_EQ(modeOf(configHome), 0700u);

    // A folder that exists keeps its mode.
    ASSERT_TRUE(QFile::setPermissions(chosen, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                  | QFileDevice::ReadGroup | QFileDevice::ExeGroup));
    // Called for its side effect alone: 0750 differs from the 0700 a new folder gets, so a call
    // that set the mode again would show.
    SettingsFolderFor(folder.FilePath("program"), false, configHome);
    EXPECT_EQ(modeOf(chosen), 0750u);
}

TEST(UserFoldersTest, OnlyACopyInAFolderOfTheUsersOwnKeepsItsFilesBesideItself)
{
    // Root passes permission checks whatever the mode says, which changes the read-only row's
    // answer, and root alone can run the row that gives the folder away.
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        unsigned mode;
        bool installed;
        bool anotherUsers;
        bool beside;
    };
    // The second and third folders are writable by the user, so a writability check alone would
    // answer true for both; the mark decides the one and the owner the other.
    const Case cases[] = {
        {"the user's own", 0700, false, false, true},
        {"installed, though the user may write there", 0755, true, false, false},
        {"another user's, open to all", 0777, false, true, false},
        {"the user's own, read only", 0500, false, false, root}, // root may write anywhere
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.anotherUsers && !root)
            continue; // giving a folder to another user needs root
        test::TempFolder folder;
        if (c.installed) {
            ASSERT_TRUE(folder.WriteFile(QString::fromLatin1(kInstalledMarkName), "installed\n"));
        }
        if (c.anotherUsers) {
            // This line is reached as root, whose id is 0, so any other id makes the folder
            // another user's.
            ASSERT_EQ(::chown(QFile::encodeName(folder.Path()).constData(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chmod(QFile::encodeName(folder.Path()).constData(), c.mode), 0);
        EXPECT_EQ(KeepsFilesBesideProgram(folder.Path()), c.beside);
        // An ordinary user cannot remove entries from a 0500 folder, so full access is given back
        // before the folder goes out of scope.
        ASSERT_EQ(::chmod(QFile::encodeName(folder.Path()).constData(), 0700), 0);
    }
}

TEST(UserFoldersTest, ConfigHomeIsAnAbsoluteXdgConfigHomeElseDotConfig)
{
    test::TempFolder home;
    // The fallback is built from HOME, so HOME is pointed at a known folder to make the expected
    // paths predictable.
    test::ScopedEnvironment homeVariable("HOME", QFile::encodeName(home.Path()));
    const struct {
        QByteArray configured;
        QString expected;
    } cases[] = {
        { QFile::encodeName(home.FilePath("elsewhere")), home.FilePath("elsewhere") },
        { "relative/config", home.Path() + QStringLiteral("/.config") },
        { "", home.Path() + QStringLiteral("/.config") },
    };
    for (const auto& c : cases) {
        test::ScopedEnvironment configured("XDG_CONFIG_HOME", c.configured);
        EXPECT_EQ(ConfigHome(), c.expected) << c.configured.constData();
    }
}

TEST(StartAtLoginTest, TheEntryStartsTheExecutableWhateverItsPathHolds)
{
    // Empty when the tool is not installed; the loop then checks the header line and skips the
    // validator.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    test::TempFolder folder;
    // The second path gathers the characters that are special inside a quoted Exec value, with a
    // blank and a percent sign; the third goes beyond ASCII, with one character that QString holds
    // as a surrogate pair.
    const QString paths[] = {
        QStringLiteral("/usr/local/lib/korvel/korvel"),
        QStringLiteral("/home/al ice/My \"Apps\"/$HOME/`x`/back\\slash/100%/korvel"),
        QStringLiteral("/opt/k\u00f6rvel/\U0001F4EC/korvel"),
    };
    for (const QString& path : paths) {
        const std::optional<QByteArray> entry = AutostartEntryText(path);
        ASSERT_TRUE(entry) << path.toStdString();
        EXPECT_TRUE(entry->startsWith("[Desktop Entry]\n"));
        if (validator.isEmpty())
            continue;
        ASSERT_TRUE(folder.WriteFile(QStringLiteral("korvel.desktop"), *entry));
        EXPECT_EQ(QProcess::execute(validator, { folder.FilePath("korvel.desktop") }), 0) << entry->constData();
    }
    EXPECT_TRUE(AutostartEntryText(QStringLiteral("/opt/korvel/korvel")).value().contains(
        "Exec=\"/opt/korvel/korvel\"\n"));
    // The path holds one backslash. Quoting the argument makes it two, and escaping the value as a
    // desktop entry string makes it four, written as eight in this literal. The percent sign is
    // doubled because a single one would begin a field code.
    EXPECT_TRUE(AutostartEntryText(QStringLiteral("/a\\b/100%/korvel")).value().contains(
        "Exec=\"/a\\\\\\\\b/100%%/korvel\"\n"));
    // A line break would end the Exec line and start another of the path's choosing.
    EXPECT_FALSE(AutostartEntryText(QStringLiteral("/opt/korvel\nHidden=true/korvel")));
}

TEST(StartAtLoginTest, ARefusedEntryIsReportedAndTheKeyIsNotStored)
{
    test::TempFolder folder;
    // A plain file in the folder's place makes the write fail for root too, which a read-only
    // folder would not.
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("autostart"), "a file where the folder belongs"));
    const QString entry = folder.FilePath("autostart/korvel.desktop");
    IniFile file(folder.FilePath("KORVEL.INI"));
    const Outcome stored = StoreStartAtLogin(file, true, entry, QStringLiteral("/opt/korvel/korvel"));
    EXPECT_FALSE(stored.Succeeded());
    EXPECT_EQ(stored.Text(), UnableToWriteText(entry));
    // A stored key would claim a start at login that no entry backs.
    EXPECT_FALSE(QFile::exists(folder.FilePath("KORVEL.INI")));
}

TEST(StartAtLoginTest, AnEntryWriteCutShortLeavesTheOldEntryWhole)
{
    test::TempFolder folder;
    const QString path = folder.FilePath("autostart/korvel.desktop");
    IniFile file(folder.FilePath("KORVEL.INI"));
    ASSERT_TRUE(StoreStartAtLogin(file, true, path, QStringLiteral("/opt/old/korvel")).Succeeded());
    const QByteArray old = folder.ReadFile(QStringLiteral("autostart/korvel.desktop"));
    // Guards the comparison at the end, which two empty reads would also pass.
    ASSERT_FALSE(old.isEmpty());

    // Declared outside the block so that the limit has ended before the checks read files and
    // report.
    Outcome stored;
    {
        // The header "[Desktop Entry]" and its line break fill the 16 bytes exactly, so a write
        // straight into the old file would leave it with that line and nothing to start.
        test::FileSizeLimit limit(16); // far below the entry's size
        stored = StoreStartAtLogin(file, true, path, QStringLiteral("/opt/new/korvel"));
    }

    EXPECT_FALSE(stored.Succeeded());
    EXPECT_EQ(stored.Text(), UnableToWriteText(path));
    EXPECT_EQ(folder.ReadFile(QStringLiteral("autostart/korvel.desktop")), old);
    EXPECT_EQ(QDir(folder.FilePath("autostart")).entryList(QDir::Files), QStringList {QStringLiteral("korvel.desktop")})
        << "no temporary file left behind";
}

} // namespace
} // namespace korvel
