// Sayloom when memory runs out: the text that found none ends with its
// WM_SPEECHDONE like any other, the process goes on and so does speech.
// Alone in its program: the address-space limit it sets must meet a fresh
// heap, not memory other tests left free.

#include "speech/sayloom.h"
#include "tests/speech/SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/resource.h>

namespace korvel::test {
namespace {

TEST(OutOfMemory, ATextThatFindsNoneEndsWithItsPostAndSpeakingGoesOn)
{
    const SoundDevice device = SoundDevice::Capturing();
    PostRecorder posts;
    ASSERT_EQ(BeginOratelEngine(posts.WriteHandle()), 1);
    const std::string text(3 * 1024 * 1024, 'a');

    // Room for a few small allocations, none for a copy of the text.
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &unlimited), 0);
    const long addressSpaceKb = ProcessStatusKb("VmSize");
    ASSERT_GT(addressSpaceKb, 0);
    const rlimit tight{rlim_t(addressSpaceKb + 1024) * 1024, unlimited.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const int32_t spoken = SpeakSomething(text.c_str());
    ASSERT_EQ(setrlimit(RLIMIT_AS, &unlimited), 0);

    EXPECT_EQ(spoken, 1);
    // Posted before the call returned, so it is in the port already.
    EXPECT_EQ(posts.Messages().size(), 1u) << "the text's end was not told at once";
    StopIt(); // silences the text, should it have found memory after all
    const size_t before = posts.Messages().size();

    const size_t from = device.CapturedCount();
    EXPECT_EQ(SpeakSomething("Yes."), 1);
    EXPECT_TRUE(posts.WaitForPosts(before + 1));
    EXPECT_GT(Loudness(device.Captured(from)), 1000);
    EndOratelEngine();
}

} // namespace
} // namespace korvel::test
