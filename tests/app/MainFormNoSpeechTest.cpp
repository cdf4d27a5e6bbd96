// The main window where no speech engine can start (no sound device): the
// speech warning shows once per run after start, its check box decides the
// next start, and the speech commands do nothing.

#include "app/MainForm.h"
#include "notify/QtTrayShell.h"
#include "config/SettingsForm.h"
#include "config/SplashScreenForm.h"
#include "notify/WarningForm.h"
#include "settings/Account.h"
#include "MainFormFixture.h"
#include "tests/config/ModalDriver.h"
#include "tests/speech/SpeechTestSupport.h"
#include "tests/support/NamedChild.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace korvel::test {
namespace {

// Runs the main window with the sound device replaced by none, set up once before the first test
// and released after the last. Each test makes its window while that device is in place, so speech
// is unavailable from the start. StartAndShow() goes through the first display with an account
// present and answers the splash screen, while tests that need the account dialog or no display at
// all use Start() directly. Closing the window writes KORVEL.INI, which the tests then read back;
// several runs inside one test share the folder and so see each other's settings.
class MainFormNoSpeech : public MainFormFixture {
protected:
    static void SetUpTestSuite() { device_.emplace(SoundDevice::None()); }
    static void TearDownTestSuite() { device_.reset(); }

    // Started and shown as the program body does, with an account set so
    // that the account dialog stays away.
    std::unique_ptr<TMainForm> StartAndShow()
    {
        // The account must be set before FormShow(), because the answerer below clicks only the
        // splash screen away and would leave an account dialog open. The answerer in turn has to
        // exist before FormShow(), which runs the splash as a modal window.
        auto form = Start();
        form->Round().AccountAt(0) = TAccount {QStringLiteral("mail.example.org"), QStringLiteral("alice"), QStringLiteral("secret")};
        ModalAnswerer answerer([](QWidget* modal) {
            if (auto* splash = qobject_cast<TSplashScreenForm*>(modal))
                test::NamedChild<QPushButton>(*splash, QStringLiteral("OkayButton"))->click();
        });
        form->FormShow();
        return form;
    }

    // Reads the file anew at each call, so a check made before close() sees what the previous run
    // stored.
    QByteArray Ini() const { return folder_.ReadFile(QStringLiteral("KORVEL.INI")); }

    // An optional, so that the device is made when the suite starts and taken down when it ends,
    // not at program start and exit.
    static inline std::optional<SoundDevice> device_;
};

TEST_F(MainFormNoSpeech, TheWarningShowsOnceAndOkOrTheCloseBoxKeepItAwayForTheRun)
{
    // Each way of dismissing gets a window of its own. Neither ticks the check box, so the warning
    // comes up again in the second run.
    const std::function<void(TWarningForm&)> dismissals[] = {
        [](TWarningForm& warning) { warning.OkButton->click(); },
        [](TWarningForm& warning) { warning.close(); },
    };
    for (const auto& dismiss : dismissals) {
        auto form = StartAndShow();
        EXPECT_FALSE(form->SpeechAvailable);
        TWarningForm& warning = *form->WarningForm();
        ASSERT_TRUE(warning.isVisible());
        EXPECT_FALSE(warning.isModal());
        dismiss(warning);
        form->ShowSpeechWarning();
        EXPECT_FALSE(warning.isVisible()) << "shown twice in one run";
        form->close();
    }
    EXPECT_TRUE(Ini().contains("DoNotShowWarningAgain=0"));
}

TEST_F(MainFormNoSpeech, AtFirstStartTheWarningAndTheAccountDialogComeOneAfterTheOtherCentred)
{
    auto form = Start();
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    const auto centred = [&](const QWidget* window) {
        // Adds the horizontal and vertical distance and allows 10 pixels for rounding and frames:
        // 6 and 4 passes, 6 and 5 does not.
        return (window->frameGeometry().center() - screenCentre).manhattanLength() <= 10;
    };
    bool splashCentred = false;
    bool warningAnswerable = false;
    bool warningCentred = false;
    bool warningGoneBeforeTheAccount = false;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* splash = qobject_cast<TSplashScreenForm*>(modal)) {
            splashCentred = centred(splash);
            test::NamedChild<QPushButton>(*splash, QStringLiteral("OkayButton"))->click();
            return;
        }
        // Any modal window other than the splash is taken for the account dialog. The flag starts
        // false, so the test also fails if that dialog never comes.
        warningGoneBeforeTheAccount = !form->WarningForm()->isVisible();
        static_cast<QDialog*>(modal)->reject();
    });
    // The user answers the warning while nothing modal stands in the way.
    QTimer warningHand;
    // Looks every 5 milliseconds from within the event loops that FormShow() runs. It must be
    // started before that call, which waits for the warning to be answered.
    warningHand.setInterval(5);
    QObject::connect(&warningHand, &QTimer::timeout, [&] {
        TWarningForm* warning = form->WarningForm();
        if (!warning->isVisible())
            return;
        // Both facts are recorded before the click, which hides the warning, and the timer then
        // stops so that they are not overwritten.
        warningAnswerable = QApplication::activeModalWidget() == nullptr;
        warningCentred = centred(warning);
        warning->OkButton->click();
        warningHand.stop();
    });
    warningHand.start();
    form->FormShow();

    EXPECT_TRUE(splashCentred);
    EXPECT_TRUE(warningAnswerable) << "a modal window blocked the warning";
    EXPECT_TRUE(warningCentred);
    EXPECT_TRUE(warningGoneBeforeTheAccount);
    EXPECT_TRUE(form->isVisible());
    form->close();
}

