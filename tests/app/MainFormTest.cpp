// The main window with its dialogs, as a user meets them: the account and
// the options survive a restart, the settings file holds its keys in the
// writers' order, the status switch sets the window's height, and the web
// link button opens the maker's home page.

#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "app/MainForm.h"
#include "base/MessageBox.h"
#include "settings/Account.h"
#include "config/SettingsForm.h"
#include "config/UserInformationForm.h"
#include "tests/config/UserInformationFormControls.h"
#include "dialup/DialUp.h"
#include "MainFormFixture.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/config/ModalDriver.h"
#include "tests/net/LoopbackPeer.h"
#include "tests/support/UrlCatcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

namespace korvel {
namespace {

// Drives the real main window and judges it by its widgets, by the files it leaves in folder_ and
// by the message texts gathered in messages_. The form takes its options from KORVEL.INI during
// Start() and writes them back on close() or SaveState(), so a test that needs stored options puts
// the file in place before Start(). Tests that need a second start or a parameter build on the
// same Start() and folder_.
class MainFormTest : public test::MainFormFixture {
protected:
    // Gives the keys in file order, duplicates included. Lines without an equals sign, such as
    // section headers, are skipped, and the text is cut at the first equals sign, so one inside a
    // value does no harm.
    QStringList IniKeys() const
    {
        QStringList keys;
        for (const QString& line : QString::fromUtf8(folder_.ReadFile(QStringLiteral("KORVEL.INI"))).split(QLatin1Char('\n')))
            if (line.contains(QLatin1Char('=')))
                keys << line.section(QLatin1Char('='), 0, 0);
        return keys;
    }

};

TEST_F(MainFormTest, AnAccountAndOptionsSetInTheDialogsAreBackAfterARestart)
{
    {
        // The inner scope destroys the first form before the second one starts, so whatever the
        // second shows can only have come through the files.
        auto form = Start();
        EXPECT_EQ(form->height(), TMainForm::kHeightWithStatus) << "no settings file: the status pane shows";
        TUserInformationForm& account = form->UserInformationForm();
        test::POPHostBox(account)->setText(QStringLiteral("pop.example.org"));
        test::UserNameBox(account)->setText(QStringLiteral("alice"));
        test::PasswordBox(account)->setText(QStringLiteral("secret"));
        account.OkButtonClick();
        EXPECT_EQ(form->UserNameBox->text(), QStringLiteral("alice"));

        TSettingsForm& settings = form->SettingsForm();
        // Without a phone book a first start connects over a LAN; the choice away from it must last.
        EXPECT_TRUE(settings.ConnectUsingLAN());
        settings.findChild<QRadioButton*>(QStringLiteral("ConnectUsingDUNRadioButton"))->click();
        settings.OKButtonClick();
        form->close();
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
    // The comparison is exact in spelling, order and number: a key that a writer adds, renames or
    // moves fails here.
    EXPECT_EQ(IniKeys(),
              (QStringList { "POPHost", "POPUser", "POPPassword", "POPSecurity", "POPPort", "ReadMessageSummaryALoud",
                             "PlayASound",
                             "DisplayMessageSummary", "DisableCheckingWhenDisconnected", "AutoDisconnectAfterChecking",
                             "ConnectOverALAN", "DockToTheTaskBarAfterStartsCkeckingMail", "DialUpConnectionToUse",
                             "DisplayDesktopNotification", "StartAtLogin", "DoNotShowWarningAgain", "DisplayConnectionStatus", "CurrentSelectedEngine", "Pitch",
                             "Spped", "MailCheckTimerInterVal" }));
    EXPECT_FALSE(folder_.ReadFile(QStringLiteral("KORVEL.INI")).contains("secret")) << "the password is stored scrambled";

    auto again = Start();
    // The scrambling has to be reversible: the password was absent from the file as plain text,
    // yet the account must hold it again as typed.
    EXPECT_EQ(again->UserNameBox->text(), QStringLiteral("alice"));
    EXPECT_EQ(again->Round().AccountAt(0).MailServer, QStringLiteral("pop.example.org"));
    EXPECT_EQ(again->Round().AccountAt(0).MailPassword, QStringLiteral("secret"));
    EXPECT_FALSE(again->SettingsForm().ConnectUsingLAN()) << "the check cycle reads the dialog's live choice";
}

// The checks read the saved options: a change the user takes back in the
// settings dialog neither reaches a check nor the file.
struct TakenBack {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores, as GoogleTest demands.
    const char* name;
    // Called while the dialog is open with an unsaved change; it has to close the dialog without
    // accepting that change.
    std::function<void(QDialog&)> close;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TakenBack. Without it a failure would print the parameter as raw bytes.
void PrintTo(const TakenBack& c, std::ostream* out) { *out << c.name; }

class SettingsTakenBackTest : public MainFormTest, public ::testing::WithParamInterface<TakenBack> { };

TEST_P(SettingsTakenBackTest, AChangeTheUserTakesBackChangesNeitherTheChecksNorTheFile)
{
    // Comes first because its port goes into the stored account, and it must still be listening
    // when the check starts at the end.
    test::LoopbackListener server;
    {
        IniFile settings(folder_.FilePath(QStringLiteral("KORVEL.INI")));
        TAccount account {QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret")};
        // The listener is only asked to accept a connection, so the account uses no encryption and
        // the listener's own port.
        account.MailSecurity = TPopSecurity::None;
        account.MailPort = server.Port();
        ASSERT_TRUE(WriteAccountSettings(settings, account).Succeeded());
        ASSERT_TRUE(settings.WriteString(kSettingsSection, keys::ConnectOverALAN, QStringLiteral("1")));
    }
    // Taken before Start(), so the later comparison also shows that starting the program leaves
    // the file untouched.
    const QByteArray before = folder_.ReadFile(QStringLiteral("KORVEL.INI"));
    auto form = Start();

    // Has to exist before SettingsButtonClick, since it acts on the dialog while that call is
    // still running. It first picks dial-up, the opposite of the stored LAN choice, so that there
    // is a change to take back.
    test::ModalDriver user([](QWidget* dialog) {
        dialog->findChild<QRadioButton*>(QStringLiteral("ConnectUsingDUNRadioButton"))->click();
        auto& settings = *static_cast<QDialog*>(dialog);
        GetParam().close(settings);
        // If the way under test fails to close the dialog, this records the failure and ends the
        // dialog itself, so the test fails instead of hanging.
        if (settings.isVisible()) {
            ADD_FAILURE() << "the dialog stayed open";
            settings.done(QDialog::Rejected);
        }
    });
    form->SettingsButtonClick();
    // Without this the test could pass although no dialog ever appeared and nothing was changed.
    ASSERT_TRUE(user.Ran());
    EXPECT_FALSE(form->SettingsForm().isVisible());
    EXPECT_EQ(folder_.ReadFile(QStringLiteral("KORVEL.INI")), before);

    // An unchanged file is not enough, because the radio button could still stand on dial-up. Only
    // a connection reaching the listener shows that the check used the saved choice.
    form->StartCheckingButtonClick();
    const test::Descriptor connection = server.Accept();
    EXPECT_GE(connection.Get(), 0) << "the check went over the LAN";
    EXPECT_FALSE(messages_.contains(QStringLiteral("There is no Dial Up Networking")))
        << messages_.join(u'|').toStdString();
    form->close();
    // Looks at the one key, not the whole file, because closing writes the other settings too.
    EXPECT_EQ(IniFile(folder_.FilePath(QStringLiteral("KORVEL.INI"))).ReadString(kSettingsSection, keys::ConnectOverALAN, {}),
              QStringLiteral("1"))
        << "the exit writes the saved choice";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SettingsTakenBackTest,
    ::testing::Values(TakenBack {"Escape", [](QDialog& dialog) { test::PressKey(&dialog, Qt::Key_Escape); }},
                      TakenBack {"CancelButton",
                                 [](QDialog& dialog) {
                                     dialog.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
                                 }},
                      TakenBack {"CloseBox", [](QDialog& dialog) { dialog.close(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainFormTest, TheStatusSwitchSetsTheWindowsHeightAndIsStoredAtExit)
{
    // The interval is stored as a row number, here in hexadecimal notation: $3 is row 3, shown as
    // "5 Minutes", which gives a timer interval of 5 * 60 * 1000 = 300000 ms. The exit writes it
    // back as plain 3.
    folder_.WriteFile(QStringLiteral("KORVEL.INI"),
                      "[Settings]\nDisplayConnectionStatus=0\nMailCheckTimerInterVal=$3\nDoNotShowWarningAgain=1\n");
    auto form = Start();
    EXPECT_EQ(form->height(), TMainForm::kHeightWithoutStatus);
    EXPECT_EQ(form->CheckMailTimeComboBox->currentText(), QStringLiteral("5 Minutes"));
    EXPECT_EQ(form->Scheduler().MailCheckTimer().interval(), 300000);

    form->DisplayConnectionStatusCheckBox->click();
    EXPECT_EQ(form->height(), TMainForm::kHeightWithStatus);
    form->close();
    const QByteArray stored = folder_.ReadFile(QStringLiteral("KORVEL.INI"));
    EXPECT_TRUE(stored.contains("DisplayConnectionStatus=1")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("MailCheckTimerInterVal=3")) << stored.toStdString();
    EXPECT_TRUE(stored.contains("DoNotShowWarningAgain=1")) << "a stored choice survives the exit";
}

TEST_F(MainFormTest, ARefusedSettingsWriteAtExitIsShownAndTheCloseStillFinishes)
{
    // A directory of that name makes the write fail even for root, whom file permissions would not
    // stop.
    ASSERT_TRUE(QDir(folder_.Path()).mkdir(QStringLiteral("KORVEL.INI"))); // a folder where the file belongs
    auto form = Start();
    form->close();
    // Comparing the whole list means the user sees exactly one message, however many settings
    // could not be written.
    EXPECT_EQ(messages_, QStringList { QStringLiteral("Unable to write to ") + folder_.FilePath(QStringLiteral("KORVEL.INI")) });
    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("KORVEL.LOG")).contains("Bye Bye from KORVEL"));
    EXPECT_TRUE(QFile::exists(folder_.FilePath(QStringLiteral("OLDMESSAGES.ID"))));
}

TEST_F(MainFormTest, SavingStateForTheSessionManagerWritesWhatClosingWritesAndGoesOnRunning)
{
    folder_.WriteFile(QStringLiteral("KORVEL.INI"), "[Settings]\nDisplayConnectionStatus=0\n");
    auto form = Start();
    // Put straight into the first account's cycle, so no mail server is needed to have something
    // to save.
    form->Round().CycleAt(0).Mail().SeenIds << QStringLiteral("20261215150457.key@korvel.test");
    form->DisplayConnectionStatusCheckBox->click();
    form->SaveState();

    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("OLDMESSAGES.ID")).contains("20261215150457.key@korvel.test"));
    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("KORVEL.INI")).contains("DisplayConnectionStatus=1"));
    EXPECT_FALSE(folder_.ReadFile(QStringLiteral("KORVEL.LOG")).contains("Bye Bye from KORVEL"))
        << "the logout may still be cancelled: the program goes on";
    // The farewell was missing from the log after SaveState, so finding it now shows that saving
    // did not use up the normal exit.
    form->close();
    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("KORVEL.LOG")).contains("Bye Bye from KORVEL"));
}

TEST_F(MainFormTest, TheWebLinkButtonOpensTheMakersHomePage)
{
    // Must be in place before the click, so that the address is caught here and no real browser
    // opens.
    test::UrlCatcher browser;
    auto form = Start();
    form->VelmoraWebLinkButton->click();

    // Stops the test when nothing was opened, because first() on an empty list is not allowed.
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl& opened = browser.opened.first();
    EXPECT_EQ(opened.host(), QUrl(QStringLiteral(KORVEL_MAKER_ADDRESS)).host());
    EXPECT_EQ(opened.path(), QStringLiteral("/"));
}

} // namespace
} // namespace korvel

