// The tray icon's side of the main window on a desktop with no notification
// area (the offscreen platform): the window never hides with no way back,
// and the popup menu's items run what the program has for them.

#include "app/MainForm.h"
#include "notify/QtTrayShell.h"
#include "notify/TrayIcon.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/app/MainFormFixture.h"
#include "tests/config/ModalDriver.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

using TrayMainForm = MainFormFixture;

TEST_F(TrayMainForm, WithNoNotificationAreaDockingLeavesTheWindowShown)
{
    IniFile ini(folder_.FilePath(QStringLiteral("KORVEL.INI")));
    ASSERT_TRUE(ini.WriteBool(kSettingsSection, keys::DockToTheTaskBarAfterStartsCkeckingMail, true));
    ASSERT_TRUE(ini.WriteBool(kSettingsSection, keys::ConnectOverALAN, false));
    auto form = Start();
    form->show();
    form->StartCheckingButtonClick(); // dial-up without a service: the check is skipped with a message
    EXPECT_FALSE(form->Tray().TrayIconShown()) << "the shell refused the add";
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
    EXPECT_FALSE(form->Shell().MenuAction(QStringLiteral("ShowKorvelMenuItem"))->isVisible());

    // The status pane says why, once per run.
    form->ShowTrayIcon();
    EXPECT_EQ(form->ConnectionMessageMemo->toPlainText().count(QString::fromLatin1(TrayIcon::kNoTrayText)), 1)
        << form->ConnectionMessageMemo->toPlainText().toStdString();
}

TEST_F(TrayMainForm, DoubleClickBringsAMinimizedWindowBack)
{
    auto form = Start();
    form->show();
    form->showMinimized();
    form->Tray().TrayNotify(TrayMouse::LeftButtonDoubleClick);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isMinimized());
}

TEST_F(TrayMainForm, MenuItemsInOrderAndWhatTheyRun)
{
    auto form = Start();
    form->show();
    QStringList captions;
    for (const QAction* action : form->RightClickMenu()->actions()) {
        if (action->isVisible())
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    EXPECT_EQ(captions,
              (QStringList { QStringLiteral("&Configuration"), QStringLiteral("Change &SpeakMode"),
                             QStringLiteral("Speak Message Summary"), QStringLiteral("S&top Speaking"),
                             QStringLiteral("-"), QStringLiteral("&Help"), QStringLiteral("&About"),
                             QStringLiteral("-"), QStringLiteral("E&xit") }));

    ModalDriver closeSettings([](QWidget* modal) { modal->close(); });
    form->Shell().MenuAction(QStringLiteral("ShowConfigDialog"))->trigger();
    EXPECT_TRUE(closeSettings.Ran()) << "Configuration shows the settings dialog";

    form->Shell().MenuAction(QStringLiteral("ExitMenuItem"))->trigger();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("KORVEL.LOG")).contains("Bye Bye from KORVEL"))
        << "Exit runs the close sequence";
}

} // namespace
} // namespace korvel::test