TEST_F(MainFormNoSpeech, TheCommandsThatOnlySpeakAreGreyedAndSayWhy)
{
    auto form = Start();
    ASSERT_FALSE(form->SpeechAvailable);
    const QString why = QString::fromLatin1(TWarningForm::kSpeechUnavailableTip);
    for (const char* name : {"ChangeSpeakModeMenuItem", "SpeakMessageSummaryMenuItem", "StopSpeakingMenuItem"}) {
        const QAction* action = form->Shell().MenuAction(QString::fromLatin1(name));
        EXPECT_FALSE(action->isEnabled()) << name;
        EXPECT_EQ(action->toolTip(), why) << name;
    }
    // A Qt menu keeps its actions' tool tips hidden unless told otherwise, so without this the
    // reason would never be seen.
    EXPECT_TRUE(form->RightClickMenu()->toolTipsVisible());
    for (const char* name : {"ShowConfigDialog", "HelpMenuItem", "ExitMenuItem"})
        EXPECT_TRUE(form->Shell().MenuAction(QString::fromLatin1(name))->isEnabled()) << name;
    const auto* readAloud
        = test::NamedChild<QCheckBox>(form->SettingsForm(), QStringLiteral("ReadMessageSummaryAloudCheckBox"));
    EXPECT_FALSE(readAloud->isEnabled());
    EXPECT_EQ(readAloud->toolTip(), why);
    form->close();
}

TEST_F(MainFormNoSpeech, TheCheckBoxAtExitDecidesWhetherTheWarningComesAtTheNextStart)
{
    // The first run finds no stored choice and shows the warning, then stores 1. The second
    // therefore starts without it and stores 0, so the third shows it again.
    for (const bool ticked : {true, false, false}) {
        auto form = StartAndShow();
        // The choice stored at the last exit.
        EXPECT_EQ(form->WarningForm()->isVisible(), !Ini().contains("DoNotShowWarningAgain=1"));
        // In the second run the warning is hidden, yet its box can still be changed and click()
        // still works on its button.
        form->WarningForm()->DoNotShowWarningAgainCheckBox->setChecked(ticked);
        form->WarningForm()->OkButton->click();
        form->close();
        EXPECT_TRUE(Ini().contains(ticked ? "DoNotShowWarningAgain=1" : "DoNotShowWarningAgain=0"));
    }
}

TEST_F(MainFormNoSpeech, WithoutAnEngineNothingIsSpokenOrStoppedAndTheVoiceStoredIsZero)
{
    auto form = StartAndShow();
    EXPECT_FALSE(form->Speaking) << "no welcome without an engine";
    form->SetMainFormsControlsStatus(false); // checking look: the commands' first guard passes
    // Set by hand so that any command that did act would be noticed by the flag turning false.
    form->Speaking = true;
    // An end of speech while speech is unavailable changes nothing.
    form->SpeechDoneMessage();
    EXPECT_TRUE(form->Speaking);
    form->StopSpeakingMenuItemClick();
    form->ChangeSpeakModeMenuItemClick(); // no dialog: it would block here
    form->SpeakMessageSummaryMenuItemClick();
    EXPECT_TRUE(form->Speaking);
    EXPECT_FALSE(form->ShowSummaryWindow);
    form->SetMainFormsControlsStatus(true);
    form->close();
    EXPECT_TRUE(Ini().contains("CurrentSelectedEngine=0"));
    EXPECT_TRUE(Ini().contains("Pitch=0"));
    EXPECT_TRUE(Ini().contains("Spped=0"));
}

} // namespace
} // namespace korvel::test
