// Sayloom speaking through the real espeak-ng onto a sound device that
// records to a file at a sound card's pace: the sound, the order of texts,
// stopping, and the WM_SPEECHDONE posts that tell the program about them.

#include "speech/sayloom.h"
#include "tests/speech/SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>

namespace korvel::test {
namespace {

constexpr int kSampleRate = 22050;
constexpr const char* kWelcome = "Welcome to Korvel.";
constexpr const char* kSentence =
    "Korvel watches your mailbox and reads the sender and the subject of every new message aloud.";
constexpr const char* kShort = "Yes.";
// Below this a sample is silence: espeak-ng's pauses are exact zeros.
constexpr int kQuiet = 100;

// Half a minute and more of speech.
std::string VeryLongText()
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += std::string(kSentence) + ' ';
    return text;
}

// Loudness in 20 ms windows: the shape of an utterance, which stays the same
// from one synthesis to the next while the samples themselves vary a little.
std::vector<double> Envelope(const std::vector<int16_t>& samples, size_t from, size_t to)
{
    constexpr size_t kWindow = kSampleRate / 50;
    std::vector<double> envelope;
    for (size_t start = from; start + kWindow <= to; start += kWindow) {
        double energy = 0;
        for (size_t i = start; i < start + kWindow; ++i)
            energy += double(samples[i]) * samples[i];
        envelope.push_back(std::sqrt(energy / kWindow));
    }
    return envelope;
}

double Correlation(const std::vector<double>& x, const std::vector<double>& y)
{
    const size_t n = std::min(x.size(), y.size());
    if (n < 2)
        return 0;
    const double mx = std::accumulate(x.begin(), x.begin() + n, 0.0) / n;
    const double my = std::accumulate(y.begin(), y.begin() + n, 0.0) / n;
    double sxy = 0, sxx = 0, syy = 0;
    for (size_t i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    return sxx > 0 && syy > 0 ? sxy / std::sqrt(sxx * syy) : 0;
}

// Where the sound starts in samples, from sample 'from' on.
size_t FirstSound(const std::vector<int16_t>& samples, size_t from)
{
    while (from < samples.size() && std::abs(static_cast<int>(samples[from])) < kQuiet)
        ++from;
    return from;
}

// How well 'both' reads as 'first' followed by 'second'; the pause between
// two texts is left out.
double FitOfOrder(const std::vector<int16_t>& both, const std::vector<int16_t>& first,
                  const std::vector<int16_t>& second)
{
    const size_t split = std::min(first.size(), both.size());
    return Correlation(Envelope(both, 0, split), Envelope(first, 0, first.size()))
           + Correlation(Envelope(both, FirstSound(both, split), both.size()),
                         Envelope(second, FirstSound(second, 0), second.size()));
}

// Root mean square of the samples: how loud they are on the whole.
double Energy(const std::vector<int16_t>& samples)
{
    double sum = 0;
    for (int16_t sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size());
}

// The longest stretch of silence between the first and the last sound, in
// samples: the longest pause inside an utterance.
size_t LongestPause(const std::vector<int16_t>& samples)
{
    size_t longest = 0;
    size_t quietSince = 0;
    bool heard = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(static_cast<int>(samples[i])) < kQuiet)
            continue;
        if (heard)
            longest = std::max(longest, i - quietSince);
        heard = true;
        quietSince = i + 1;
    }
    return longest;
}

class Speaking : public ::testing::Test {
protected:
    static void SetUpTestSuite() { device_ = new SoundDevice(SoundDevice::Capturing()); }
    static void TearDownTestSuite() { delete device_; }

    void SetUp() override { ASSERT_EQ(BeginOratelEngine(posts_.WriteHandle()), 1); }
    void TearDown() override { EndOratelEngine(); }

    // Speaks text alone, waits for its end and returns what it sounded like.
    std::vector<int16_t> SpeakAlone(const char* text)
    {
        const size_t from = device_->CapturedCount();
        const size_t postsBefore = posts_.Messages().size();
        EXPECT_EQ(SpeakSomething(text), 1);
        EXPECT_TRUE(posts_.WaitForPosts(postsBefore + 1));
        return device_->Captured(from);
    }

    static SoundDevice* device_;
    PostRecorder posts_;
};

SoundDevice* Speaking::device_ = nullptr;

