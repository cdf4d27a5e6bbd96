/*
 * Wraps one pcaudiolib device for playing 16-bit mono samples. Create proves the device works by
 * opening and closing it once; afterwards the player opens it at its own rate, writes, then drains
 * to hear the end or closes to cut it short.
 */
#include "speech/AudioDestination.h"

#include "speech/SpeechLog.h"

#include <pcaudiolib/audio.h>

namespace korvel::sayloom {

namespace {
// The rate the device is tried with; espeak-ng speaks at it too.
constexpr int kProbeRate = 22050;
} // namespace

std::shared_ptr<AudioDestination> AudioDestination::Create()
{
    audio_object* device = create_audio_device_object(nullptr, "Korvel", "Speech");
    if (!device)
        return nullptr;
    // The constructor is private, so std::make_shared could not reach it. From here the destructor
    // frees the device, also when the probe fails.
    std::shared_ptr<AudioDestination> destination(new AudioDestination(device));
    if (!destination->Open(kProbeRate))
        return nullptr;
    destination->Close();
    return destination;
}

AudioDestination::AudioDestination(audio_object* device)
    : device_(device)
{
}

AudioDestination::~AudioDestination()
{
    Close();
    audio_object_destroy(device_);
}

bool AudioDestination::Open(int sampleRate)
{
    // An open device keeps its rate; a different sampleRate takes effect only after Close.
    if (!open_) {
        const int error = audio_object_open(device_, AUDIO_OBJECT_FORMAT_S16LE, static_cast<uint32_t>(sampleRate), 1);
        open_ = error == 0;
        if (!open_)
            qCDebug(lcSpeech) << "no sound device:" << audio_object_strerror(device_, error);
    }
    return open_;
}

bool AudioDestination::Write(const int16_t* samples, size_t count)
{
    // The library counts bytes: 100 samples are 200 bytes.
    return open_ && audio_object_write(device_, samples, count * sizeof(int16_t)) == 0;
}

void AudioDestination::Drain()
{
    if (open_)
        audio_object_drain(device_);
}

void AudioDestination::Close()
{
    if (open_)
        audio_object_close(device_);
    open_ = false;
}

} // namespace korvel::sayloom
