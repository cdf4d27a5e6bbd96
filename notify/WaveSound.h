#pragma once
// Reading a WAV file of plain PCM samples (8-bit unsigned or 16-bit signed
// little-endian, mono or stereo), as the new-mail sound is. Every size in
// the file is checked against the bytes really there; a file that is not
// such a WAV, or is too large, is refused as a whole; a longer sound is cut.

#include <QByteArray>
#include <QString>

#include <optional>

namespace korvel {

struct WaveSound {
    // A new-mail sound lasts a second or two, and the window waits while it
    // plays: a larger file is no alert sound and is not played, and of a
    // longer sound only its first kMaxSeconds are kept.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
    static constexpr int kMaxSeconds = 3;
    static constexpr int kMinRate = 4000;
    static constexpr int kMaxRate = 192000;

    int sampleRate = 0;
    int channels = 0; // 1 or 2
    int bitsPerSample = 0; // 8 or 16
    QByteArray samples; // whole frames, as stored in the file

    int FrameBytes() const { return channels * bitsPerSample / 8; }
};

// The sound in a file's bytes; nothing when they are not a WAV of that kind.
std::optional<WaveSound> DecodeWave(const QByteArray& file);
// Reads and decodes a file, refusing one larger than kMaxFileBytes unread.
std::optional<WaveSound> ReadWaveFile(const QString& path);

} // namespace korvel
