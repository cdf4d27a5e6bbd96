// Sayloom on a machine where no sound device opens: there is no engine, and
// every function that needs one does nothing and says 0.

#include "speech/sayloom.h"
#include "tests/speech/SpeechTestSupport.h"

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

TEST(NoSoundDevice, StartFailsAndEveryOtherFunctionDoesNothing)
{
    const SoundDevice device = SoundDevice::None();
    PostRecorder posts;

    EXPECT_EQ(BeginOratelEngine(posts.WriteHandle()), 0);
    EXPECT_EQ(SpeakSomething("Welcome to Korvel."), 0);
    EXPECT_EQ(StopIt(), 0);
    uint16_t pitch = 7;
    int32_t speed = 9;
    EXPECT_EQ(GetDefaultTTSEngineSettings(&pitch, &speed), 0);
    EXPECT_EQ(pitch, 7);
    EXPECT_EQ(speed, 9);
    const TSpeechSettings settings{0, 50, 175};
    EXPECT_EQ(SetDefaultTTSEngineSettings(&settings), 0);
    EXPECT_EQ(BeginOratelEngine(posts.WriteHandle()), 0) << "a second start fails the same way";
    EXPECT_EQ(EndOratelEngine(), 0);

    // No window was registered, so not even the stop posted anything.
    EXPECT_TRUE(posts.Messages().empty());
}

} // namespace
} // namespace korvel::test
