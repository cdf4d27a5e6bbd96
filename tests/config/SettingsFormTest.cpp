// The settings dialog on the offscreen platform, with a fixed phone book of
// three entries and KORVEL.INI in a fresh folder.

#include "config/SettingsForm.h"

#include "base/MessageBox.h"
#include "base/SafeFileWrite.h"
#include "settings/IniFile.h"
#include "settings/StartAtLogin.h"
#include "settings/StoredSettingsOptions.h"
#include "tests/config/FakeDialUp.h"
#include "tests/config/ModalDriver.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/SettingsFileFolder.h"

#include <ostream>

#include <memory>

namespace korvel {
namespace {

using ::testing::ElementsAre;

// Each test gets its own fixture: a settings path in its own folder, a fake phone book, a flag for
// checking, and a list of the messages the form reports. Tests set up the file, the phone book and
// the flag first, then make the form, drive its controls, and compare the form's getters with what
// the file holds.
class SettingsFormTest : public ::testing::Test, protected SettingsFileFolder {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // folder to write in.
        ASSERT_TRUE(dir_.isValid());
        // Reported texts land in messages instead of opening a box that would wait for an answer;
        // the caption is dropped. The handler replaced here is kept for TearDown.
        previousHandler = SetMessageBoxHandler([this](const QString& text, const QString&) { messages << text; });
    }
    // The handler set in SetUp captures this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { SetMessageBoxHandler(previousHandler); }

    // The keys of the file in the order of their lines.
    QStringList iniKeys() const
    {
        QStringList keys;
        for (const QByteArray& line : readRaw().split('\n')) {
            const int equals = line.indexOf('=');
            // A line counts as a key only with something before its equals sign. "PlayASound=1"
            // gives position 10 and the key "PlayASound"; "[Settings]" and the empty piece after
            // the last line break give -1 and are skipped.
            if (equals > 0)
                keys << QString::fromLatin1(line.left(equals).trimmed());
        }
        return keys;
    }

    QString iniValue(const QString& key) const
    {
        // The default shows up in a failed comparison as "<missing>", which tells an absent key
        // from one stored with an empty value.
        return IniFile(path()).ReadString(kSettingsSection, key, QStringLiteral("<missing>"));
    }

    std::unique_ptr<TSettingsForm> makeForm()
    {
        // The function reads checkingIsOn when it is called, not when the form is made. It
        // captures the fixture, so the form must not outlive it; the tests hold the form in a
        // local variable.
        return std::make_unique<TSettingsForm>(path(), dialUp, [this] { return checkingIsOn; });
    }

    // Finds a control by its object name and its type, at any depth below the form. ADD_FAILURE is
    // used because the fatal assertions work only in functions that return void; a wrong name is
    // therefore recorded, and null is returned.
    template <typename Widget> static Widget* control(const TSettingsForm& form, const char* name)
    {
        auto* widget = form.findChild<Widget*>(QLatin1String(name));
        if (!widget)
            ADD_FAILURE() << "no control named " << name;
        return widget;
    }
    static QCheckBox* box(const TSettingsForm& form, const char* name) { return control<QCheckBox>(form, name); }
    static QRadioButton* lan(const TSettingsForm& form)
    {
        return control<QRadioButton>(form, "ConnectUsingLANRadioButton");
    }
    static QRadioButton* dun(const TSettingsForm& form)
    {
        return control<QRadioButton>(form, "ConnectUsingDUNRadioButton");
    }
    static QComboBox* entries(const TSettingsForm& form) { return control<QComboBox>(form, "DUNConnectionsComboBox"); }
    static QPushButton* button(const TSettingsForm& form, const char* name) { return control<QPushButton>(form, name); }
    // Gives the object name of the page in front rather than its index or caption, so a changed
    // caption does not disturb the tests that only ask which page is shown.
    static QString currentTab(const TSettingsForm& form)
    {
        return control<QTabWidget>(form, "SettingsPageControl")->currentWidget()->objectName();
    }
    // The three controls that follow the connecting method.
    static std::vector<QWidget*> dialUpControls(const TSettingsForm& form)
    {
        return {entries(form), box(form, "DisableCheckingWhenDisconnectedCheckBox"),
                box(form, "AutomaticallyDisconnectAfterCheckingCheckBox")};
    }

