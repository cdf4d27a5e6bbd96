// The new-mail sound played through the real sound path (pcaudiolib over
// ALSA), into a device that records, and with no device at all.

#include "notify/SoundPlayer.h"
#include "notify/WaveSound.h"
#include "tests/speech/SpeechTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace korvel {
namespace {

QString ShippedChime() { return qEnvironmentVariable("KORVEL_BIN_DIR") + QStringLiteral("/CHIMES.WAV"); }

// One program per sound device: ALSA reads its configuration once.
TEST(SoundPlayer, TheChimeIsPlayedWholeOrFailsQuietlyWithoutADevice)
{
    const bool capturing = qEnvironmentVariableIsSet("KORVEL_TEST_CAPTURING");
    const test::SoundDevice device = capturing ? test::SoundDevice::Capturing() : test::SoundDevice::None();
    const auto chime = ReadWaveFile(ShippedChime());
    ASSERT_TRUE(chime);

    EXPECT_EQ(PlayWaveFile(ShippedChime()), capturing);
    if (!capturing)
        return;
    // Every sample reaches the device, unchanged and in order.
    ASSERT_TRUE(test::WaitUntil([&] { return device.CapturedCount() * 2 >= size_t(chime->samples.size()); }));
    const std::vector<int16_t> captured = device.Captured();
    ASSERT_EQ(captured.size() * 2, size_t(chime->samples.size()));
    EXPECT_EQ(std::memcmp(captured.data(), chime->samples.constData(), chime->samples.size()), 0);
}

} // namespace
} // namespace korvel