TEST_F(Speaking, TextSoundsAndItsEndIsPostedOnce)
{
    const std::vector<int16_t> sound = SpeakAlone(kWelcome);

    EXPECT_GT(sound.size(), size_t(kSampleRate / 2)) << "half a second of speech at least";
    EXPECT_GT(Loudness(sound), 1000);
    EXPECT_EQ(EndOratelEngine(), 1);
    EXPECT_EQ(posts_.Messages(), std::vector<uint32_t>{WM_SPEECHDONE});
}

TEST_F(Speaking, TwoTextsComeOutInTheOrderGivenAsOneSpeech)
{
    const std::vector<int16_t> sentence = SpeakAlone(kSentence);
    const std::vector<int16_t> shortWord = SpeakAlone(kShort);
    const size_t from = device_->CapturedCount();

    EXPECT_EQ(SpeakSomething(kSentence), 1);
    EXPECT_EQ(SpeakSomething(kShort), 1);
    ASSERT_TRUE(posts_.WaitForPosts(3));
    const std::vector<int16_t> both = device_->Captured(from);

    const double expected = sentence.size() + shortWord.size();
    EXPECT_NEAR(double(both.size()), expected, expected * 0.1);
    EXPECT_GT(FitOfOrder(both, sentence, shortWord), FitOfOrder(both, shortWord, sentence));
    EXPECT_EQ(EndOratelEngine(), 1);
    EXPECT_EQ(posts_.Messages().size(), 3u) << "the audio did not stop between the two texts";
}

TEST_F(Speaking, ATextQueuedBeforeTheSoundFallsSilentGoesOnInTheSameSpeech)
{
    const std::vector<int16_t> welcome = SpeakAlone(kWelcome);
    const std::vector<int16_t> yes = SpeakAlone(kShort);
    size_t posts = 2;
    // The second text is queued once this share of the first has been
    // heard: the first has not fallen silent yet, however slow the machine.
    for (const double share : {0.0, 0.25, 0.5, 0.75}) {
        SCOPED_TRACE(share);
        const size_t from = device_->CapturedCount();
        ASSERT_EQ(SpeakSomething(kWelcome), 1);
        ASSERT_TRUE(WaitUntil([&] { return device_->CapturedCount() > from + share * welcome.size(); }));
        ASSERT_EQ(SpeakSomething(kShort), 1);

        ASSERT_TRUE(posts_.WaitForPosts(posts + 1));
        const size_t heardWhenPosted = device_->CapturedCount() - from;
        EXPECT_GT(heardWhenPosted, welcome.size() + yes.size() / 2) << "the end was posted before the last text";
        ++posts;
        // Nothing else is posted: an empty text ends with the next post.
        ASSERT_EQ(SpeakSomething(""), 1);
        ASSERT_TRUE(posts_.WaitForPosts(posts + 1));
        ++posts;
        EXPECT_EQ(posts_.Messages().size(), posts);
    }
    EXPECT_EQ(EndOratelEngine(), 1);
    EXPECT_EQ(posts_.Messages().size(), posts);
}

TEST_F(Speaking, ALongSentenceIsReadWithoutASentencesPauseWhereItIsCut)
{
    // A sentence's own pause, between two sentences of one text.
    const size_t sentencePause = LongestPause(SpeakAlone("Korvel watches your mailbox. It reads every new message."));
    ASSERT_GT(sentencePause, size_t(kSampleRate / 10));

    std::string clauses = "Plans for the garden, the house and the week ahead";
    while (clauses.size() < 300)
        clauses += " and the weeks after";
    std::string words = clauses;
    for (char& c : words)
        if (c == ',')
            c = ' ';
    // Cut after the comma, and at a blank.
    for (const std::string& text : {clauses, words}) {
        SCOPED_TRACE(text);
        EXPECT_LT(LongestPause(SpeakAlone(text.c_str())), sentencePause * 3 / 4);
    }

    // Two texts one after the other keep a short pause between them.
    const size_t from = device_->CapturedCount();
    const size_t postsBefore = posts_.Messages().size();
    ASSERT_EQ(SpeakSomething(kShort), 1);
    ASSERT_EQ(SpeakSomething(kShort), 1);
    ASSERT_TRUE(posts_.WaitForPosts(postsBefore + 1));
    EXPECT_GT(LongestPause(device_->Captured(from)), sentencePause / 2);
}

