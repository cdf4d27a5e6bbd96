// The "Text to Speech Mode Settings..." dialog and the engine's dialogs it
// leads to, driven through the real exports on the offscreen platform.

#include "speech/sayloom.h"
#include "tests/speech/SpeechDialogs.h"
#include "tests/speech/SpeechTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <espeak-ng/speak_lib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace korvel::test {
namespace {

// Drives the mode dialog and the dialogs behind it through the library's exported calls.
// SelectTTSEngineMode returns once its dialog has ended, so a test that opens it first hands
// WhenShown a function that acts on the dialog from within that call and must close it. The call
// gives 0 after Escape and 1 after the close box, and also 1 at once when the dialog is already
// open. The suite shares one capturing sound device, while the engine is started and ended around
// each test.
class ModeDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { device_ = new SoundDevice(SoundDevice::Capturing()); }
    static void TearDownTestSuite() { delete device_; }

    void SetUp() override
    {
        // The language has to be settled before the engine starts, as it decides the default
        // voice; this also clears what an earlier test set.
        UseLocale(nullptr, nullptr, "C.UTF-8");
        ASSERT_EQ(BeginOratelEngine(posts_.WriteHandle()), 1);
    }
    void TearDown() override { EndOratelEngine(); }

    // Sets the locale variables the library reads the user's language from;
    // null unsets one.
    static void UseLocale(const char* all, const char* messages, const char* lang)
    {
        const std::pair<const char*, const char*> variables[] = {
            {"LC_ALL", all}, {"LC_MESSAGES", messages}, {"LANG", lang}};
        for (const auto& [name, value] : variables) {
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }

    static SoundDevice* device_;
    // The fixture is built anew for each test, so posts are counted from zero.
    PostRecorder posts_;
};

SoundDevice* ModeDialog::device_ = nullptr;

// One way to end the dialog, and what the outer SelectTTSEngineMode call then returns.
struct EndingCase {
    const char* how;
    std::function<void(QWidget*)> end;
    int32_t result;
};

TEST_F(ModeDialog, OpensOnceWithoutBlockingOtherWindowsAndEndsAsClosed)
{
    const EndingCase cases[] = {
        {"Escape", PressEscape, 0},
        {"the close box", [](QWidget* dialog) { dialog->close(); }, 1},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.how);
        // Has to be set up before the call below, which does not come back while the dialog is
        // open.
        WhenShown(kModeDialog, [&](QWidget* dialog) {
            EXPECT_EQ(dialog->parentWidget(), nullptr);
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the program's windows stay usable";
            // A call made while the dialog is open returns at once; if it waited for the dialog,
            // the line that ends it would never be reached.
            EXPECT_EQ(SelectTTSEngineMode(), 1);
            EXPECT_EQ(ShownCount(kModeDialog), 1) << "no second dialog";
            c.end(dialog);
        });
        EXPECT_EQ(SelectTTSEngineMode(), c.result);
        EXPECT_EQ(ShownCount(kModeDialog), 0);
    }
}

TEST_F(ModeDialog, ShowsOnlyTheTwoEngineDialogButtons)
{
    WhenShown(kModeDialog, [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Text to Speech Mode Settings..."));
        for (const char* shown : {"GeneralDlg", "LexiconDlg"}) {
            auto* widget = dialog->findChild<QWidget*>(QLatin1String(shown));
            ASSERT_NE(widget, nullptr) << shown;
            // isHidden tells whether the widget itself was hidden, whatever the state of its
            // parents.
            EXPECT_FALSE(widget->isHidden()) << shown;
        }
        for (const char* hidden : {"VoiceLabel", "Voice", "PitchLabel", "Pitch", "SpeedLabel", "Speed", "Close", "Ok"}) {
            // The unused controls must still be found in the dialog: they are hidden, not left
            // out.
            auto* widget = dialog->findChild<QWidget*>(QLatin1String(hidden));
            ASSERT_NE(widget, nullptr) << hidden;
            EXPECT_TRUE(widget->isHidden()) << hidden;
        }
        EXPECT_EQ(dialog->findChild<QComboBox*>(QStringLiteral("Voice"))->count(), 0);
        PressEscape(dialog);
    });
    EXPECT_EQ(SelectTTSEngineMode(), 0);
}

TEST_F(ModeDialog, StaysOpenForASecondCallAfterAnEngineDialogWasUsed)
{
    WhenShown(kModeDialog, [&](QWidget* dialog) {
        // Set up before the click, since the about box has to be answered while it is open. The
        // call inside it is made with both dialogs up and still must not open a second mode
        // dialog.
        WhenShown(kAboutDialog, [&](QWidget* about) {
            EXPECT_EQ(SelectTTSEngineMode(), 1);
            PressEscape(about);
        });
        Click(dialog, "GeneralDlg");
        EXPECT_EQ(SelectTTSEngineMode(), 1);
        EXPECT_EQ(ShownCount(kModeDialog), 1);
        dialog->close();
    });
    // This is the outer call's answer, 1 because the dialog was ended by close and not by Escape.
    EXPECT_EQ(SelectTTSEngineMode(), 1);
}

