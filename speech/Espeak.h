#pragma once
// The process-wide espeak-ng synthesizer. espeak-ng keeps one global state,
// so every call into it goes through this class, one at a time; synthesis
// runs on the calling thread (espeak-ng's synchronous mode). Each call is
// kept short (a piece of a text, one word's phonemes), so none waits long.

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace korvel::sayloom {

// One installed voice: what the library calls a mode.
struct Voice {
    QString name;           // "English (Great Britain)"
    std::string identifier; // espeak-ng's file name, "gmw/en"
    QStringList languages;  // in espeak-ng's order of preference
    std::vector<int> priorities; // of each language; lower is preferred
    QUuid mode;             // derived from the name, the same on every run
};

class Espeak {
public:
    // Pitch and speed ranges of espeak-ng, and its defaults.
    static constexpr int kMinPitch = 0, kMaxPitch = 100, kDefaultPitch = 50;
    static constexpr int kMinSpeed = 80, kMaxSpeed = 450, kDefaultSpeed = 175;

    // The synthesizer, initialised on first use; null when espeak-ng
    // cannot start (its voice data is missing).
    static Espeak* Instance();

    int SampleRate() const { return sampleRate_; }
    QString Version() const { return version_; }
    // Every installed voice, in espeak-ng's listing order.
    const std::vector<Voice>& Voices() const { return voices_; }
    // The voice used for the all-zero mode: the one for the language the
    // texts are spoken in, as the environment names it now: the caller's
    // texts' language, else the user's (UserLanguage.h).
    const Voice* DefaultVoice() const;
    // The voice of mode (the default voice for the all-zero mode); null
    // when no installed voice has it.
    const Voice* FindVoice(const QUuid& mode) const;

    // Receives each block of samples; returns false to stop synthesis.
    using SampleSink = std::function<bool(const int16_t* samples, int count)>;
    // Synthesizes text (UTF-8, plain: no markup, no commands) with voice,
    // pitch and speed, every other setting at espeak-ng's default, whatever
    // an earlier text did. pauseAtEnd ends it with a sentence's pause.
    void Synthesize(const Voice& voice, int pitch, int speed, const std::string& text, bool pauseAtEnd,
                    const SampleSink& sink);
    // The phonemes of text in the International Phonetic Alphabet.
    QString Phonemes(const Voice& voice, const QString& text);

private:
    Espeak() = default;
    bool Start();
    void UseVoice(const Voice& voice);
    void ResetParameters(int pitch, int speed);

    std::mutex mutex_;
    int sampleRate_ = 0;
    QString version_;
    std::vector<Voice> voices_;
    std::string currentVoice_;
};

} // namespace korvel::sayloom