    // Positions in this list are what DialUpConnectionToUse stores: Home is 0, Office 1 and Travel
    // 2. Tests that need another phone book change it before they make the form.
    test::FakeDialUp dialUp {{QStringLiteral("Home"), QStringLiteral("Office"), QStringLiteral("Travel")}};
    bool checkingIsOn = false;
    QStringList messages;
    MessageBoxHandler previousHandler;
};

TEST_F(SettingsFormTest, WithoutAFileOpensOnTheConnectionTabWithDialUpAndTheFirstEntry)
{
    auto form = makeForm();
    form->show();

    EXPECT_EQ(form->windowTitle(), "Settings");
    EXPECT_EQ(currentTab(*form), "ConnectionSettingsTabSheet");
    // No method is stored and the phone book has entries, so dial-up is the default; the empty
    // cases are covered by SettingsFormDefaultMethodTest.
    EXPECT_TRUE(dun(*form)->isChecked());
    EXPECT_FALSE(lan(*form)->isChecked());
    EXPECT_EQ(entries(*form)->currentIndex(), 0);
    EXPECT_EQ(form->DialUpEntryText(), "Home");
    for (QWidget* widget : dialUpControls(*form))
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
    EXPECT_FALSE(form->DisableCheckingWhenDisconnected());
    EXPECT_FALSE(form->AutomaticallyDisconnectAfterChecking());
    EXPECT_TRUE(form->ReadMessageSummaryAloud());
    EXPECT_TRUE(form->DisplayMessageSummary());
    EXPECT_FALSE(form->PlayASound());
    EXPECT_FALSE(form->DockTheApplication());
    // A missing file is an ordinary start and must not be reported to the user.
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(SettingsFormTest, ShowsItsTabsAndCaptionsInTheirOrder)
{
    auto form = makeForm();
    auto* pages = control<QTabWidget>(*form, "SettingsPageControl");
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), "General");
    EXPECT_EQ(pages->tabText(1), "Connection Settings");

    QStringList generalBoxes;
    // findChildren follows the order of the child objects, so comparing whole lists checks the
    // order of the boxes as well as their captions.
    for (auto* check : control<QWidget>(*form, "GroupBox2")->findChildren<QCheckBox*>())
        generalBoxes << check->text();
    EXPECT_EQ(generalBoxes,
              QStringList({"Play A Sound", "Read Message Summary", "Display Message Summary",
                           "Show A Desktop Notification", "Dock to the Taskbar While Checking Mail"}));
    EXPECT_EQ(lan(*form)->text(), "Connect Over a LAN");
    EXPECT_EQ(dun(*form)->text(), "Connect Using Dial Up");
    EXPECT_EQ(box(*form, "DisableCheckingWhenDisconnectedCheckBox")->text(), "Disable Checking When Disconnected");
    EXPECT_EQ(box(*form, "AutomaticallyDisconnectAfterCheckingCheckBox")->text(),
              "Automatically Disconnect After Checking");
    EXPECT_EQ(button(*form, "OKButton")->text(), "OK");
    EXPECT_EQ(button(*form, "CancelButton")->text(), "Cancel");
}

TEST_F(SettingsFormTest, EveryBoxOfTheGeneralPageGetsTheHeightItsTextNeeds)
{
    auto form = makeForm();
    form->show();
    // The form opens on the connection page. The General page has to be in front before its sizes
    // are read, since a hidden page may not have been laid out yet.
    control<QTabWidget>(*form, "SettingsPageControl")->setCurrentIndex(0);
    auto* page = control<QWidget>(*form, "GeneralTabSheet");
    const QList<QCheckBox*> boxes = page->findChildren<QCheckBox*>();
    // The exact count keeps the loop below from passing on an empty list, and has to change when a
    // box is added to the page.
    ASSERT_EQ(boxes.size(), 6);
    for (QCheckBox* check : boxes) {
        // A box lower than its size hint would cut off its text.
        EXPECT_GE(check->height(), check->sizeHint().height()) << check->text().toStdString();
        // The bottom edge of the box, in the page's coordinates, must lie within the page. A box
        // 20 high whose top is at 100 ends at 120, so the page must be at least 120 high.
        EXPECT_LE(check->mapTo(page, QPoint(0, check->height())).y(), page->height()) << check->text().toStdString();
    }
}

