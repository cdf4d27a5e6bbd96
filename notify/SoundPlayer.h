#pragma once
// Plays a sound on the desktop's default sound device (PulseAudio, else
// ALSA's default) and returns when it has been played to its end. With no
// device to play on it returns false at once and plays nothing.

#include <QString>

namespace korvel {

// Reads a WAV file and plays it; false when it could not be read or played.
bool PlayWaveFile(const QString& path);

} // namespace korvel
