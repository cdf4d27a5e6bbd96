// The main window on a real X server with a window manager (openbox), driven
// by xdotool as a user's hand would: a drag that ends with the button however
// short the click, the window's place from one start to the next, F1 and the
// help window beside the window that asked, and the account dialog's "?".

#include "app/MainForm.h"
#include "config/HelpViewer.h"
#include "config/SplashScreenForm.h"
#include "config/UserInformationForm.h"
#include "config/UserListForm.h"
#include "config/WindowPlacement.h"
#include "settings/Account.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/app/MainFormFixture.h"
#include "tests/config/ModalDriver.h"
#include "tests/support/NamedChild.h"
#include "tests/support/OpenboxDesktop.h"
#include "tests/support/WaitUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>

namespace korvel::test {
namespace {

// One run of xdotool with these commands, each a list of words.
void Xdotool(const QStringList& commands)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), commands), 0) << commands.join(u' ').toStdString();
}

QStringList MoveTo(const QPoint& at)
{
    return {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())};
}

const QStringList kPress {QStringLiteral("mousedown"), QStringLiteral("1")};
const QStringList kRelease {QStringLiteral("mouseup"), QStringLiteral("1")};

// Counts the left button's releases that reach any window of Korvel.
class ReleaseCounter : public QObject {
public:
    ReleaseCounter() { qApp->installEventFilter(this); }
    ~ReleaseCounter() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched->isWidgetType() && event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            ++count;
        return false;
    }
};

class MainWindowDesktop : public MainFormFixture {
protected:
    static void SetUpTestSuite() { desktop_.emplace(); }
    static void TearDownTestSuite() { desktop_.reset(); }

    // Started and shown as the program body does, with an account set so
    // that the account dialog stays away; the window is on the screen and
    // has the keyboard.
    std::unique_ptr<TMainForm> StartAndShow()
    {
        auto form = Start();
        form->Round().AccountAt(0)
            = TAccount {QStringLiteral("mail.example.org"), QStringLiteral("alice"), QStringLiteral("secret")};
        SpeechWarningAnswerer warning(*form);
        ModalAnswerer answerer([](QWidget* modal) {
            if (auto* splash = qobject_cast<TSplashScreenForm*>(modal))
                NamedChild<QPushButton>(*splash, QStringLiteral("OkayButton"))->click();
        });
        form->FormShow();
        EXPECT_TRUE(WaitUntil([&] { return form->windowHandle() && form->windowHandle()->isExposed(); }));
        form->activateWindow();
        EXPECT_TRUE(WaitUntil([&] { return form->isActiveWindow(); }));
        return form;
    }

    static inline std::optional<OpenboxDesktop> desktop_;
};

TEST_F(MainWindowDesktop, AShortClickOnTheBackgroundMovesNothingAndADragEndsWithTheButton)
{
    auto form = StartAndShow();
    QCheckBox* status = form->DisplayConnectionStatusCheckBox;
    const QPoint start = form->pos();
    const QPoint grab = start + QPoint(20, 20); // the background, clear of every control
    const QPoint statusBox = status->geometry().center();

    // Clicking the status box where it must be is the user's next click;
    // it lands on the box only if the window stayed where it should.
    const auto clickStatusBoxOfAWindowAt = [&](const QPoint& topLeft) {
        const bool before = status->isChecked();
        Xdotool(MoveTo(topLeft + statusBox) + QStringList {QStringLiteral("click"), QStringLiteral("1")});
        return WaitUntil([&] { return status->isChecked() != before; });
    };

    // The X server takes a pointer warp before a faked release queued ahead
    // of it, so the pointer goes on only once the release has come.
    ReleaseCounter releases;
    const auto pointerGoesOnAfterTheRelease = [&](int seen, const QPoint& to) {
        EXPECT_TRUE(WaitUntil([&] { return releases.count > seen; })) << "the release never reached Korvel";
        Xdotool(MoveTo(to));
    };

    // A tap: press and release at once, then the pointer goes on.
    int seen = releases.count;
    Xdotool(MoveTo(grab) + kPress + kRelease);
    pointerGoesOnAfterTheRelease(seen, grab + QPoint(150, 100));
    EXPECT_TRUE(clickStatusBoxOfAWindowAt(start)) << "the window followed the pointer after the tap";
    EXPECT_EQ(form->pos(), start);

    // A drag moves the window by the pointer's way while the button is held,
    // and not after it.
    seen = releases.count;
    Xdotool(MoveTo(grab) + kPress + MoveTo(grab + QPoint(10, 10)) + MoveTo(grab + QPoint(40, 30)) + kRelease);
    EXPECT_TRUE(WaitUntil([&] { return form->pos() == start + QPoint(40, 30); }));
    pointerGoesOnAfterTheRelease(seen, grab + QPoint(200, 150));
    EXPECT_TRUE(clickStatusBoxOfAWindowAt(start + QPoint(40, 30))) << "the window followed the pointer after the drag";
    EXPECT_EQ(form->pos(), start + QPoint(40, 30));
    form->close();
}

