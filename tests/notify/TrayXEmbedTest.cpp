// The tray icon for real on an X server whose notification area is an
// XEmbed tray (trayer), with the mouse driven by xdotool as a user's hand
// would: docking, double click, single click, right click and Exit, and a
// picture and tip that agree after every check and every deletion.

#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "app/MainForm.h"
#include "notify/BaloonForm.h"
#include "notify/QtTrayShell.h"
#include "notify/TrayIcon.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/app/MainFormFixture.h"
#include "tests/config/ModalDriver.h"
#include "tests/notify/MessageGridCells.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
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
            ini, TAccount { QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret") }).Succeeded());
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, keys::ConnectOverALAN, true));
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, keys::DockToTheTaskBarAfterStartsCkeckingMail, true));
        form_ = Start();
        form_->show();
    }

    // The icon's own window, once the tray has taken it in.
    QWidget* Icon()
    {
        QWidget* icon = nullptr;
        EXPECT_TRUE(WaitUntil([&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qstrcmp(widget->metaObject()->className(), "QSystemTrayIconSys") == 0 && widget->isVisible())
                    icon = widget;
            }
            return icon != nullptr;
        }));
        return icon;
    }

    // Puts the pointer on the icon and waits until the icon has seen it come
    // in. Qt does not know where the tray put the icon, and the tray moves it
    // while it docks and re-centres its row when an icon comes or goes, so
    // the pointer is moved again, relative to the icon's window, until the
    // icon holds it; only then does a click land there. An icon that holds
    // the pointer also shows that no grab is left from an earlier click.
    void PointAt(QWidget* icon)
    {
        ASSERT_NE(icon, nullptr);
        const QStringList onIcon { QStringLiteral("--window"), QString::number(icon->winId()), QStringLiteral("8"),
                                   QStringLiteral("8") };
        ASSERT_TRUE(WaitUntil([&] {
            Mouse(onIcon, {});
            ProcessEventsFor(50);
            return icon->underMouse();
        })) << "the pointer never reached the tray icon";
    }

    // Clicks where the pointer is, with xdotool's click arguments.
    static void Click(const QStringList& arguments)
    {
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), QStringList { QStringLiteral("click") } + arguments), 0);
    }

    // The icon shows this picture and this tip.
    bool TrayShows(TrayPicture picture, const QString& tip)
    {
        const QImage expected = QtTrayShell::LoadPicture(folder_.Path(), picture).pixmap(32).toImage();
        QSystemTrayIcon& icon = form_->Shell().Icon();
        return icon.toolTip() == tip && icon.icon().pixmap(32).toImage() == expected;
    }

    // Stop, then Start: a fresh check, its outcome told to the tray.
    void CheckAgain()
    {
        form_->StopCheckingButtonClick();
        form_->StartCheckingButtonClick();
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
    QWidget* icon = Icon();

    int summaries = 0;
    QObject::connect(&form_->Tray(), &TrayIcon::SummaryRequested, [&summaries] { ++summaries; });
    PointAt(icon);
    Click({ QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("60"),
            QStringLiteral("1") });
    EXPECT_TRUE(WaitUntil([this] { return form_->isVisible(); }));
    ProcessEventsFor(2 * QApplication::doubleClickInterval());
    EXPECT_EQ(summaries, 0) << "a double click asks for no summary";

    PointAt(icon);
    Click({ QStringLiteral("1") });
    EXPECT_TRUE(WaitUntil([&summaries] { return summaries == 1; }));
}

TEST_F(TrayXEmbed, RightClickOpensTheMenuAtTheCursorAndExitEndsTheProgram)
{
    form_->StartCheckingButtonClick();
    QWidget* icon = Icon();
    ASSERT_TRUE(WaitUntil([this] { return form_->isHidden(); }));

    PointAt(icon);
    Click({ QStringLiteral("3") });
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

TEST_F(TrayXEmbed, PictureAndTipAgreeAfterEveryCheckAndDeletion)
{
    const QString alice = QStringLiteral("alice");
    const auto message = [](int n) {
        return MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("alice@example.org"),
                              QStringLiteral("Subject %1").arg(n), QStringLiteral("<%1@example.org>").arg(n),
                              QStringLiteral("Body"));
    };
    const QString none = QStringLiteral("You have no new messages in your mail box.");
    const QString one = QStringLiteral("You have 1 new message");
    dovecot_.AddMessage(alice, message(1));
    form_->StartCheckingButtonClick();
    EXPECT_TRUE(WaitUntil([&] { return TrayShows(TrayPicture::TRAYICON, one); }));

    // The same mail again: nothing new, and the picture says so too.
    CheckAgain();
    EXPECT_TRUE(WaitUntil([&] { return !form_->Scheduler().Checking() && TrayShows(TrayPicture::TRAYICONNOMSG, none); }))
        << form_->Shell().Icon().toolTip().toStdString();

    // The only new message, deleted in the Messages window, is no longer told.
    dovecot_.AddMessage(alice, message(2));
    CheckAgain();
    ASSERT_TRUE(WaitUntil([&] { return TrayShows(TrayPicture::TRAYICON, one); }));
    TBaloonForm& messages = form_->BaloonForm();
    ASSERT_TRUE(WaitUntil([&] { return messages.isVisible(); }));
    int found = -1;
    for (int row = 0; row < GridRows(*messages.MessageGrid); ++row) {
        for (int column = 0; column < GridColumns(*messages.MessageGrid); ++column) {
            if (GridCell(*messages.MessageGrid, row, column) == QStringLiteral("Subject 2"))
                found = row;
        }
    }
    ASSERT_GE(found, 0);
    ChooseRow(*messages.MessageGrid, found);
    ModalDriver confirm([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click(); });
    messages.MessageDeleteButtonClick();
    ASSERT_TRUE(confirm.Ran());
    EXPECT_TRUE(TrayShows(TrayPicture::TRAYICONNOMSG, none)) << form_->Shell().Icon().toolTip().toStdString();
}

} // namespace
} // namespace korvel::test