struct PositionCase {
    const char* name;
    QByteArray storedPosition;
    // Also used to look up the expected text in the phone book, so it must be a valid position
    // there, 0 to 2.
    int expectedIndex;
};

// GoogleTest finds this overload by the type's namespace and prints the case's name in place of
// the raw bytes of the struct.
void PrintTo(const PositionCase& c, std::ostream* out) { *out << c.name; }

class SettingsFormPositionTest : public SettingsFormTest, public ::testing::WithParamInterface<PositionCase> { };

TEST_P(SettingsFormPositionTest, SelectsAStoredPositionInsideTheListElseTheFirstEntry)
{
    // The position is written as plain text, so a case can hold something that is not a number.
    writeRaw("[Settings]\nDialUpConnectionToUse=" + GetParam().storedPosition + "\n");
    auto form = makeForm();
    EXPECT_EQ(form->DialUpEntryIndex(), GetParam().expectedIndex);
    EXPECT_EQ(form->DialUpEntryText(), dialUp.entries.at(GetParam().expectedIndex));
}

// With three entries the valid positions are 0 to 2: 2 is kept, while -1, 3 and "junk" fall back
// to 0. The last argument makes the case name part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(ThreeEntries, SettingsFormPositionTest,
                         ::testing::Values(PositionCase {"Negative", "-1", 0}, PositionCase {"First", "0", 0},
                                           PositionCase {"Last", "2", 2}, PositionCase {"PastTheEnd", "3", 0},
                                           PositionCase {"NoNumber", "junk", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFormTest, WithAnEmptyPhoneBookNothingIsSelectedAndOkStoresMinusOne)
{
    dialUp.entries.clear();
    // Position 0 would be valid with one entry. With none, the form selects -1, and OK replaces
    // the stored 0 with that -1.
    writeRaw("[Settings]\nDialUpConnectionToUse=0\n");
    auto form = makeForm();
    form->show();
    EXPECT_EQ(form->DialUpEntryIndex(), -1);
    EXPECT_EQ(form->DialUpEntryText(), "");

    button(*form, "OKButton")->click();
    EXPECT_EQ(iniValue("DialUpConnectionToUse"), "-1");
}

struct DefaultMethodCase {
    const char* name;
    bool installed;
    bool listingWorks;
    QStringList phoneBook;
    // Empty means that no file is written at all, which is a different start from a file that
    // merely lacks the key.
    QByteArray ini;
    bool expectLan;
};

void PrintTo(const DefaultMethodCase& c, std::ostream* out) { *out << c.name; }

class SettingsFormDefaultMethodTest : public SettingsFormTest,
                                      public ::testing::WithParamInterface<DefaultMethodCase> { };

TEST_P(SettingsFormDefaultMethodTest, WithoutAStoredMethodALanIsChosenWhenThereIsNothingToDial)
{
    const DefaultMethodCase& c = GetParam();
    dialUp.installed = c.installed;
    dialUp.listingWorks = c.listingWorks;
    dialUp.entries = c.phoneBook;
    if (!c.ini.isEmpty())
        writeRaw(c.ini);
    auto form = makeForm();
    form->show();
    EXPECT_EQ(form->ConnectUsingLAN(), c.expectLan);
    // The two radio buttons exclude each other, so both are checked: a form with neither or both
    // selected would fail here.
    EXPECT_EQ(dun(*form)->isChecked(), !c.expectLan);

    // What the first OK stores is the choice shown, and it is kept from then on.
    button(*form, "OKButton")->click();
    EXPECT_EQ(iniValue("ConnectOverALAN"), c.expectLan ? "1" : "0");
}

// Without the key, LAN is expected when the service is missing, the listing fails or the list is
// empty; Home in the first two cases shows that entries do not count then. The two "IsKept" cases
// store the opposite of that default, so a form that ignored the key would fail.
INSTANTIATE_TEST_SUITE_P(
    PhoneBooks, SettingsFormDefaultMethodTest,
    ::testing::Values(
        DefaultMethodCase {"NoServiceNoKey", false, true, {QStringLiteral("Home")}, {}, true},
        DefaultMethodCase {"ListingFailsNoKey", true, false, {QStringLiteral("Home")}, {}, true},
        DefaultMethodCase {"EmptyPhoneBookNoKey", true, true, {}, "[Settings]\nPlayASound=1\n", true},
        DefaultMethodCase {"AnEntryNoKey", true, true, {QStringLiteral("Home")}, {}, false},
        DefaultMethodCase {"NoServiceStoredDialUpIsKept", false, true, {}, "[Settings]\nConnectOverALAN=0\n", false},
        DefaultMethodCase {
            "AnEntryStoredLanIsKept", true, true, {QStringLiteral("Home")}, "[Settings]\nConnectOverALAN=1\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFormTest, LanDisablesTheDialUpControlsWithoutClearingThemAndOkStillWritesThem)
{
    // No method is stored, so the form starts on dial-up with its controls enabled. Position 1 is
    // used because 0 is also the fallback and would not show whether the stored choice was kept.
    writeRaw("[Settings]\nDisableCheckingWhenDisconnected=1\nAutoDisconnectAfterChecking=1\n"
             "DialUpConnectionToUse=1\n");
    auto form = makeForm();
    form->show();

    lan(*form)->click();
    for (QWidget* widget : dialUpControls(*form))
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();
    EXPECT_FALSE(dun(*form)->isChecked());
    EXPECT_TRUE(form->DisableCheckingWhenDisconnected());
    EXPECT_TRUE(form->AutomaticallyDisconnectAfterChecking());
    EXPECT_EQ(form->DialUpEntryIndex(), 1);

    dun(*form)->click();
    for (QWidget* widget : dialUpControls(*form))
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();

    // Back to LAN, so that OK is pressed while the dial-up controls are disabled. Their values
    // must still reach the file, or choosing LAN would lose the user's dial-up settings.
    lan(*form)->click();
    button(*form, "OKButton")->click();
    EXPECT_EQ(iniValue("ConnectOverALAN"), "1");
    EXPECT_EQ(iniValue("DisableCheckingWhenDisconnected"), "1");
    EXPECT_EQ(iniValue("AutoDisconnectAfterChecking"), "1");
    EXPECT_EQ(iniValue("DialUpConnectionToUse"), "1");
}

TEST_F(SettingsFormTest, LoadingTheConnectingMethodKeepsTheDialUpControlsInStepBothWays)
{
    writeRaw("[Settings]\nConnectOverALAN=1\n");
    auto form = makeForm();
    // The form has not been shown yet, so this value comes from the load done when it was made.
    EXPECT_TRUE(form->ConnectUsingLAN());
    for (QWidget* widget : dialUpControls(*form))
        EXPECT_FALSE(widget->isEnabled()) << widget->objectName().toStdString();

    // The file changes between making and showing the form. Showing must read it again and enable
    // the controls that the first load disabled.
    writeRaw("[Settings]\nConnectOverALAN=0\n");
    form->show();
    EXPECT_TRUE(dun(*form)->isChecked());
    for (QWidget* widget : dialUpControls(*form))
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
}

TEST_F(SettingsFormTest, OkWritesItsKeysInOrderIntoAFreshFileAndCloses)
{
    auto form = makeForm();
    form->show();
    box(*form, "PlayASoundCheckBox")->click();
    box(*form, "DockTheApplicationCheckBox")->click();
    entries(*form)->setCurrentIndex(2);

    // Without this, a question that should not appear would hold the click in its own event loop
    // and the test would hang. The driver closes it, and Ran() then reports it.
    test::ModalDriver unexpectedQuestion([](QWidget* modal) { modal->close(); });
    button(*form, "OKButton")->click();

    EXPECT_FALSE(unexpectedQuestion.Ran()) << "asked although checking is off";
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Accepted);
    // Both order and spelling are checked. The odd spellings are the names the settings file uses,
    // so correcting them would leave values already stored under the old names unread.
    EXPECT_THAT(iniKeys(),
                ElementsAre("ReadMessageSummaryALoud", "PlayASound", "DisplayMessageSummary",
                            "DisableCheckingWhenDisconnected", "AutoDisconnectAfterChecking", "ConnectOverALAN",
                            "DockToTheTaskBarAfterStartsCkeckingMail", "DialUpConnectionToUse",
                            "DisplayDesktopNotification", "StartAtLogin"));
    EXPECT_EQ(iniValue("ReadMessageSummaryALoud"), "1");
    EXPECT_EQ(iniValue("PlayASound"), "1");
    EXPECT_EQ(iniValue("ConnectOverALAN"), "0");
    EXPECT_EQ(iniValue("DockToTheTaskBarAfterStartsCkeckingMail"), "1");
    EXPECT_EQ(iniValue("DialUpConnectionToUse"), "2");
}

TEST_F(SettingsFormTest, TheNotificationBoxDefaultsToWhetherAServerAnswersAtEachShowingAndOkWritesIt)
{
    // Declared before the form, which holds a function referring to it, so it outlives the form.
    // The form is built directly because makeForm does not pass this function.
    bool serverAnswers = false;
    TSettingsForm form(
        path(), dialUp, [] { return false; }, nullptr, [&serverAnswers] { return serverAnswers; });
    QCheckBox* notification = box(form, "DisplayDesktopNotificationCheckBox");
    EXPECT_FALSE(notification->isChecked()) << "no server, no key";
    EXPECT_FALSE(form.DisplayDesktopNotification());

    serverAnswers = true; // the desktop's server started after Korvel
    // There is still no key in the file, so showing the form asks again and the default turns from
    // off to on.
    form.show();
    EXPECT_TRUE(form.DisplayDesktopNotification());

    // The click turns the box off while a server answers, so the stored "0" differs from the
    // default and the next showing can tell the two apart.
    notification->click();
    button(form, "OKButton")->click();
    EXPECT_EQ(iniValue("DisplayDesktopNotification"), "0");
    form.show();
    EXPECT_FALSE(notification->isChecked()) << "the stored choice, though a server answers";
}

TEST_F(SettingsFormTest, StartAtLoginWritesAndRemovesTheAutostartEntryOnOk)
{
    // Each test program has a configuration folder of its own (tests/CMakeLists.txt).
    const QString entry = AutostartEntryPath();
    // The autostart folder is not part of the fixture's fresh folder, so an entry left there by
    // another test would change the box's default.
    QFile::remove(entry);
    auto form = makeForm();
    QCheckBox* startAtLogin = box(*form, "StartAtLoginCheckBox");
    EXPECT_FALSE(startAtLogin->isChecked()) << "no key and no entry";

    startAtLogin->setChecked(true);
    button(*form, "OKButton")->click();
    EXPECT_EQ(iniValue("StartAtLogin"), "1");
    ASSERT_TRUE(QFile::exists(entry));
    // Runs the desktop-file-validate tool on the entry. execute returns the exit code, or a
    // negative number if the tool cannot be started or crashes, so the test needs the tool
    // installed.
    EXPECT_EQ(QProcess::execute(QStringLiteral("desktop-file-validate"), {entry}), 0);

    // The form is never shown in this test, so the load is called directly. The box must come back
    // checked from what OK stored.
    form->LoadSettingsFromIniForSettingsForm();
    EXPECT_TRUE(startAtLogin->isChecked());
    startAtLogin->setChecked(false);
    button(*form, "OKButton")->click();
    EXPECT_EQ(iniValue("StartAtLogin"), "0");
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'|').toStdString();
}

TEST_F(SettingsFormTest, ASettingsFileWithoutTheKeyLeavesAnEntryTheUserHasAlone)
{
    const QString entry = AutostartEntryPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entry).absolutePath()));
    ASSERT_TRUE(ReplaceFileSafely(entry, "[Desktop Entry]\nType=Application\nName=Korvel\nExec=korvel\n"));
    auto form = makeForm();
    // With no StartAtLogin key, the box takes its state from whether the entry exists. If it
    // started unchecked, the OK below would ask for the user's own entry to be removed.
    EXPECT_TRUE(box(*form, "StartAtLoginCheckBox")->isChecked());
    button(*form, "OKButton")->click();
    EXPECT_TRUE(QFile::exists(entry));
    // Other tests in this program share the folder and expect to start without an entry.
    QFile::remove(entry);
}