TEST_F(MainWindowDesktop, OpensWhereTheUserLeftItWhileThatPlaceIsOnAScreen)
{
    {
        auto form = StartAndShow();
        EXPECT_TRUE(ShowsOnAScreen(form->frameGeometry(), ScreenAreas()));
        form->move(60, 70);
        form->close();
    }
    {
        auto form = StartAndShow();
        EXPECT_EQ(form->pos(), QPoint(60, 70));
        form->close();
    }
    // A place no screen shows any more, or one that is not a number.
    for (const char* left : {"5000", "-600", "sixty"}) {
        IniFile ini(folder_.FilePath(QStringLiteral("KORVEL.INI")));
        ASSERT_TRUE(ini.WriteString(kSettingsSection, keys::MainWindowLeft, QString::fromLatin1(left)));
        auto form = StartAndShow();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(form->frameGeometry())) << left;
        form->close();
    }
}

TEST_F(MainWindowDesktop, F1OpensTheHelpWhicheverControlHasTheFocusBesideTheWindowClearOfTheEdges)
{
    auto form = StartAndShow();
    QWidget* targets[] = {form->CheckMailTimeComboBox, form->ConnectionMessageMemo, form->StartCheckingButton,
                          form->DisplayConnectionStatusCheckBox};
    for (QWidget* target : targets) {
        const char* name = target->metaObject()->className();
        if (form->HelpViewer())
            form->HelpViewer()->close();
        form->activateWindow();
        ASSERT_TRUE(WaitUntil([&] { return form->isActiveWindow(); })) << name;
        target->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(WaitUntil([&] { return target->hasFocus(); })) << name;
        Xdotool({QStringLiteral("key"), QStringLiteral("F1")});
        EXPECT_TRUE(WaitUntil([&] { return form->HelpViewer() && form->HelpViewer()->isVisible(); })) << name;
    }

    // Beside the main window, level with it, kept off the screen's edges.
    THelpViewer* viewer = form->HelpViewer();
    ASSERT_NE(viewer, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect inside = area.adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin);
    EXPECT_TRUE(WaitUntil([&] {
        const QRect frame = viewer->frameGeometry();
        return inside.contains(frame) && frame.top() == form->frameGeometry().top();
    })) << viewer->frameGeometry().x() << "," << viewer->frameGeometry().y();
    form->close();
}

TEST_F(MainWindowDesktop, TheAccountDialogHasItsQuestionMarkHoweverItWasOpened)
{
    auto form = StartAndShow();
    bool shown = false;
    bool helped = false;
    const auto look = [&](QWidget* modal) {
        auto* dialog = qobject_cast<TUserInformationForm*>(modal);
        shown = dialog && dialog->HelpBtn()->isVisible();
        if (dialog)
            dialog->HelpBtn()->click();
        helped = form->HelpViewer() && form->HelpViewer()->isVisible();
        if (form->HelpViewer())
            form->HelpViewer()->close();
        static_cast<QDialog*>(modal)->reject();
    };

    {
        ModalDriver driver(look);
        form->ChangeMailInformationButtonClick();
        ASSERT_TRUE(driver.Ran());
        EXPECT_TRUE(shown) << "from the main window's button";
        EXPECT_TRUE(helped);
    }
    // From the list of accounts: the first account, and one added there.
    for (QPushButton* TUserListForm::*button : {&TUserListForm::EditButton, &TUserListForm::AddButton}) {
        const char* name = button == &TUserListForm::EditButton ? "Edit" : "Add";
        shown = helped = false;
        ModalAnswerer answerer([&](QWidget* modal) {
            if (auto* list = qobject_cast<TUserListForm*>(modal)) {
                // From the list's own event loop: the answerer's tick has
                // ended before the next window is shown.
                list->AccountList->setCurrentRow(0);
                QPushButton* next = shown ? list->CloseButton : list->*button;
                QTimer::singleShot(0, next, &QPushButton::click);
                return;
            }
            if (qobject_cast<TUserInformationForm*>(modal)) {
                look(modal);
                return;
            }
            // The name of the account being added.
            static_cast<QDialog*>(modal)->accept();
        });
        form->UserListForm().Refresh();
        form->UserListForm().exec();
        EXPECT_TRUE(shown) << name;
        EXPECT_TRUE(helped) << name;
    }
    form->close();
}

} // namespace
} // namespace korvel::test
