// Korvel speaking, as a user with a sound card meets it: the program says
// the welcome at start; a check against a real Dovecot that finds two new
// messages plays the chime to its end and then reads the new messages; the
// speech library's end-of-speech message clears Speaking; the summary asked
// for from the menu is spoken and "S&top Speaking" or a tray click silences
// it. Its English texts are read by an English voice whatever the user's
// locale. The sound card here is ALSA's default device recording to a file.

#include "app/AccountRound.h"
#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "app/MainForm.h"
#include "notify/QtTrayShell.h"
#include "notify/WaveSound.h"
#include "settings/Account.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"
#include "tests/notify/MessageGridCells.h"
#include "tests/speech/SpeechDialogs.h"
#include "tests/speech/SpeechTestSupport.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "MainFormFixture.h"
#include "notify/BaloonForm.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace korvel::test {
namespace {

// Loud enough to be speech, far above the device's silence (0).
constexpr int kSpeechLoudness = 1000;
// Two seconds of sound at the speech rate: more than any pause inside speech.
constexpr size_t kSpeechSamples = 2 * 22050;

QByteArray Message(int n)
{
    return MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("alice@example.org"),
                          QStringLiteral("Subject %1").arg(n), QStringLiteral("<%1@example.org>").arg(n),
                          QStringLiteral("Body"));
}

std::vector<int16_t> Samples(const QByteArray& bytes)
{
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
    return samples;
}

class MainFormSpeaking : public MainFormFixture {
protected:
    static void SetUpTestSuite() { device_.emplace(SoundDevice::Capturing()); }
    static void TearDownTestSuite() { device_.reset(); }

    void SetUp() override
    {
        MainFormFixture::SetUp();
        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
        IniFile ini(folder_.FilePath(QStringLiteral("KORVEL.INI")));
        ASSERT_TRUE(WriteAccountSettings(
            ini, TAccount {QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret")}).Succeeded());
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, QStringLiteral("ConnectOverALAN"), true));
        ASSERT_TRUE(ini.WriteBool(kSettingsSection, QStringLiteral("PlayASound"), true));
        // The program's own chime, beside the program.
        const QString chime = qEnvironmentVariable("KORVEL_BIN_DIR") + QStringLiteral("/CHIMES.WAV");
        ASSERT_TRUE(QFile::copy(chime, folder_.FilePath(QStringLiteral("CHIMES.WAV"))));
    }

    static inline std::optional<SoundDevice> device_;
    DovecotServer dovecot_;
};

TEST_F(MainFormSpeaking, WelcomeThenNewMailChimesAndSpeaksThenTheMenuSpeaksAndStops)
{
    const auto chime = ReadWaveFile(folder_.FilePath(QStringLiteral("CHIMES.WAV")));
    ASSERT_TRUE(chime);
    const std::vector<int16_t> chimeSamples = Samples(chime->samples);
    dovecot_.AddMessage(QStringLiteral("alice"), Message(1));
    dovecot_.AddMessage(QStringLiteral("alice"), Message(2));

    auto form = Start();
    ASSERT_TRUE(form->SpeechAvailable);
    EXPECT_TRUE(form->Speaking) << "the welcome was handed over";
    ASSERT_TRUE(WaitUntil([&] { return !form->Speaking; })) << "no end of speech came through the port";
    const size_t afterWelcome = device_->CapturedCount();
    EXPECT_GT(Loudness(device_->Captured()), kSpeechLoudness) << "the welcome was not heard";

    form->StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return !form->Scheduler().Checking() && form->Round().View().NewMessageCount == 2; }));
    ASSERT_TRUE(WaitUntil([&] { return !form->Speaking; }));
    ASSERT_TRUE(
        WaitUntil([&] { return device_->CapturedCount() >= afterWelcome + chimeSamples.size() + kSpeechSamples; }));

    // The chime first, whole, then the speech.
    const std::vector<int16_t> check = device_->Captured(afterWelcome);
    const auto chimeAt = std::search(check.begin(), check.end(), chimeSamples.begin(), chimeSamples.end());
    ASSERT_NE(chimeAt, check.end()) << "the chime was not played whole";
    EXPECT_EQ(Loudness(std::vector<int16_t>(check.begin(), chimeAt)), 0) << "sound before the chime";
    EXPECT_GT(Loudness(std::vector<int16_t>(chimeAt + chimeSamples.size(), check.end())), kSpeechLoudness)
        << "no speech after the chime";

    // After a completed check the summary asked for is spoken, and stopping
    // it while checking runs clears Speaking through the port; the menu
    // offers all of it.
    for (const char* name : {"ChangeSpeakModeMenuItem", "SpeakMessageSummaryMenuItem", "StopSpeakingMenuItem"})
        EXPECT_TRUE(form->Shell().MenuAction(QString::fromLatin1(name))->isEnabled()) << name;
    form->SpeakMessageSummaryMenuItemClick();
    EXPECT_TRUE(form->Speaking);
    form->StopSpeakingMenuItemClick();
    ASSERT_TRUE(WaitUntil([&] { return !form->Speaking; }));

    form->StopCheckingButtonClick();
    // With checking stopped the summary is still spoken, and the tray
    // click's way of stopping (not the menu's) still silences it.
    form->SpeakMessageSummaryMenuItemClick();
    EXPECT_TRUE(form->Speaking);
    form->StopSpeaking();
    ASSERT_TRUE(WaitUntil([&] { return !form->Speaking; }));

    const int pitch = form->SpeechSettings.Pitch;
    const int speed = form->SpeechSettings.Speed;
    EXPECT_GT(speed, 0);
    form->close();
    const QByteArray ini = folder_.ReadFile(QStringLiteral("KORVEL.INI"));
    EXPECT_TRUE(ini.contains("CurrentSelectedEngine=0"));
    EXPECT_TRUE(ini.contains("Pitch=" + QByteArray::number(pitch)));
    EXPECT_TRUE(ini.contains("Spped=" + QByteArray::number(speed)));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}

