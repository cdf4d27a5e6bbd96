// The main window's first showing and its start-up commands: the start-up
// screen, the speech warning and the account dialog come before the main
// window, a request to end during any of them ends the program, and help
// and about open from the buttons, F1 and the tray menu's items.

#include "app/MainForm.h"
#include "config/AboutBox.h"
#include "config/HelpViewer.h"
#include "config/SplashScreenForm.h"
#include "config/UserInformationForm.h"
#include "MainFormFixture.h"

#include "tests/config/HelpPage.h"
#include "tests/config/ModalDriver.h"
#include "tests/support/NamedChild.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace korvel {
namespace {

// Notes every top-level window as it is shown, and whether the main window
// was on the screen at that moment.
class WindowRecorder : public QObject {
public:
    explicit WindowRecorder(const QWidget*& mainWindow) : mainWindow_(mainWindow) { qApp->installEventFilter(this); }
    ~WindowRecorder() override { qApp->removeEventFilter(this); }

    QStringList shown;
    bool mainWindowWasVisibleBeforeItsTurn = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && widget && widget->isWindow()) {
            if (widget == mainWindow_) {
                shown << QStringLiteral("TMainForm");
                return false;
            }
            shown << QString::fromLatin1(widget->metaObject()->className()).remove(QStringLiteral("korvel::"));
            if (mainWindow_ && mainWindow_->isVisible())
                mainWindowWasVisibleBeforeItsTurn = true;
        }
        return false;
    }

private:
    const QWidget*& mainWindow_;
};

void pressOkayOrClose(QWidget* modal)
{
    if (auto* splash = qobject_cast<TSplashScreenForm*>(modal))
        test::NamedChild<QPushButton>(*splash, QStringLiteral("OkayButton"))->click();
    else
        modal->close();
}

class FirstShowTest : public test::MainFormFixture {
protected:
    const QWidget* mainWindow_ = nullptr;
};

struct FirstShowCase {
    const char* name;
    QByteArray settings;
    QStringList windows; // as they appear
};

class FirstShowOrder : public FirstShowTest, public ::testing::WithParamInterface<FirstShowCase> {};

TEST_P(FirstShowOrder, TheStartUpWindowsComeBeforeTheMainWindow)
{
    folder_.WriteFile(QStringLiteral("KORVEL.INI"), GetParam().settings);
    auto form = Start();
    mainWindow_ = form.get();
    WindowRecorder recorder(mainWindow_);
    test::ModalAnswerer answerer(pressOkayOrClose);
    test::SpeechWarningAnswerer warningAnswerer(*form);
    form->FormShow();

    // A speech warning, where there is one, shows between the start-up
    // screen and the account dialog; the rest keep this order.
    QStringList shown = recorder.shown;
    shown.removeAll(QStringLiteral("TWarningForm"));
    EXPECT_EQ(shown, GetParam().windows);
    EXPECT_FALSE(recorder.mainWindowWasVisibleBeforeItsTurn);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->StartCheckingButton->isVisibleTo(form.get())) << "the idle look";
    EXPECT_TRUE(form->StopCheckingButton->isHidden());
    form->close();
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, FirstShowOrder,
    ::testing::Values(
        FirstShowCase { "NoAccount", "", { "TSplashScreenForm", "TUserInformationForm", "TMainForm" } },
        FirstShowCase { "AccountSet", "[Settings]\nPOPHost=pop.example.org\nPOPUser=alice\nPOPPassword=\n",
                        { "TSplashScreenForm", "TMainForm" } }),
    [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    const char* endDuring; // the class of the window open when the request comes
};

class EndingDuringStartUp : public FirstShowTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndingDuringStartUp, ARequestToEndClosesTheProgramWithoutShowingTheMainWindow)
{
    auto form = Start();
    mainWindow_ = form.get();
    WindowRecorder recorder(mainWindow_);
    TMainForm* window = form.get();
    test::SpeechWarningAnswerer warningAnswerer(*form);
    test::ModalAnswerer answerer([&](QWidget* modal) {
        // As the program body does for SIGTERM or the session ending.
        if (QString::fromLatin1(modal->metaObject()->className()).endsWith(QLatin1String(GetParam().endDuring)))
            window->close();
        else
            pressOkayOrClose(modal);
    });
    // As the program body runs it: from inside the event loop.
    QTimer::singleShot(0, window, [window] { window->FormShow(); });
    QApplication::exec();

