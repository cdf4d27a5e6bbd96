/*
 * Turns the bytes of a WAV file into a WaveSound, or into nothing. ReadWaveFile limits how much is
 * read; DecodeWave checks the header, walks the chunks, lets ReadFormat judge the format and
 * copies samples from the first data chunk. The format chunk must come before the data chunk,
 * since the frame size depends on it.
 */
#include "notify/WaveSound.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>

namespace korvel {

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatExtensible = 0xFFFE;
constexpr qsizetype kChunkHeaderBytes = 8;
constexpr qsizetype kMinFormatBytes = 16;
constexpr qsizetype kExtensibleFormatBytes = 40;

quint16 U16(const char* at) { return qFromLittleEndian<quint16>(at); }
quint32 U32(const char* at) { return qFromLittleEndian<quint32>(at); }

struct Chunk {
    QByteArray id;
    // A view into the caller's bytes, valid only while they live; DecodeWave copies out the
    // samples it keeps.
    QByteArrayView body;
};

// The chunks of a RIFF body, in order; a chunk that claims more bytes than
// are left keeps what is there (players accept a cut last chunk).
QList<Chunk> Chunks(QByteArrayView riff)
{
    QList<Chunk> chunks;
    qsizetype at = 0;
    while (riff.size() - at >= kChunkHeaderBytes) {
        const qsizetype size = static_cast<qsizetype>(U32(riff.data() + at + 4));
        const qsizetype start = at + kChunkHeaderBytes;
        const qsizetype available = riff.size() - start;
        chunks.append({ riff.sliced(at, 4).toByteArray(), riff.sliced(start, std::min(size, available)) });
        if (size >= available)
            break;
        // A body of 5 bytes moves on by 6. As size is below available here, the extra byte cannot
        // carry at past the end.
        at = start + size + (size & 1); // bodies are padded to an even length
    }
    return chunks;
}

bool ReadFormat(QByteArrayView body, WaveSound& sound)
{
    if (body.size() < kMinFormatBytes)
        return false;
    quint16 tag = U16(body.data());
    if (tag == kFormatExtensible) {
        if (body.size() < kExtensibleFormatBytes)
            return false;
        tag = U16(body.data() + 24); // the first two bytes of the sub-format GUID
    }
    sound.channels = U16(body.data() + 2);
    // Clamped before the cast: a larger rate becomes 192001, which fits an int and still fails the
    // range check below.
    sound.sampleRate = static_cast<int>(std::min<quint32>(U32(body.data() + 4), WaveSound::kMaxRate + 1));
    sound.bitsPerSample = U16(body.data() + 14);
    return tag == kFormatPcm && (sound.channels == 1 || sound.channels == 2)
        && (sound.bitsPerSample == 8 || sound.bitsPerSample == 16) && sound.sampleRate >= WaveSound::kMinRate
        && sound.sampleRate <= WaveSound::kMaxRate;
}

} // namespace

std::optional<WaveSound> DecodeWave(const QByteArray& file)
{
    if (file.size() > WaveSound::kMaxFileBytes || file.size() < 12 || !file.startsWith("RIFF")
        || file.mid(8, 4) != "WAVE")
        return std::nullopt;
    WaveSound sound;
    bool haveFormat = false;
    for (const Chunk& chunk : Chunks(QByteArrayView(file).sliced(12))) {
        if (chunk.id == "fmt ") {
            if (!ReadFormat(chunk.body, sound))
                return std::nullopt;
            haveFormat = true;
        } else if (chunk.id == "data") {
            if (!haveFormat)
                return std::nullopt;
            // Division drops a partial frame: 10 bytes of 16-bit stereo give 2 frames, 8 bytes. At
            // 44100 Hz the cap is 132300 frames. FrameBytes() is at least 1 once ReadFormat has
            // accepted the format.
            const qsizetype frames = std::min(chunk.body.size() / sound.FrameBytes(),
                                              qsizetype(sound.sampleRate) * WaveSound::kMaxSeconds);
            if (frames == 0)
                return std::nullopt;
            sound.samples = chunk.body.first(frames * sound.FrameBytes()).toByteArray();
            return sound;
        }
    }
    return std::nullopt;
}

std::optional<WaveSound> ReadWaveFile(const QString& path)
{
    QFile file(path);
    // The extra byte in the read below lets DecodeWave see that a file outgrew the limit, and
    // refuse it.
    if (!file.open(QIODevice::ReadOnly) || file.size() > WaveSound::kMaxFileBytes)
        return std::nullopt;
    // read() with a bound, so a file that grows while it is read stays bounded.
    return DecodeWave(file.read(WaveSound::kMaxFileBytes + 1));
}

} // namespace korvel
