// Reading the new-mail sound: the shipped chime, and files that are not a
// sound Korvel plays, refused whole.

#include "notify/WaveSound.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Builds small RIFF/WAVE files in memory and checks which of them are accepted and how many sample
// bytes are kept. Little-endian integers go into chunks, and the chunks into a RIFF wrapper that
// computes its own size, so a test can spoil one field and leave the rest valid. Files built in
// memory go straight to DecodeWave; ReadWaveFile is used where a file on disk matters, for the
// shipped chime and the limit on file size.
QByteArray U16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray U32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A claimed size of 0 means the true size; another value is written as given, to make a header
// that disagrees with its body. Padding is not counted: "abc" gives the id, the size 3, three body
// bytes and one zero, 12 bytes in all.
QByteArray Chunk(const QByteArray& id, const QByteArray& body, quint32 claimed = 0)
{
    QByteArray chunk = id + U32(claimed ? claimed : body.size()) + body;
    if (body.size() & 1)
        chunk += '\0';
    return chunk;
}

// Derives the two dependent fields, so they agree with the rest: one channel of 16 bits gives a
// 2-byte frame, and at 22050 frames a second 44100 bytes a second.
QByteArray Format(quint16 tag, quint16 channels, quint32 rate, quint16 bits)
{
    const quint16 frame = channels * bits / 8;
    return U16(tag) + U16(channels) + U32(rate) + U32(rate * frame) + U16(frame) + U16(bits);
}

// The added 4 is the "WAVE" tag; the "RIFF" tag and the size field itself are not counted.
QByteArray Riff(const QByteArray& chunks) { return "RIFF" + U32(4 + chunks.size()) + "WAVE" + chunks; }

const QByteArray kMonoFormat = Format(1, 1, 22050, 16);

TEST(WaveSound, TheShippedChimeIsAShortSoundAtTheSpeechRate)
{
    for (const QString& path : { qEnvironmentVariable("KORVEL_SOURCE_DIR") + QStringLiteral("/assets/CHIMES.WAV"),
                                 qEnvironmentVariable("KORVEL_BIN_DIR") + QStringLiteral("/CHIMES.WAV") }) {
        const auto sound = ReadWaveFile(path);
        ASSERT_TRUE(sound) << path.toStdString();
        EXPECT_EQ(sound->sampleRate, 22050);
        EXPECT_EQ(sound->channels, 1);
        EXPECT_EQ(sound->bitsPerSample, 16);
        // The conversion to double comes first so the divisions keep the fraction: 22050 bytes of
        // 2-byte frames at a rate of 22050 last 0.5 seconds.
        const double seconds = double(sound->samples.size()) / sound->FrameBytes() / sound->sampleRate;
        EXPECT_GT(seconds, 0.3);
        EXPECT_LT(seconds, 2.0);
    }
}

TEST(WaveSound, ChunksBeforeAndAfterTheSamplesAndPaddingAreHandled)
{
    const QByteArray samples = QByteArray::fromHex("01000200ffff");
    // An odd-sized chunk before "fmt " is padded; a chunk after "data" is ignored.
    const auto sound = DecodeWave(
        Riff(Chunk("LIST", "abc") + Chunk("fmt ", kMonoFormat) + Chunk("data", samples) + Chunk("junk", "zz")));
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->samples, samples);

    // Extensible format with a PCM sub-format, stereo 8-bit.
    const QByteArray extensible = Format(0xFFFE, 2, 8000, 8) + U16(22) + U16(8) + U32(3) + U16(1)
        + QByteArray::fromHex("000000001000800000aa00389b71");
    const auto stereo = DecodeWave(Riff(Chunk("fmt ", extensible) + Chunk("data", "abcd")));
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->channels, 2);
    EXPECT_EQ(stereo->bitsPerSample, 8);

    // A cut file plays the whole frames that are there.
    const auto cut = DecodeWave(Riff(Chunk("fmt ", kMonoFormat) + Chunk("data", "abcde", 1000)).chopped(1));
    // The chunk claims 1000 bytes but carries five and a padding byte, which chopped(1) removes.
    // With 2-byte frames the four bytes "abcd" are two whole frames and the lone "e" is dropped.
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->samples, QByteArray("abcd"));
}