TEST_F(ModeDialog, AboutBoxNamesTheVoiceChosenByIndexUntilTheNextStart)
{
    const espeak_VOICE** voices = espeak_ListVoices(nullptr); // the library started espeak-ng
    ASSERT_NE(voices, nullptr);
    // The list ends with a null pointer, so a voice at 5 proves that the entry at 4, used below,
    // exists.
    ASSERT_NE(voices[5], nullptr);
    const std::string defaultVoice = "English (Great Britain)";
    ASSERT_NE(voices[4]->name, defaultVoice) << "the voices below must come before the default one";

    EXPECT_EQ(VoiceInAboutBox(), defaultVoice);

    // The default voice comes first; the others keep espeak-ng's order.
    const TSpeechSettings fifth{5, 50, 175};
    ASSERT_EQ(SetDefaultTTSEngineSettings(&fifth), 0);
    EXPECT_EQ(VoiceInAboutBox(), voices[4]->name);

    // The voice found by index is not the one a start asks for.
    EXPECT_EQ(EndOratelEngine(), 1);
    // The locale is unchanged since SetUp, so a return to the default voice shows that the chosen
    // index did not outlive the engine.
    ASSERT_EQ(BeginOratelEngine(posts_.WriteHandle()), 1);
    EXPECT_EQ(VoiceInAboutBox(), defaultVoice);
}

// Values for the three locale variables, null for one that is unset, and the voice they must lead
// to.
struct LocaleCase {
    const char* all;
    const char* messages;
    const char* lang;
    const char* voice; // at index 0
};

TEST_F(ModeDialog, IndexZeroIsTheVoiceOfTheUsersLanguage)
{
    // LC_ALL wins over LC_MESSAGES, and that over LANG. A region without a voice of its own falls
    // back to its language, as de_AT does to German; no language or an unknown one gives British
    // English.
    const LocaleCase cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", "English (America)"},
        {nullptr, nullptr, "de_DE.UTF-8", "German"},
        {nullptr, nullptr, "pt_BR", "Portuguese (Brazil)"},
        {nullptr, "de_DE.UTF-8", "en_US.UTF-8", "German"},
        {"en_US.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8", "English (America)"},
        {nullptr, nullptr, "de_AT.UTF-8@euro", "German"},
        {nullptr, nullptr, "C", "English (Great Britain)"},
        {nullptr, nullptr, nullptr, "English (Great Britain)"},
        {nullptr, nullptr, "xx_YY.UTF-8", "English (Great Britain)"},
    };
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(std::string("LC_ALL=") + (c.all ? c.all : "") + " LC_MESSAGES="
                     + (c.messages ? c.messages : "") + " LANG=" + (c.lang ? c.lang : ""));
        UseLocale(c.all, c.messages, c.lang);
        const TSpeechSettings first{0, 50, 175};
        // The engine keeps running between cases, so choosing index 0 has to look the language up
        // again and not reuse what it found at the start.
        ASSERT_EQ(SetDefaultTTSEngineSettings(&first), 0);
        EXPECT_EQ(VoiceInAboutBox(), c.voice);
    }
}

TEST_F(ModeDialog, TheVoiceOfTheTextsLanguageTheCallerNamesComesFirst)
{
    // Korvel's case: English texts for a German user.
    UseLocale(nullptr, nullptr, "de_DE.UTF-8");
    const TSpeechSettings first{0, 50, 175};
    // An empty name counts as none and leaves the choice to the user's German, while the unknown
    // "xx" does not: it leads to British English.
    const struct {
        const char* textLanguage;
        const char* voice;
    } cases[] = {{"en", "English (Great Britain)"},
                 {"en_US.UTF-8", "English (America)"},
                 {"", "German"},
                 {"xx", "English (Great Britain)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.textLanguage);
        setenv(SAYLOOM_LANGUAGE_VARIABLE, c.textLanguage, 1);
        ASSERT_EQ(SetDefaultTTSEngineSettings(&first), 0);
        EXPECT_EQ(VoiceInAboutBox(), c.voice);
    }
    // Neither SetUp nor TearDown clears this variable, so a value left here would decide the voice
    // in later tests.
    unsetenv(SAYLOOM_LANGUAGE_VARIABLE);
}

TEST_F(ModeDialog, LexiconShowsAWordsPhonemesAndSpeaksIt)
{
    WhenShown(kModeDialog, [&](QWidget* dialog) {
        WhenShown(kLexiconDialog, [&](QWidget* lexicon) {
            auto* word = lexicon->findChild<QLineEdit*>(QStringLiteral("word"));
            ASSERT_NE(word, nullptr);
            word->setText(QStringLiteral("hello"));
            // The phonemes follow from setting the text, with no button pressed.
            EXPECT_TRUE(LabelText(lexicon, "phonemes").contains(QLatin1Char('l')));

            // Marks where the recording stands before the click, so that the loudness is measured
            // on this word's sound alone.
            const size_t from = device_->CapturedCount();
            Click(lexicon, "speak");
            // The post is awaited first because speech goes on after the click returns; measured
            // at once, the recording might still hold nothing.
            EXPECT_TRUE(posts_.WaitForPosts(1));
            EXPECT_GT(Loudness(device_->Captured(from)), 1000);
            PressEscape(lexicon);
        });
        Click(dialog, "LexiconDlg");
        // Reached after the lexicon has been closed, so this Escape ends the mode dialog and gives
        // the 0 below.
        PressEscape(dialog);
    });
    EXPECT_EQ(SelectTTSEngineMode(), 0);
}

} // namespace
} // namespace korvel::test
