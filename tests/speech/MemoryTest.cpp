// Sayloom's memory while it speaks a very long text: the peak stays small
// whatever the text's length, because sound is made only a few seconds
// ahead of the player. Alone in its program, so the peak is its own.

#include "speech/sayloom.h"
#include "tests/speech/SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace korvel::test {
namespace {

constexpr int kSampleRate = 22050;
// Far above what bounded synthesis needs, far below what a whole 1 MB
// text's sound takes (over two gigabytes).
constexpr long kAllowedGrowthKb = 64 * 1024;

long PeakMemoryKb()
{
    return ProcessStatusKb("VmHWM");
}

// A summary such as the program speaks for a mailbox of 10,000 messages.
std::string SummaryOfAMegabyte()
{
    std::string text;
    for (int i = 1; text.size() < 1024 * 1024; ++i)
        text += "Message " + std::to_string(i)
                + " from Anna Lindqvist, subject: minutes of the weekly planning meeting. ";
    return text;
}

TEST(SpeakingMemory, AMegabyteTextNeedsLittleMoreThanIdle)
{
    const SoundDevice device = SoundDevice::Capturing();
    PostRecorder posts;
    ASSERT_EQ(BeginOratelEngine(posts.WriteHandle()), 1);
    // Everything loaded once (voice data, sound device) belongs to idle.
    ASSERT_EQ(SpeakSomething("Ready."), 1);
    ASSERT_TRUE(posts.WaitForPosts(1));
    const long idle = PeakMemoryKb();

    const std::string text = SummaryOfAMegabyte();
    const size_t from = device.CapturedCount();
    ASSERT_EQ(SpeakSomething(text.c_str()), 1);
    // Long enough for synthesis without a bound to run minutes ahead.
    ASSERT_TRUE(WaitUntil([&] { return device.CapturedCount() - from > size_t(20 * kSampleRate); }));
    const long peak = PeakMemoryKb();
    StopIt();
    EXPECT_TRUE(posts.WaitForPosts(3));
    EndOratelEngine();

    RecordProperty("idle_kb", std::to_string(idle));
    RecordProperty("peak_kb", std::to_string(peak));
    std::printf("peak memory: idle %ld KB, while speaking 1 MB %ld KB, growth %ld KB\n", idle, peak,
                peak - idle);
    ASSERT_GT(idle, 0);
    EXPECT_LT(peak - idle, kAllowedGrowthKb);
}

} // namespace
} // namespace korvel::test
