#pragma once
// The sound device speech is played on: a pcaudiolib device (PulseAudio,
// else ALSA's default). Whether there is one at all is asked of the device
// itself, by opening it.

#include <cstddef>
#include <cstdint>
#include <memory>

struct audio_object;

namespace korvel::sayloom {

class AudioDestination {
public:
    // The default device, when it can be opened for 16-bit mono; null
    // when there is no device to play on.
    static std::shared_ptr<AudioDestination> Create();
    ~AudioDestination();

    AudioDestination(const AudioDestination&) = delete;
    AudioDestination& operator=(const AudioDestination&) = delete;

    // Used by one thread at a time (the engine's player).
    bool Open(int sampleRate);
    // Blocks while the device is full, as a sound card does.
    bool Write(const int16_t* samples, size_t count);
    // Waits until everything written has been played.
    void Drain();
    // Drops what was written but not yet played: a closed stream keeps
    // nothing (ALSA drops its buffer, PulseAudio its stream's).
    void Close();

private:
    explicit AudioDestination(audio_object* device);

    audio_object* device_;
    bool open_ = false;
};

} // namespace korvel::sayloom