    EXPECT_FALSE(recorder.shown.contains(QStringLiteral("TMainForm")));
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("KORVEL.LOG")).contains("Bye Bye from KORVEL"));
    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("KORVEL.INI")).contains("MailCheckTimerInterVal=0"));
}

INSTANTIATE_TEST_SUITE_P(Windows, EndingDuringStartUp,
                         ::testing::Values(EndCase { "StartUpScreen", "TSplashScreenForm" },
                                           EndCase { "AccountDialog", "TUserInformationForm" }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirstShowTest, HelpLooksInTheProgramsFolderExceptFromTheTrayMenu)
{
    test::TempFolder workingFolder;
    ASSERT_TRUE(folder_.WriteFile(QStringLiteral("KORVEL.HLP"), "<p>beside the program</p>"));
    ASSERT_TRUE(workingFolder.WriteFile(QStringLiteral("KORVEL.HLP"), "<p>in the working folder</p>"));
    auto form = Start();
    ASSERT_TRUE(QDir::setCurrent(workingFolder.Path()));

    const auto releaseF1On = [](QWidget* target) {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::ShiftModifier);
        QApplication::sendEvent(target, &release);
    };
    const std::pair<const char*, std::function<void()>> commands[] = {
        { "help button", [&] { form->HelpButton->click(); } },
        { "F1 on the interval box", [&] { releaseF1On(form->CheckMailTimeComboBox); } },
        { "F1 on the status pane", [&] { releaseF1On(form->ConnectionMessageMemo); } },
        { "account dialog's ?", [&] { form->UserInformationForm().HelpBtnClick(); } },
        { "tray menu's Help", [&] { form->HelpMenuItemClick(); } },
    };
    for (const auto& [name, command] : commands) {
        if (form->HelpViewer())
            form->HelpViewer()->close();
        command();
        ASSERT_TRUE(form->HelpViewer()) << name;
        EXPECT_TRUE(form->HelpViewer()->isVisible()) << name;
        const bool fromTray = QString::fromLatin1(name).startsWith(QLatin1String("tray"));
        EXPECT_EQ(test::HelpText(*form->HelpViewer()),
                  fromTray ? QStringLiteral("in the working folder") : QStringLiteral("beside the program"))
            << name;
    }

    // Without a help file in the working folder the tray's Help finds the one beside the program.
    ASSERT_TRUE(QFile::remove(workingFolder.FilePath(QStringLiteral("KORVEL.HLP"))));
    form->HelpMenuItemClick();
    EXPECT_EQ(test::HelpText(*form->HelpViewer()), QStringLiteral("beside the program"));

    // Escape closes the viewer.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(test::HelpPage(*form->HelpViewer()), &escape);
    EXPECT_FALSE(form->HelpViewer()->isVisible());
}

TEST_F(FirstShowTest, AboutOpensFromTheButtonAndTheTrayMenu)
{
    auto form = Start();
    for (const auto& open : { std::function<void()>([&] { form->AboutButton->click(); }),
                              std::function<void()>([&] { form->AboutMenuItemClick(); }) }) {
        QString version;
        test::ModalDriver answer([&](QWidget* modal) {
            auto* box = qobject_cast<TAboutBox*>(modal);
            ASSERT_TRUE(box);
            version = test::NamedChild<QLabel>(*box, QStringLiteral("Version"))->text();
            test::NamedChild<QPushButton>(*box, QStringLiteral("OKButton"))->click();
        });
        open();
        EXPECT_TRUE(answer.Ran());
        // This test program carries no version strings; the built program's are tested with the reader.
        EXPECT_EQ(version, QStringLiteral("Version No Version Information Found"));
    }
}

} // namespace
} // namespace korvel