class SettingsFormClosingTest : public SettingsFormTest, public ::testing::WithParamInterface<bool> { };

TEST_P(SettingsFormClosingTest, CancelOrTheCloseBoxWritesNothingAndTheNextShowingShowsTheFile)
{
    const bool byCloseBox = GetParam();
    writeRaw("[Settings]\nPlayASound=0\nDockToTheTaskBarAfterStartsCkeckingMail=0\n");
    const QByteArray before = readRaw();
    auto form = makeForm();
    form->show();
    // Both stored values are 0, so the clicks turn both boxes on; a write, or a state carried over
    // to the next showing, would be noticed.
    box(*form, "PlayASoundCheckBox")->click();
    box(*form, "DockTheApplicationCheckBox")->click();

    if (byCloseBox)
        form->close();
    else
        button(*form, "CancelButton")->click();

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(readRaw(), before);

    // The same form object is shown again. It must read the file anew and drop the two clicked
    // changes.
    form->show();
    EXPECT_FALSE(form->PlayASound());
    EXPECT_FALSE(form->DockTheApplication());
}

INSTANTIATE_TEST_SUITE_P(Ways, SettingsFormClosingTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CloseBox" : "CancelButton"; });

struct QuestionCase {
    const char* name;
    QMessageBox::StandardButton answer;
    // True when the answer lets OK finish: the file is written and the dialog closes. False means
    // that neither happens.
    bool written;
};

void PrintTo(const QuestionCase& c, std::ostream* out) { *out << c.name; }

class SettingsFormQuestionTest : public SettingsFormTest, public ::testing::WithParamInterface<QuestionCase> { };

TEST_P(SettingsFormQuestionTest, OkWhileCheckingAsksAndOnlyAnOkAnswerWritesAndCloses)
{
    checkingIsOn = true;
    auto form = makeForm();
    form->show();
    box(*form, "PlayASoundCheckBox")->click();

    QString caption, text;
    QMessageBox::StandardButtons offered;
    // Set up before the click, because the click does not return until the question is answered.
    // The texts and buttons are copied out here, since the question may be gone by the time of the
    // checks below.
    test::ModalDriver answer([&](QWidget* modal) {
        auto* question = qobject_cast<QMessageBox*>(modal);
        if (!question) {
            ADD_FAILURE() << "expected the question, got " << modal->objectName().toStdString();
            // Closing the unexpected window lets its event loop end, so the test fails with a
            // message instead of hanging.
            modal->close();
            return;
        }
        caption = question->windowTitle();
        text = question->text();
        offered = question->standardButtons();
        question->button(GetParam().answer)->click();
    });
    button(*form, "OKButton")->click();

    ASSERT_TRUE(answer.Ran());
    EXPECT_EQ(caption, "Korvel");
    EXPECT_EQ(text, "Changes won't take effect until the next check");
    EXPECT_EQ(offered, QMessageBox::Ok | QMessageBox::Cancel);
    // No file existed before, so its existence alone shows whether OK wrote.
    EXPECT_EQ(QFile::exists(path()), GetParam().written);
    EXPECT_EQ(form->isVisible(), !GetParam().written);
    // The clicked change stays in the form for both answers: saved after Ok, still open for
    // editing after Cancel.
    EXPECT_TRUE(form->PlayASound());
}

INSTANTIATE_TEST_SUITE_P(Answers, SettingsFormQuestionTest,
                         ::testing::Values(QuestionCase {"Ok", QMessageBox::Ok, true},
                                           QuestionCase {"Cancel", QMessageBox::Cancel, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFormTest, ARefusedWriteIsReportedAndTheDialogStaysOpen)
{
    // A folder where the file should be: no one, root included, can write it.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("KORVEL.INI")));
    auto form = makeForm();
    form->show();
    box(*form, "PlayASoundCheckBox")->click();

    button(*form, "OKButton")->click();

    // Exactly one message is allowed, and it must name the settings file.
    EXPECT_THAT(messages, ElementsAre(UnableToWriteText(path())));
    EXPECT_TRUE(messages.value(0).startsWith("Unable to write to "));
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->PlayASound());
}

TEST_F(SettingsFormTest, ARefusedAutostartEntryIsReportedAndTheDialogStaysOpen)
{
    // A file where the autostart folder belongs: the entry cannot be written.
    const QString entry = AutostartEntryPath();
    const QString entryFolder = QFileInfo(entry).absolutePath();
    // The path must be free before a plain file can take its place; the folder may exist from an
    // earlier test.
    QDir(entryFolder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(entryFolder).absolutePath()));
    QFile blocker(entryFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto form = makeForm();
    form->show();
    box(*form, "StartAtLoginCheckBox")->setChecked(true);

    button(*form, "OKButton")->click();
    // Removed before the checks, so that other tests can create the folder again. At this point
    // the path is a file, which is why QFile removes it.
    QFile::remove(entryFolder);

    // The message names the autostart entry, not the settings file, so the user learns which of
    // the two could not be written.
    EXPECT_THAT(messages, ElementsAre(UnableToWriteText(entry)));
    EXPECT_TRUE(form->isVisible());
}

struct KeyCase {
    const char* name;
    // The object name of the control that has the focus when the key is pressed.
    const char* focused;
    int key;
    // Closed by OK, which writes the file; otherwise closed without a change.
    bool accepted;
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class SettingsFormKeyTest : public SettingsFormTest, public ::testing::WithParamInterface<KeyCase> { };

TEST_P(SettingsFormKeyTest, EscapeClosesWithoutAChangeAndEnterPressesOkOrTheFocusedButton)
{
    writeRaw("[Settings]\nPlayASound=0\n");
    const QByteArray before = readRaw();
    auto form = makeForm();
    form->show();
    // The file says 0 and the click makes it 1, so an accepted and a rejected closing leave
    // different files.
    box(*form, "PlayASoundCheckBox")->click();
    QWidget* focused = control<QWidget>(*form, GetParam().focused);
    focused->setFocus();
    // PressKey sends the key to the form's focus widget, so with another control there the case
    // would test the wrong thing. focusWidget() is kept per window and does not need the window to
    // be active.
    ASSERT_EQ(form->focusWidget(), focused);

    test::PressKey(form.get(), GetParam().key);

    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), GetParam().accepted ? QDialog::Accepted : QDialog::Rejected);
    if (GetParam().accepted)
        EXPECT_EQ(iniValue("PlayASound"), "1");
    else
        EXPECT_EQ(readRaw(), before);
}

// Key_Return is the main Enter key and Key_Enter the one on the keypad; Qt reports them as
// different keys, so both are covered. Focus on OK must not turn Escape into an accept, and focus
// on Cancel must win over OK for Enter.
INSTANTIATE_TEST_SUITE_P(
    Keys, SettingsFormKeyTest,
    ::testing::Values(KeyCase {"EscapeOnACheckBox", "PlayASoundCheckBox", Qt::Key_Escape, false},
                      KeyCase {"EscapeOnOk", "OKButton", Qt::Key_Escape, false},
                      KeyCase {"EnterOnACheckBox", "PlayASoundCheckBox", Qt::Key_Return, true},
                      KeyCase {"KeypadEnterOnTheConnectionList", "DUNConnectionsComboBox", Qt::Key_Enter, true},
                      KeyCase {"EnterOnOk", "OKButton", Qt::Key_Return, true},
                      KeyCase {"EnterOnCancel", "CancelButton", Qt::Key_Return, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFormTest, LaterOpeningsShowTheTabThatWasInFront)
{
    auto form = makeForm();
    form->show();
    EXPECT_EQ(currentTab(*form), "ConnectionSettingsTabSheet");
    auto* pages = control<QTabWidget>(*form, "SettingsPageControl");
    pages->setCurrentIndex(0);
    // Cancel discards changed options, but the page in front is remembered by the form object and
    // survives it.
    button(*form, "CancelButton")->click();

    form->show();
    EXPECT_EQ(currentTab(*form), "GeneralTabSheet");
}

TEST_F(SettingsFormTest, ComingBackFromMinimizedKeepsTheChangesOfTheOpenDialog)
{
    auto form = makeForm();
    form->show();
    box(*form, "PlayASoundCheckBox")->click();

    // Restoring a window can bring show events, and showing normally reloads the file. There is no
    // file here, so a reload would turn the clicked box off again.
    form->showMinimized();
    form->showNormal();

    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->PlayASound());
}

// Until the dialog is first opened, the options come from the file: they
// must be what the dialog would show, whatever the file and the phone book.
struct StoredCase {
    const char* name;
    QByteArray settings;
    bool installed;
    bool listingWorks;
    QStringList phoneBook;
    bool serverAnswers;
};

class StoredOptionsTest : public SettingsFormTest, public ::testing::WithParamInterface<StoredCase> { };

TEST_P(StoredOptionsTest, AnswerAsTheDialogMadeFromTheSameFileWould)
{
    const StoredCase& c = GetParam();
    writeRaw(c.settings);
    dialUp.installed = c.installed;
    dialUp.listingWorks = c.listingWorks;
    dialUp.entries = c.phoneBook;
    const auto serverAnswers = [&c] { return c.serverAnswers; };
    // The phone book reaches this object through a function and the form through dialUp itself;
    // both draw on the same fake, so any difference comes from how they read the settings.
    const StoredSettingsOptions stored(
        path(), [this] { return ListDialUpEntries(dialUp); }, serverAnswers);
    // Never shown: the values compared are those loaded when the form was made.
    const TSettingsForm form(
        path(), dialUp, [] { return false; }, nullptr, serverAnswers);
    const TSettingsForm& shown = form;
    // These checks only demand that both sides agree. The right values themselves are fixed by the
    // tests above, so a new option needs a line here and a test of its own.
    EXPECT_EQ(stored.ReadMessageSummaryAloud(), shown.ReadMessageSummaryAloud());
    EXPECT_EQ(stored.PlayASound(), shown.PlayASound());
    EXPECT_EQ(stored.DisplayMessageSummary(), shown.DisplayMessageSummary());
    EXPECT_EQ(stored.DisplayDesktopNotification(), shown.DisplayDesktopNotification());
    EXPECT_EQ(stored.DockTheApplication(), shown.DockTheApplication());
    EXPECT_EQ(stored.ConnectUsingLAN(), shown.ConnectUsingLAN());
    EXPECT_EQ(stored.DisableCheckingWhenDisconnected(), shown.DisableCheckingWhenDisconnected());
    EXPECT_EQ(stored.AutomaticallyDisconnectAfterChecking(), shown.AutomaticallyDisconnectAfterChecking());
    EXPECT_EQ(stored.DialUpEntryIndex(), shown.DialUpEntryIndex());
    EXPECT_EQ(stored.DialUpEntryText(), shown.DialUpEntryText());
}

const QStringList kThreeEntries = {QStringLiteral("Home"), QStringLiteral("Office"), QStringLiteral("Travel")};
// The values are chosen against the defaults, such as 0 for the summary that is read by default
// and position 2 instead of 0, so a side that ignored a key would differ. ConnectOverALAN=0 goes
// against the default only where there is nothing to dial.
const QByteArray kEveryOption = "[Settings]\nReadMessageSummaryALoud=0\nPlayASound=1\nDisplayMessageSummary=0\n"
                                "DisableCheckingWhenDisconnected=1\nAutoDisconnectAfterChecking=1\nConnectOverALAN=0\n"
                                "DockToTheTaskBarAfterStartsCkeckingMail=1\nDialUpConnectionToUse=2\n"
                                "DisplayDesktopNotification=0\n";

// With EveryOption and only Home in the phone book, the stored position 2 lies past the end, so
// both sides must fall back alike. NotANumber checks that text where a number belongs is read the
// same way by both.
INSTANTIATE_TEST_SUITE_P(
    FilesAndPhoneBooks, StoredOptionsTest,
    ::testing::Values(StoredCase {"NoFileThreeEntries", {}, true, true, kThreeEntries, true},
                      StoredCase {"NoFileNoService", {}, false, true, {}, false},
                      StoredCase {"NoFileListingFails", {}, true, false, kThreeEntries, true},
                      StoredCase {"NoFileEmptyPhoneBook", {}, true, true, {}, false},
                      StoredCase {"EveryOptionThreeEntries", kEveryOption, true, true, kThreeEntries, true},
                      StoredCase {
                          "EveryOptionPositionPastTheList", kEveryOption, true, true, {QStringLiteral("Home")}, false},
                      StoredCase {"EveryOptionNoService", kEveryOption, false, true, {}, true},
                      StoredCase {"NotANumber", "[Settings]\nPlayASound=yes\nDialUpConnectionToUse=x\n", true, true,
                                  kThreeEntries, false}),
    [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvel
