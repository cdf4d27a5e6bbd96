#pragma once
// One selected voice on one audio destination: the engine the library
// speaks with. Text is queued and spoken in the background, in order: a
// synthesizer thread turns each text into samples, a piece at a time and
// never more than a few seconds ahead of a player thread that feeds them to
// the sound device. So memory stays small whatever the text's length, a stop
// silences it within one small block, and the calls of the caller's thread
// (settings, the lexicon's phonemes, a stop) never wait for a whole text.

#include "speech/AudioDestination.h"
#include "speech/Espeak.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QWidget;

namespace korvel::sayloom {

// Told when the engine's audio output starts and stops: it stops when the
// queued text has been played, and after a reset that silenced it. Called
// on the engine's player thread.
class TtsNotifySink {
public:
    virtual void AudioStart() = 0;
    virtual void AudioStop() = 0;

protected:
    ~TtsNotifySink() = default;
};

class TtsEngine : public std::enable_shared_from_this<TtsEngine> {
public:
    TtsEngine(Espeak& espeak, Voice voice, std::shared_ptr<AudioDestination> audio);
    // Forgets the sink first, so a speech cut off here is reported to no one.
    ~TtsEngine();

    TtsEngine(const TtsEngine&) = delete;
    TtsEngine& operator=(const TtsEngine&) = delete;

    // The sink lives until it is replaced or the engine ends. Replacing it
    // waits for a notification in progress, so after Register(nullptr)
    // the old sink hears nothing more.
    void Register(TtsNotifySink* sink);

    // Queues text (UTF-8, made plain by PlainSpeechText) and returns at
    // once. Throws std::bad_alloc when memory runs out.
    void TextData(std::string text);
    // Silences the engine and drops every queued text.
    void AudioReset();

    int PitchGet() const;
    void PitchSet(int pitch); // kept within espeak-ng's range
    int SpeedGet() const;
    void SpeedSet(int speed);

    const Voice& Mode() const { return voice_; }

    // The engine's own dialogs, modal to owner; a negative result when the
    // engine has no such dialog.
    int32_t AboutDlg(QWidget* owner);
    int32_t LexiconDlg(QWidget* owner);
    int32_t GeneralDlg(QWidget* owner);
    int32_t TranslateDlg(QWidget* owner);

    // Phonemes of text in this engine's voice (for the lexicon dialog).
    QString Phonemes(const QString& text);

private:
    using Block = std::vector<int16_t>;

    void SynthesizerLoop();
    bool SynthesizeText(const std::string& text, uint64_t run, int pitch, int speed);
    bool KeepSamples(uint64_t run, const int16_t* samples, int count);
    void PlayerLoop();
    void PlayRun();
    bool Interrupted(uint64_t run) const; // call with mutex_ held
    void Notify(void (TtsNotifySink::*event)());

    Espeak& espeak_;
    const Voice voice_;
    const std::shared_ptr<AudioDestination> audio_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> texts_;
    std::deque<Block> blocks_;
    size_t aheadSamples_ = 0; // in blocks_, not yet taken by the player
    bool outOfMemory_ = false; // a block could not be kept: the text ends
    bool synthesizing_ = false; // a text is taken from the queue and not yet fully synthesized
    bool inRun_ = false; // sound is queued or playing, and has not yet fallen silent
    bool quitting_ = false;
    uint64_t generation_ = 0; // advanced by every reset
    int pitch_ = Espeak::kDefaultPitch;
    int speed_ = Espeak::kDefaultSpeed;

    std::mutex sinkMutex_;
    TtsNotifySink* sink_ = nullptr;

    std::thread synthesizer_;
    std::thread player_;
};

} // namespace korvel::sayloom
