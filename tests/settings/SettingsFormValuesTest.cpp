// The settings dialog's keys without the dialog: what a file gives, what a
// write leaves, and which dial-up entry a stored position selects.

#include "settings/SettingsFormValues.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace korvel {

// Googletest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// SettingsFormValues; moved into the unnamed namespace below, it would no longer be found and
// failures would print raw bytes.
void PrintTo(const SettingsFormValues& v, std::ostream* out)
{
    *out << "{aloud " << v.readMessageSummaryAloud << ", sound " << v.playASound << ", display "
         << v.displayMessageSummary << ", LAN " << v.connectOverALAN << ", disable "
         << v.disableCheckingWhenDisconnected << ", disconnect " << v.autoDisconnectAfterChecking << ", dock "
         << v.dockToTheTaskBar << ", position " << v.dialUpConnectionToUse << ", notification "
         << v.displayDesktopNotification << "}";
}

namespace {

class SettingsFormValuesTest : public ::testing::Test {
protected:
    QString iniPath() const { return folder.filePath(QStringLiteral("KORVEL.INI")); }

    // Opening with WriteOnly truncates the file, so a second call replaces the earlier text. A
    // failed ASSERT leaves this helper but not the test that called it.
    void writeIni(const QByteArray& text) const
    {
        QFile file(iniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // The folder and its content are removed when the fixture is destroyed, so a test starts
    // without a settings file.
    QTemporaryDir folder;
};

struct ReadCase {
    const char* name;
    QByteArray ini; // empty: no file at all
    SettingsFormValues expected;
};

// Kept beside ReadCase in the unnamed namespace, for the same lookup reason, and prints just the
// row's name.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// Starts from the default values and lets the caller change some, so a row states only what
// differs and does not depend on the order of the fields.
SettingsFormValues With(std::function<void(SettingsFormValues&)> change)
{
    SettingsFormValues values;
    change(values);
    return values;
}

class ReadSettingsFormValuesTest : public SettingsFormValuesTest,
                                   public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadSettingsFormValuesTest, GivesTheFileValuesAndDefaultsWhereItIsSilentOrUnreadable)
{
    const ReadCase& c = GetParam();
    if (!c.ini.isEmpty())
        writeIni(c.ini);
    EXPECT_EQ(ReadSettingsFormValues(IniFile(iniPath())), c.expected);
}

// The braced values follow the field order, so 2 is the dial-up position; the notification field
// is left out because that file does not store it. A word in place of a number gives that key its
// own default, and not a common false: "yes" leaves reading aloud on and the sound off. Position
// -1 is returned as it stands, since choosing a usable entry is left to DialUpSelection.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadSettingsFormValuesTest,
    ::testing::Values(
        ReadCase{"NoFile", {}, SettingsFormValues{}},
        ReadCase{"EveryKeyAwayFromItsDefault",
                 "[Settings]\r\nReadMessageSummaryALoud=0\r\nPlayASound=1\r\nDisplayMessageSummary=0\r\n"
                 "ConnectOverALAN=1\r\nDisableCheckingWhenDisconnected=1\r\nAutoDisconnectAfterChecking=1\r\n"
                 "DockToTheTaskBarAfterStartsCkeckingMail=1\r\nDialUpConnectionToUse=2\r\n",
                 SettingsFormValues{false, true, false, true, true, true, true, 2}},
        ReadCase{"WordsThatAreNoNumbersGiveEachKeysDefault",
                 "[Settings]\nReadMessageSummaryALoud=yes\nPlayASound=yes\nDialUpConnectionToUse=second\n",
                 SettingsFormValues{}},
        ReadCase{"KeysOfAnotherSectionAreNotTheDialogs",
                 "[Other]\nPlayASound=1\n[Settings]\nPOPUser=alice\n", SettingsFormValues{}},
        ReadCase{"ANegativePositionIsKeptForTheSelectionRule", "[Settings]\nDialUpConnectionToUse=-1\n",
                 With([](SettingsFormValues& v) { v.dialUpConnectionToUse = -1; })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFormValuesTest, TheNotificationDefaultsToWhetherAServerAnswersAndTheFileWins)
{
    // The server's answer counts where the key is missing or unreadable: "on" is no number, so
    // with no server the result is false. A stored 0 or 1 overrides it either way.
    const struct {
        QByteArray ini;
        bool serverAnswers;
        bool expected;
    } cases[] = {
        {{}, true, true},
        {{}, false, false},
        {"[Settings]\nDisplayDesktopNotification=0\n", true, false},
        {"[Settings]\nDisplayDesktopNotification=1\n", false, true},
        {"[Settings]\nDisplayDesktopNotification=on\n", false, false},
    };
    for (const auto& c : cases) {
        // Removes what the previous round wrote, so a row with empty text really runs without a
        // file.
        QFile::remove(iniPath());
        if (!c.ini.isEmpty())
            writeIni(c.ini);
        EXPECT_EQ(ReadSettingsFormValues(IniFile(iniPath()), c.serverAnswers).displayDesktopNotification, c.expected)
            << c.ini.constData() << " server " << c.serverAnswers;
    }
}

TEST_F(SettingsFormValuesTest, TheLanDefaultCountsOnlyWhileNoMethodIsStored)
{
    // The file is opened anew on each call, so the lambda sees what writeIni has just stored.
    const auto lan = [this](bool lanWhenNotStored) {
        return ReadSettingsFormValues(IniFile(iniPath()), true, lanWhenNotStored).connectOverALAN;
    };
    EXPECT_TRUE(lan(true)) << "no file";
    EXPECT_FALSE(lan(false)) << "no file";
    writeIni("[Settings]\nConnectOverALAN=0\n");
    // The argument is the opposite of the stored value here and in the check below, so a pass
    // shows that the file decided.
    EXPECT_FALSE(lan(true));
    writeIni("[Settings]\nConnectOverALAN=1\n");
    EXPECT_TRUE(lan(false));
}

TEST_F(SettingsFormValuesTest, WhatIsWrittenReadsBackTheSame)
{
    // Several fields differ from their defaults, among them position -1 and the notification off,
    // so a key that was not written would show up in the comparison.
    const SettingsFormValues written {false, true, false, true, false, true, true, -1, false};
    IniFile file(iniPath());
    ASSERT_TRUE(WriteSettingsFormValues(file, written).Succeeded());
    EXPECT_EQ(ReadSettingsFormValues(file), written);
}

struct SelectionCase {
    int stored;
    int entryCount;
    int expected;
};

class DialUpSelectionTest : public ::testing::TestWithParam<SelectionCase> {};

// Positions from 0 to entryCount - 1 are kept. Anything else selects entry 0, so 3 of 3 and -1 of
// 3 both give 0, and an empty list gives -1 for no selection, even for a stored 0.
TEST_P(DialUpSelectionTest, KeepsAPositionInsideTheListElseTheFirstEntryElseNothing)
{
    const SelectionCase& c = GetParam();
    EXPECT_EQ(DialUpSelection(c.stored, c.entryCount), c.expected)
        << "stored " << c.stored << " of " << c.entryCount;
}

INSTANTIATE_TEST_SUITE_P(Positions, DialUpSelectionTest,
                         ::testing::Values(SelectionCase{0, 3, 0}, SelectionCase{2, 3, 2}, SelectionCase{3, 3, 0},
                                           SelectionCase{-1, 3, 0}, SelectionCase{0, 1, 0}, SelectionCase{0, 0, -1},
                                           SelectionCase{-1, 0, -1}, SelectionCase{4, 0, -1}));

} // namespace
} // namespace korvel