TEST_F(MainFormSpeaking, ReadsItsEnglishTextsWithAnEnglishVoiceUnlessAVoiceIsStored)
{
    // A German desktop; the library itself would pick a German voice.
    setenv("LANG", "de_DE.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv(SAYLOOM_LANGUAGE_VARIABLE);
    {
        auto form = Start();
        ASSERT_TRUE(form->SpeechAvailable);
        EXPECT_EQ(form->SpeechSettings.EngineIndex, 0);
        EXPECT_EQ(VoiceInAboutBox(), "English (Great Britain)");
        form->close();
    }

    // A voice stored by its place in the list is kept, and stored again.
    IniFile ini(folder_.FilePath(QStringLiteral("KORVEL.INI")));
    ASSERT_TRUE(ini.WriteInteger(kSettingsSection, keys::CurrentSelectedEngine, 2));
    auto form = Start();
    EXPECT_EQ(form->SpeechSettings.EngineIndex, 2);
    const std::string stored = VoiceInAboutBox();
    EXPECT_NE(stored, "English (Great Britain)");
    EXPECT_FALSE(stored.empty());
    form->close();
    EXPECT_TRUE(folder_.ReadFile(QStringLiteral("KORVEL.INI")).contains("CurrentSelectedEngine=2"));
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}

// A German sender and subject as mail carries them, in encoded words; the
// same words written as UTF-8 straight into the header; and the same
// encoded words in a charset nobody knows, which stay as received.
QByteArray GermanMessage(int n, const QString& name, const QString& subject)
{
    return MakeRawMessage(name + QStringLiteral(" <juergen@example.de>"), QStringLiteral("alice@example.org"), subject,
                          QStringLiteral("<de%1@example.org>").arg(n), QStringLiteral("Body"));
}

TEST_F(MainFormSpeaking, AnEncodedGermanSenderAndSubjectAreShownAndSpokenAsWords)
{
    IniFile ini(folder_.FilePath(QStringLiteral("KORVEL.INI")));
    ASSERT_TRUE(ini.WriteBool(kSettingsSection, QStringLiteral("PlayASound"), false)); // speech alone
    const QString alice = QStringLiteral("alice");
    auto form = Start();
    ASSERT_TRUE(form->SpeechAvailable);
    ASSERT_TRUE(WaitUntil([&] { return !form->Speaking; }));

    // The new-mail alert of one check that finds the one message added: the
    // samples the device recorded for it (the run is closed, so recorded
    // whole, before the end of speech arrives). The Messages window's first
    // row is read before Stop Checking hides the window.
    QStringList firstRow;
    const auto spokenSamples = [&](const QByteArray& message) {
        dovecot_.AddMessage(alice, message);
        const size_t before = device_->CapturedCount();
        form->ConnectionMessageMemo->clear();
        form->StartCheckingButtonClick();
        EXPECT_TRUE(WaitUntil([&] {
            return !form->Scheduler().Checking()
                && form->ConnectionMessageMemo->toPlainText().contains(QStringLiteral("Will retry after "));
        }));
        EXPECT_EQ(form->Round().View().NewMessageCount, 1);
        EXPECT_TRUE(WaitUntil([&] { return !form->Speaking; }));
        const QTableView& grid = *form->BaloonForm().MessageGrid;
        EXPECT_TRUE(form->MessagesWindowVisible());
        firstRow = QStringList {GridCell(grid, 0, 0), GridCell(grid, 0, 1)};
        form->StopCheckingButtonClick();
        return device_->CapturedCount() - before;
    };

    const size_t encoded = spokenSamples(GermanMessage(1, QStringLiteral("=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?="),
                                                       QStringLiteral("=?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=")));
    EXPECT_EQ(firstRow, (QStringList {QStringLiteral("Jürgen Müller"), QStringLiteral("Grüße aus Köln")}));

    const size_t words
        = spokenSamples(GermanMessage(2, QStringLiteral("Jürgen Müller"), QStringLiteral("Grüße aus Köln")));
    const size_t asReceived = spokenSamples(GermanMessage(3, QStringLiteral("=?x-unknown?Q?J=C3=BCrgen_M=C3=BCller?="),
                                                          QStringLiteral("=?x-unknown?Q?Gr=FC=DFe_aus_K=F6ln?=")));
    ASSERT_GT(words, kSpeechSamples / 4) << "the words were not heard";
    // The same sentence is the same speech; read out character by character
    // the encoded form takes far longer.
    EXPECT_NEAR(double(encoded), double(words), words * 0.05);
    EXPECT_GT(asReceived, 2 * words);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace korvel::test
