#pragma once
// Shared pieces of the speech tests: the sound device the library finds
// (none at all, or one that records to a file at a sound card's pace), a
// recorder of the posts that reach a real message port, and waiting for
// them without depending on the machine's speed.

#include "tests/support/WaitUntil.h"
#include "app/MessagePort.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <vector>

namespace korvel::test {

// Points ALSA's default device somewhere and keeps PulseAudio out of the
// way. Must be made before the library first opens audio.
class SoundDevice {
public:
    // The default device cannot be opened.
    static SoundDevice None();
    // The default device records raw 16-bit mono samples at 22050 Hz to
    // CaptureFile(), paced as a sound card plays them.
    static SoundDevice Capturing();

    QString CaptureFile() const { return dir_->filePath(QStringLiteral("captured.raw")); }
    // Samples recorded from sample 'from' onwards.
    std::vector<int16_t> Captured(size_t from = 0) const;
    size_t CapturedCount() const { return Captured().size(); }

private:
    explicit SoundDevice(bool capturing);
    std::shared_ptr<QTemporaryDir> dir_;
};


// A real message port whose posts are counted.
class PostRecorder {
public:
    PostRecorder();
    int WriteHandle() const { return port_.WriteHandle(); }
    // Every message received, in order.
    const std::vector<uint32_t>& Messages();
    // Runs the event loop until at least count posts have arrived.
    bool WaitForPosts(size_t count);

private:
    std::vector<uint32_t> messages_;
    MessagePort port_;
};

// A figure of /proc/self/status in KB ("VmHWM": the peak resident memory
// so far, "VmSize": the address space now); -1 if unknown.
long ProcessStatusKb(const QByteArray& name);

// The largest magnitude among samples: 0 for silence.
int Loudness(const std::vector<int16_t>& samples);

} // namespace korvel::test