TEST_F(Speaking, StopCutsSpeechShortPostsAndSpeakingGoesOn)
{
    const size_t from = device_->CapturedCount();
    const std::string text = VeryLongText();
    EXPECT_EQ(SpeakSomething(text.c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] { return device_->CapturedCount() > from; })) << "no sound came";

    EXPECT_EQ(StopIt(), 1);
    // One post from the stop itself, one for the audio it silenced.
    ASSERT_TRUE(posts_.WaitForPosts(2));
    const std::vector<int16_t> spoken = device_->Captured(from);
    EXPECT_LT(spoken.size(), size_t(10 * kSampleRate)) << "the text lasts over half a minute";

    const std::vector<int16_t> after = SpeakAlone(kShort);
    EXPECT_GT(Loudness(after), 1000);
    EXPECT_EQ(EndOratelEngine(), 1);
    EXPECT_EQ(posts_.Messages().size(), 3u);
}

TEST_F(Speaking, StopWhileSilentPostsOnce)
{
    EXPECT_EQ(StopIt(), 1);
    EXPECT_EQ(EndOratelEngine(), 1);
    EXPECT_EQ(posts_.Messages(), std::vector<uint32_t>{WM_SPEECHDONE});
}

TEST_F(Speaking, EndPostsNothingEvenInTheMiddleOfSpeech)
{
    const size_t from = device_->CapturedCount();
    const std::string text = VeryLongText();
    EXPECT_EQ(SpeakSomething(text.c_str()), 1);
    ASSERT_TRUE(WaitUntil([&] { return device_->CapturedCount() > from; }));

    EXPECT_EQ(EndOratelEngine(), 1);
    EXPECT_TRUE(posts_.Messages().empty());
    EXPECT_EQ(SpeakSomething(kShort), 0) << "no engine after the end";
    EXPECT_TRUE(posts_.Messages().empty()) << "and no window either";
}

TEST_F(Speaking, EmptyTextIsSilentButStillEnds)
{
    const std::vector<int16_t> sound = SpeakAlone("");
    EXPECT_LT(Loudness(sound), 100);
    EXPECT_EQ(EndOratelEngine(), 1);
    EXPECT_EQ(posts_.Messages().size(), 1u);
}

TEST_F(Speaking, NoTextChangesHowLaterTextsSound)
{
    const std::vector<int16_t> alone = SpeakAlone(kWelcome);

    // espeak-ng reads a control character with a number and a letter as a
    // command: volume 0, pitch 99, speed 450.
    std::string commands;
    for (char c = 1; c < 0x20; ++c)
        commands += c + std::string("0A");
    commands += "\x01" "99P\x01" "450S quiet";
    SpeakAlone(commands.c_str());
    const std::vector<int16_t> after = SpeakAlone(kWelcome);

    EXPECT_NEAR(Energy(after) / Energy(alone), 1.0, 0.2);
    EXPECT_NEAR(double(after.size()), double(alone.size()), alone.size() * 0.1) << "as fast as alone";
}

TEST_F(Speaking, SwitchedEngineSpeaksToTheSameWindow)
{
    const TSpeechSettings first{0, 50, 175};
    ASSERT_EQ(SetDefaultTTSEngineSettings(&first), 0);
    EXPECT_GT(Loudness(SpeakAlone(kWelcome)), 1000);
}

struct SettingsCase {
    const char* what;
    TSpeechSettings settings;
    int32_t result;
    uint16_t pitch;
    int32_t speed;
};

class Settings : public Speaking, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(Settings, AreAppliedAndReadBack)
{
    const SettingsCase& c = GetParam();
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SetDefaultTTSEngineSettings(&c.settings), c.result);
    uint16_t pitch = 0;
    int32_t speed = 0;
    EXPECT_EQ(GetDefaultTTSEngineSettings(&pitch, &speed), c.pitch);
    EXPECT_EQ(pitch, c.pitch);
    EXPECT_EQ(speed, c.speed);
}

INSTANTIATE_TEST_SUITE_P(
    Sayloom, Settings,
    ::testing::Values(
        SettingsCase{"index 1000 keeps the engine with the new pitch and speed", {1000, 30, 250}, 1000, 30, 250},
        SettingsCase{"only the low 16 bits of the pitch reach the engine", {1000, 65536 + 40, 200}, 1000, 40, 200},
        SettingsCase{"values past the engine's range stop at its limits", {1234, 150, 1000}, 1234, 100, 450},
        SettingsCase{"a negative index keeps the engine", {-1, 60, 300}, -1, 60, 300},
        SettingsCase{"index 0 switches; the new engine has its own pitch and speed", {0, 30, 250}, 0, 50, 175},
        SettingsCase{"an index past the voices asks for the default voice", {999, 30, 250}, 0, 50, 175}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

} // namespace
} // namespace korvel::test
