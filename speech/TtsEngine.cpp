#include "speech/TtsEngine.h"

#include "speech/EngineDialogs.h"
#include "speech/EngineErrors.h"
#include "speech/SpeechText.h"

#include <algorithm>
#include <chrono>
#include <new>

namespace korvel::sayloom {

namespace {
// Samples handed to the device at a time; a stop is noticed between them.
constexpr size_t kPlayChunk = 1024;
// How far synthesis may run ahead of the player, in seconds of sound:
// enough that the player never waits for the next piece on a busy
// machine, small enough that a text of any length needs little memory
// (a second is 44 KB; one piece of up to kMaxPieceBytes comes on top).
constexpr size_t kMaxAheadSeconds = 3;
// The pause between two texts spoken one after the other, in milliseconds:
// about a sentence's, so each text is heard as its own.
constexpr size_t kPauseBetweenTextsMs = 300;
} // namespace

TtsEngine::TtsEngine(Espeak& espeak, Voice voice, std::shared_ptr<AudioDestination> audio)
    : espeak_(espeak), voice_(std::move(voice)), audio_(std::move(audio))
{
    synthesizer_ = std::thread([this] { SynthesizerLoop(); });
    player_ = std::thread([this] { PlayerLoop(); });
}

TtsEngine::~TtsEngine()
{
    Register(nullptr);
    {
        std::lock_guard lock(mutex_);
        quitting_ = true;
        texts_.clear();
        blocks_.clear();
    }
    changed_.notify_all();
    synthesizer_.join();
    player_.join();
}

void TtsEngine::Register(TtsNotifySink* sink)
{
    std::lock_guard lock(sinkMutex_);
    sink_ = sink;
}

void TtsEngine::Notify(void (TtsNotifySink::*event)())
{
    std::lock_guard lock(sinkMutex_);
    if (sink_)
        (sink_->*event)();
}

void TtsEngine::TextData(std::string text)
{
    {
        std::lock_guard lock(mutex_);
        texts_.push_back(std::move(text));
    }
    changed_.notify_all();
}

void TtsEngine::AudioReset()
{
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        inRun_ = false;
        texts_.clear();
        blocks_.clear();
        aheadSamples_ = 0;
    }
    changed_.notify_all();
}

int TtsEngine::PitchGet() const
{
    std::lock_guard lock(mutex_);
    return pitch_;
}

void TtsEngine::PitchSet(int pitch)
{
    std::lock_guard lock(mutex_);
    pitch_ = std::clamp(pitch, Espeak::kMinPitch, Espeak::kMaxPitch);
}

int TtsEngine::SpeedGet() const
{
    std::lock_guard lock(mutex_);
    return speed_;
}

void TtsEngine::SpeedSet(int speed)
{
    std::lock_guard lock(mutex_);
    speed_ = std::clamp(speed, Espeak::kMinSpeed, Espeak::kMaxSpeed);
}

bool TtsEngine::Interrupted(uint64_t run) const
{
    return quitting_ || generation_ != run;
}

void TtsEngine::SynthesizerLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quitting_ || !texts_.empty(); });
        if (quitting_)
            return;
        const std::string text = std::move(texts_.front());
        texts_.pop_front();
        const uint64_t run = generation_;
        const int pitch = pitch_;
        const int speed = speed_;
        synthesizing_ = true;
        bool marked = true;
        try {
            // A block marks the text's place, so even a text that makes no
            // sound starts the audio and reports its end. It is silent: empty
            // when the text starts the sound, a short pause when it follows
            // another text whose sound has not yet fallen silent.
            const size_t pause =
                inRun_ ? static_cast<size_t>(espeak_.SampleRate()) * kPauseBetweenTextsMs / 1000 : 0;
            blocks_.emplace_back(pause, int16_t{0});
            aheadSamples_ += pause;
            inRun_ = true;
        } catch (const std::bad_alloc&) {
            marked = false;
        }
        changed_.notify_all();
        lock.unlock();
        if (marked)
            SynthesizeText(text, run, pitch, speed);
        else
            Notify(&TtsNotifySink::AudioStop); // no memory even to begin: the text ends here
        lock.lock();
        synthesizing_ = false;
        changed_.notify_all();
    }
}