TEST(WaveSound, WhatIsNotAPlayableSoundIsRefused)
{
    const QByteArray data = Chunk("data", "abcd");
    // Sample bodies fit their formats, so that only the named fault can cause the refusal: six
    // bytes are two 24-bit frames, and twelve are one frame of six 16-bit channels. The huge
    // claimed size lies near the top of 32 bits, where adding it to a position in 32-bit
    // arithmetic would wrap round.
    const struct {
        const char* what;
        QByteArray file;
    } cases[] = {
        { "empty", {} },
        { "not RIFF", "RIFX" + Riff(Chunk("fmt ", kMonoFormat) + data).mid(4) },
        { "no format", Riff(data) },
        { "no samples", Riff(Chunk("fmt ", kMonoFormat)) },
        { "samples before the format", Riff(data + Chunk("fmt ", kMonoFormat)) },
        { "short format", Riff(Chunk("fmt ", kMonoFormat.left(14)) + data) },
        { "compressed", Riff(Chunk("fmt ", Format(2, 1, 22050, 16)) + data) },
        { "24-bit", Riff(Chunk("fmt ", Format(1, 1, 22050, 24)) + Chunk("data", "abcdef")) },
        { "six channels", Riff(Chunk("fmt ", Format(1, 6, 22050, 16)) + Chunk("data", QByteArray(12, 'a'))) },
        { "rate 0", Riff(Chunk("fmt ", Format(1, 1, 0, 16)) + data) },
        { "rate past the limit", Riff(Chunk("fmt ", Format(1, 1, WaveSound::kMaxRate + 1, 16)) + data) },
        { "a chunk size past the end", Riff(Chunk("fmt ", kMonoFormat, 0xFFFFFFF0u)) },
        { "less than one frame", Riff(Chunk("fmt ", kMonoFormat) + Chunk("data", "a")) },
    };
    for (const auto& c : cases)
        EXPECT_FALSE(DecodeWave(c.file)) << c.what;
}

TEST(WaveSound, ALongerSoundPlaysItsFirstSecondsOnly)
{
    // Stereo 16-bit, so a cut that split a frame would show.
    constexpr int kRate = 4000;
    constexpr qsizetype kFrameBytes = 4;
    constexpr qsizetype kLimitBytes = qsizetype(kRate) * WaveSound::kMaxSeconds * kFrameBytes;
    QByteArray samples;
    // Counting values make neighbouring samples differ, so samples that were shifted or taken from
    // the end would not compare equal. The data runs three seconds past the limit.
    for (qsizetype i = 0; samples.size() < kLimitBytes + 3 * kRate * kFrameBytes; ++i)
        samples += U16(quint16(i));
    // One frame below the limit, exactly on it, one frame above and far above: the first two are
    // kept whole, the others are cut to the limit.
    const struct {
        qsizetype bytes, kept;
    } cases[] = {{kLimitBytes - kFrameBytes, kLimitBytes - kFrameBytes},
                 {kLimitBytes, kLimitBytes},
                 {kLimitBytes + kFrameBytes, kLimitBytes},
                 {samples.size(), kLimitBytes}};
    for (const auto& c : cases) {
        const auto sound
            = DecodeWave(Riff(Chunk("fmt ", Format(1, 2, kRate, 16)) + Chunk("data", samples.first(c.bytes))));
        ASSERT_TRUE(sound) << c.bytes;
        EXPECT_EQ(sound->samples, samples.first(c.kept)) << c.bytes;
    }
}

TEST(WaveSound, AFileLargerThanTheLimitIsRefusedUnread)
{
    test::TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const QString path = folder.FilePath(QStringLiteral("huge.wav"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray head = Riff(Chunk("fmt ", Format(1, 1, 4000, 8)) + Chunk("data", "ab"));
    ASSERT_EQ(file.write(head), head.size());
    ASSERT_TRUE(file.resize(WaveSound::kMaxFileBytes + 1)); // sparse: no disk used
    file.close();
    EXPECT_FALSE(ReadWaveFile(path));
    ASSERT_TRUE(QFile::resize(path, WaveSound::kMaxFileBytes));
    // The same file at exactly the limit is read, so the refusal above came from the one extra
    // byte and not from the contents.
    EXPECT_TRUE(ReadWaveFile(path));
    EXPECT_FALSE(ReadWaveFile(folder.FilePath(QStringLiteral("missing.wav"))));
}

} // namespace
} // namespace korvel
