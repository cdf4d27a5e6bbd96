// The program's settings without a window: the options change only when the
// settings dialog's OK has saved them, and a save writes the seen keys, then
// the exit keys from the saved options and what the windows hold.

#include "settings/ProgramSettings.h"

#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/support/SettingsFileFolder.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvel {
namespace {

class ProgramSettingsTest : public ::testing::Test, protected SettingsFileFolder {
protected:
    // The dial-up list offers the single entry Home, and the last callback records that the seen
    // keys were written. It touches events, which is declared after settings and so is constructed
    // later; the callback may run only once the fixture is complete.
    ProgramSettings settings {path(), [] { return std::optional<QStringList>(QStringList {QStringLiteral("Home")}); },
                              [] { return true; }, [this] { events << QStringLiteral("seen keys"); }};
    QStringList events;
};

TEST_F(ProgramSettingsTest, TheOptionsChangeOnlyWhenTheDialogHasSavedThem)
{
    writeRaw("[Settings]\nPlayASound=0\nConnectOverALAN=1\n");
    EXPECT_FALSE(settings.Options().PlayASound());
    EXPECT_TRUE(settings.Options().ConnectUsingLAN());

    // The dialog's OK writes the file, then says so.
    IniFile file(path());
    ASSERT_TRUE(file.WriteBool(kSettingsSection, keys::PlayASound, true));
    ASSERT_TRUE(file.WriteBool(kSettingsSection, keys::ConnectOverALAN, false));
    EXPECT_FALSE(settings.Options().PlayASound()) << "a file written by hand while Korvel runs changes nothing";

    // This call makes the options follow the file: both values flip together, where the direct
    // writes above changed nothing.
    settings.OptionsSaved();
    EXPECT_TRUE(settings.Options().PlayASound());
    EXPECT_FALSE(settings.Options().ConnectUsingLAN());
    // No position is stored in this file, so the text comes from the list's one entry.
    EXPECT_EQ(settings.Options().DialUpEntryText(), QStringLiteral("Home"));
}

TEST_F(ProgramSettingsTest, ASaveWritesTheSeenKeysThenTheExitKeysFromTheSavedOptionsAndTheWindows)
{
    writeRaw("[Settings]\nPOPHost=h\nDoNotShowWarningAgain=1\nPlayASound=1\nConnectOverALAN=1\n"
             "DialUpConnectionToUse=4\nMailCheckTimerInterVal=9\n");
    // The stored row 9 is replaced by 0 on loading, so the window never receives a row it cannot
    // show.
    const MainWindowSettings loaded = settings.LoadMainWindowSettings();
    EXPECT_EQ(loaded.checkIntervalRow, 0) << "a row outside the table";

    // The doNotShowWarningAgain field is left unset here, which tells the save to keep the stored
    // 1 and not to write a default.
    ProgramSettings::WindowState windows;
    windows.checkIntervalRow = 3;
    windows.displayConnectionStatus = false;
    windows.engineIndex = 2;
    windows.pitch = 65535;
    windows.speed = -7;
    ASSERT_TRUE(settings.SaveState(windows).Succeeded());

    EXPECT_EQ(events, QStringList {QStringLiteral("seen keys")});
    // Keys the file already had keep their lines, and the missing ones follow at the end in the
    // order of writing. Position 4 becomes 0 because the list has one entry. Pitch 65535 and speed
    // -7 are stored as given, without clamping, and the key Spped is spelled this way in the file.
    EXPECT_EQ(readRaw(),
              "[Settings]\n"
              "POPHost=h\n"
              "DoNotShowWarningAgain=1\n" // no warning window: the stored choice stays
              "PlayASound=1\n"
              "ConnectOverALAN=1\n"
              "DialUpConnectionToUse=0\n" // the stored position lies past the one entry
              "MailCheckTimerInterVal=3\n"
              "ReadMessageSummaryALoud=1\n"
              "DisplayMessageSummary=1\n"
              "DisplayConnectionStatus=0\n"
              "DisableCheckingWhenDisconnected=0\n"
              "AutoDisconnectAfterChecking=0\n"
              "CurrentSelectedEngine=2\n"
              "Pitch=65535\n"
              "Spped=-7\n");

    // Once the field holds a value, the save writes it, and 0 replaces the stored 1.
    windows.doNotShowWarningAgain = false;
    ASSERT_TRUE(settings.SaveApplicationSettings(windows).Succeeded());
    EXPECT_TRUE(readRaw().contains("DoNotShowWarningAgain=0\n"));
    EXPECT_EQ(events.size(), 1) << "only the state's save writes the seen keys";
}

TEST_F(ProgramSettingsTest, ARefusedWriteFailsWithThePathAfterTheSeenKeysWereWritten)
{
    // The path is the test folder itself, so the file write is refused. The callback has still
    // run, which shows that the seen keys do not depend on this write succeeding.
    ProgramSettings refused {dir_.path(), {}, {}, [this] { events << QStringLiteral("seen keys"); }};
    const Outcome saved = refused.SaveState({});
    EXPECT_FALSE(saved.Succeeded());
    EXPECT_EQ(saved.Text(), UnableToWriteText(dir_.path()));
    EXPECT_EQ(events, QStringList {QStringLiteral("seen keys")});
}

} // namespace
} // namespace korvel
