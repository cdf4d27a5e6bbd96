/*
 * Reads a WAV file into memory and writes its samples to the default audio device, blocking the
 * calling thread until they have played.
 */
#include "notify/SoundPlayer.h"

#include "notify/WaveSound.h"

#include <pcaudiolib/audio.h>

#include <memory>

namespace korvel {

namespace {

struct DeviceDeleter {
    void operator()(audio_object* device) const { audio_object_destroy(device); }
};

bool PlayWaveSound(const WaveSound& sound)
{
    // The deleter destroys the device object on every return path, including a failed open.
    const std::unique_ptr<audio_object, DeviceDeleter> device(
        create_audio_device_object(nullptr, "Korvel", "New mail"));
    if (!device)
        return false;
    // 8-bit samples go out as unsigned bytes, any other depth as signed 16-bit little-endian.
    const audio_object_format format = sound.bitsPerSample == 8 ? AUDIO_OBJECT_FORMAT_U8 : AUDIO_OBJECT_FORMAT_S16LE;
    if (audio_object_open(device.get(), format, static_cast<uint32_t>(sound.sampleRate),
                          static_cast<uint8_t>(sound.channels))
        != 0)
        return false;
    // Blocks while the device is full, so the call lasts as long as the sound.
    const bool written = audio_object_write(device.get(), sound.samples.constData(), sound.samples.size()) == 0;
    // Waits for buffered sound to finish before the close; skipped after a failed write.
    if (written)
        audio_object_drain(device.get());
    audio_object_close(device.get());
    return written;
}

} // namespace

bool PlayWaveFile(const QString& path)
{
    const std::optional<WaveSound> sound = ReadWaveFile(path);
    return sound && PlayWaveSound(*sound);
}

} // namespace korvel
