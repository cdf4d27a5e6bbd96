#include "speech/TtsEngine.h"

#include "speech/EngineDialogs.h"
#include "speech/EngineErrors.h"

#include <algorithm>

namespace korvel::sayloom {

namespace {
// Samples handed to the device at a time; a stop is noticed between them.
constexpr size_t kPlayChunk = 1024;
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
        texts_.clear();
        blocks_.clear();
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
        // An empty block marks the text's place, so even a text that makes
        // no sound starts the audio and reports its end.
        blocks_.emplace_back();
        changed_.notify_all();
        lock.unlock();

        espeak_.Synthesize(voice_, pitch, speed, text, [this, run](const int16_t* samples, int count) {
            {
                std::lock_guard guard(mutex_);
                if (Interrupted(run))
                    return false;
                blocks_.emplace_back(samples, samples + count);
            }
            changed_.notify_all();
            return true;
        });

        lock.lock();
        synthesizing_ = false;
        changed_.notify_all();
    }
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

// Plays from the first queued block until nothing is left to play or a
// reset cuts it off; the audio starts and stops once for the whole run.
void TtsEngine::PlayRun()
{
    uint64_t run;
    {
        std::lock_guard lock(mutex_);
        run = generation_;
    }
    Notify(&TtsNotifySink::AudioStart);
    const bool playing = audio_->Open(espeak_.SampleRate());
    bool interrupted = false;
    while (!interrupted) {
        Block block;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return Interrupted(run) || !blocks_.empty() || (texts_.empty() && !synthesizing_);
            });
            if (Interrupted(run)) {
                interrupted = true;
                break;
            }
            if (blocks_.empty())
                break; // everything queued has been played
            block = std::move(blocks_.front());
            blocks_.pop_front();
        }
        for (size_t at = 0; at < block.size(); at += kPlayChunk) {
            {
                std::lock_guard lock(mutex_);
                interrupted = Interrupted(run);
            }
            if (interrupted)
                break;
            if (playing)
                audio_->Write(block.data() + at, std::min(kPlayChunk, block.size() - at));
        }
    }
    if (interrupted)
        audio_->Flush();
    else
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
