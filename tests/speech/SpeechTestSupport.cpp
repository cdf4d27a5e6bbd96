/*
 * Gives the speech tests a controlled sound device and a way to observe its output and posts.
 * SoundDevice writes an ALSA configuration into a temporary folder and publishes it through the
 * environment of the whole process, so it must exist before audio is opened. Recorded samples are
 * then read back from the capture file, while posts gather in a vector as the event loop runs.
 */
#include "tests/speech/SpeechTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvel::test {

namespace {
constexpr int kSampleRate = 22050;
// Only a hung run comes near this.
} // namespace

SoundDevice::SoundDevice(bool capturing) : dir_(std::make_shared<QTemporaryDir>())
{
    QString definition = QStringLiteral("pcm.!default { type hw card 99 }\n");
    if (capturing) {
        const char* helper = std::getenv("SAYLOOM_PACED_CAPTURE");
        if (!helper)
            ADD_FAILURE() << "SAYLOOM_PACED_CAPTURE is not set";
        // The leading bar makes ALSA pipe the samples to a command. Its pace is in bytes: 22050
        // samples of 2 bytes are 44100 bytes per second.
        const QString command = QStringLiteral("|%1 %2 %3")
                                    .arg(QString::fromLocal8Bit(helper ? helper : "false"), CaptureFile())
                                    .arg(kSampleRate * 2);
        definition = QStringLiteral(
                         "pcm.!default { type file slave.pcm \"null\" file \"%1\" format \"raw\" }\n")
                         .arg(command);
    }
    const QString config = dir_->filePath(QStringLiteral("asound.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(definition.toUtf8()) < 0)
        ADD_FAILURE() << "cannot write " << config.toStdString();
    file.close();
    // The system file is loaded first, so that the "!default" entry in ours replaces its default
    // device.
    const QByteArray path = "/usr/share/alsa/alsa.conf:" + config.toLocal8Bit();
    setenv("ALSA_CONFIG_PATH", path.constData(), 1);
    setenv("PULSE_SERVER", "unix:/nonexistent/korvel-test-no-pulse", 1);
}

SoundDevice SoundDevice::None()
{
    return SoundDevice(false);
}

SoundDevice SoundDevice::Capturing()
{
    return SoundDevice(true);
}

std::vector<int16_t> SoundDevice::Captured(size_t from) const
{
    QFile file(CaptureFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The recording may still be growing: an odd last byte is dropped, so 4097 bytes give 2048
    // samples.
    const size_t count = bytes.size() / sizeof(int16_t);
    if (from >= count)
        return {};
    const auto* samples = reinterpret_cast<const int16_t*>(bytes.constData());
    return std::vector<int16_t>(samples + from, samples + count);
}

PostRecorder::PostRecorder()
    : port_([this](uint32_t message, int32_t, int32_t) { messages_.push_back(message); })
{
}

const std::vector<uint32_t>& PostRecorder::Messages()
{
    // Whatever is already in the pipe is read by a turn of the loop.
    for (int turn = 0; turn < 3; ++turn)
        QCoreApplication::processEvents();
    return messages_;
}

bool PostRecorder::WaitForPosts(size_t count)
{
    // Counts from the recorder's construction, so callers add to the number already received.
    return WaitUntil([&] { return messages_.size() >= count; });
}

long ProcessStatusKb(const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files in /proc report size 0, so the end is known by an empty read.
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

int Loudness(const std::vector<int16_t>& samples)
{
    int loudest = 0;
    for (int16_t sample : samples)
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    return loudest;
}

} // namespace korvel::test
