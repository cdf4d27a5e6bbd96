// The tray icon for real on an X server whose notification area is an
// XEmbed tray (trayer), with the mouse driven by xdotool as a user's hand
// would: docking, double click, single click, right click and Exit.

#include "app/CheckCycle.h"
#include "app/MainForm.h"
#include "notify/QtTrayShell.h"
#include "notify/TrayIcon.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/app/MainFormFixture.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

void Mouse(const QStringList& move, const QStringList& action)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), QStringList { QStringLiteral("mousemove") } + move + action), 0);
}

void MouseAt(const QPoint& at, const QStringList& action)
{
    Mouse({ QString::number(at.x()), QString::number(at.y()) }, action);
}

class TrayXEmbed : public MainFormFixture {
protected:
    static void SetUpTestSuite()
    {
        // xdotool's two presses of a double click reach the X server as two
        // requests; on a busy machine they can be more than the desktop's
        // usual 400 ms apart. A generous interval keeps them one double click.
        QApplication::setDoubleClickInterval(1500);
        tray_ = new QProcess;
        tray_->start(QStringLiteral("trayer"), { QStringLiteral("--edge"), QStringLiteral("bottom"),
                                                 QStringLiteral("--align"), QStringLiteral("center") });
        WaitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); });
    }
    static void TearDownTestSuite()
    {
        tray_->kill();
        tray_->waitForFinished();
        delete tray_;
    }

    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "trayer did not take the tray";
        const QDir shipped(qEnvironmentVariable("KORVEL_BIN_DIR"));
        for (const QString& name : shipped.entryList({ QStringLiteral("*.png") }))
            ASSERT_TRUE(QFile::copy(shipped.filePath(name), folder_.FilePath(name)));
        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
        IniFile ini(folder_.FilePath(QStringLiteral("KORVEL.INI")));
        ASSERT_TRUE(WriteAccountSettings(
            ini, TAccount { QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret") }));
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, keys::ConnectOverALAN, true));
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, keys::DockToTheTaskBarAfterStartsCkeckingMail, true));
        form_ = Start();
        form_->show();
    }

    // The icon's own window, once the tray has taken it in. Qt does not
    // know where the tray put it, so the mouse is moved relative to it.
    QStringList OnIcon()
    {
        QString window;
        EXPECT_TRUE(WaitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->isVisible())
                    window = QString::number(widget->winId());
            }
            return !window.isEmpty();
        }));
        return { QStringLiteral("--window"), window, QStringLiteral("8"), QStringLiteral("8") };
    }

    static QProcess* tray_;
    DovecotServer dovecot_;
    std::unique_ptr<TMainForm> form_;
};

QProcess* TrayXEmbed::tray_ = nullptr;

TEST_F(TrayXEmbed, DockedWindowComesBackWithADoubleClickAndAClickAsksForTheSummary)
{
    form_->StartCheckingButtonClick();
    ASSERT_TRUE(form_->Tray().TrayIconShown());
    EXPECT_TRUE(WaitUntil([this] { return form_->isHidden(); }));
    const QStringList icon = OnIcon();

    int summaries = 0;
    QObject::connect(&form_->Tray(), &TrayIcon::SummaryRequested, [&summaries] { ++summaries; });
    Mouse(icon, { QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"),
                  QStringLiteral("60"), QStringLiteral("1") });
    EXPECT_TRUE(WaitUntil([this] { return form_->isVisible(); }));
    ProcessEventsFor(2 * QApplication::doubleClickInterval());
    EXPECT_EQ(summaries, 0) << "a double click asks for no summary";

    Mouse(icon, { QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(WaitUntil([&summaries] { return summaries == 1; }));
}

TEST_F(TrayXEmbed, RightClickOpensTheMenuAtTheCursorAndExitEndsTheProgram)
{
    form_->StartCheckingButtonClick();
    const QStringList icon = OnIcon();
    ASSERT_TRUE(WaitUntil([this] { return form_->isHidden(); }));

    Mouse(icon, { QStringLiteral("click"), QStringLiteral("3") });
    QMenu* menu = form_->RightClickMenu();
    ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); })) << "the menu opens while the window is hidden";
    const QPoint cursor = QCursor::pos();
    EXPECT_LE((menu->geometry().center() - cursor).manhattanLength(), menu->width() + menu->height())
        << "by the cursor";

    QAction* exit = form_->Shell().MenuAction(QStringLiteral("ExitMenuItem"));
    MouseAt(menu->mapToGlobal(menu->actionGeometry(exit).center()), { QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(WaitUntil([this] {
        return folder_.ReadFile(QStringLiteral("KORVEL.LOG")).contains("Bye Bye from KORVEL");
    })) << "Exit ran the close sequence";
    EXPECT_FALSE(form_->Tray().TrayIconShown());
    EXPECT_FALSE(form_->isVisible()) << "closing does not bring the docked window back";
}

} // namespace
} // namespace korvel::test