// Synthesizes text a piece at a time, each piece only once the player has
// less than kMaxAheadSeconds of sound left to play. False when a reset cut it off or
// memory ran out; what was made of it is still played.
bool TtsEngine::SynthesizeText(const std::string& text, uint64_t run, int pitch, int speed)
{
    const size_t maxAhead = static_cast<size_t>(espeak_.SampleRate()) * kMaxAheadSeconds;
    const Espeak::SampleSink sink = [this, run](const int16_t* samples, int count) {
        return KeepSamples(run, samples, count);
    };
    size_t at = 0;
    while (at < text.size()) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return Interrupted(run) || aheadSamples_ < maxAhead; });
            if (Interrupted(run))
                return false;
        }
        const Piece piece = NextPiece(text, at);
        try {
            espeak_.Synthesize(voice_, pitch, speed, text.substr(at, piece.end - at), piece.endsSentence, sink);
        } catch (const std::bad_alloc&) {
            return false;
        }
        std::lock_guard lock(mutex_);
        const bool cut = Interrupted(run) || outOfMemory_;
        outOfMemory_ = false;
        if (cut)
            return false;
        at = piece.end;
    }
    return true;
}

// The synthesizer's sink: queues a block for the player. False stops the
// piece: after a reset, or when there is no memory for the block (which
// ends the text).
bool TtsEngine::KeepSamples(uint64_t run, const int16_t* samples, int count)
{
    {
        std::lock_guard lock(mutex_);
        if (Interrupted(run))
            return false;
        try {
            blocks_.emplace_back(samples, samples + count);
        } catch (const std::bad_alloc&) {
            outOfMemory_ = true;
            return false;
        }
        aheadSamples_ += static_cast<size_t>(count);
    }
    changed_.notify_all();
    return true;
}

void TtsEngine::PlayerLoop()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return quitting_ || !blocks_.empty(); });
        if (quitting_)
            return;
        lock.unlock();
        PlayRun();
        lock.lock();
    }
}

// Plays from the first queued block until the sound has fallen silent
// with nothing left to play, or a reset cuts it off; the audio starts and
// stops once for the whole run. Once everything queued has gone to the
// device, the player waits out the sound the device still holds in a wait
// that a reset cuts and a newly queued text ends: that text goes on in
// the same run, so the caller hears of one end for both. A reset closes the
// device, which drops what it still holds; only the last moments are left
// to a drain that cannot be cut.
void TtsEngine::PlayRun()
{
    using Clock = std::chrono::steady_clock;
    uint64_t run;
    {
        std::lock_guard lock(mutex_);
        run = generation_;
    }
    Notify(&TtsNotifySink::AudioStart);
    const int rate = espeak_.SampleRate();
    const bool playing = audio_->Open(rate);
    Clock::time_point soundEnds = Clock::now(); // when the device will have played all it was given
    bool interrupted = false;
    bool silent = false;
    while (!interrupted && !silent) {
        Block block;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return Interrupted(run) || !blocks_.empty() || (texts_.empty() && !synthesizing_);
            });
            if (blocks_.empty() && !Interrupted(run)) {
                // Everything queued is in the device: wait out its sound.
                const bool more = changed_.wait_until(lock, soundEnds, [&] {
                    return Interrupted(run) || !blocks_.empty() || !texts_.empty() || synthesizing_;
                });
                // Decided under the lock, so a text queued from here on
                // starts a run of its own.
                silent = !more;
                if (silent)
                    inRun_ = false;
            }
            if (Interrupted(run)) {
                interrupted = true;
                break;
            }
            if (blocks_.empty())
                continue; // silent, or a text is on its way: look again
            block = std::move(blocks_.front());
            blocks_.pop_front();
            aheadSamples_ -= block.size();
        }
        changed_.notify_all(); // room for the synthesizer
        for (size_t at = 0; at < block.size(); at += kPlayChunk) {
            {
                std::lock_guard lock(mutex_);
                interrupted = Interrupted(run);
            }
            if (interrupted || !playing)
                break;
            const size_t count = std::min(kPlayChunk, block.size() - at);
            soundEnds = std::max(soundEnds, Clock::now())
                        + std::chrono::microseconds(count * 1'000'000 / static_cast<size_t>(rate));
            audio_->Write(block.data() + at, count);
        }
    }
    if (!interrupted)
        audio_->Drain();
    audio_->Close();
    Notify(&TtsNotifySink::AudioStop);
}

QString TtsEngine::Phonemes(const QString& text)
{
    return espeak_.Phonemes(voice_, text);
}

int32_t TtsEngine::AboutDlg(QWidget* owner)
{
    return ShowAboutDialog(owner, voice_, espeak_.Version());
}

int32_t TtsEngine::LexiconDlg(QWidget* owner)
{
    return ShowLexiconDialog(owner, weak_from_this());
}

int32_t TtsEngine::GeneralDlg(QWidget*)
{
    return kErrorNotImplemented;
}

int32_t TtsEngine::TranslateDlg(QWidget*)
{
    return kErrorNotImplemented;
}

} // namespace korvel::sayloom
