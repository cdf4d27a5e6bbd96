#include "app/SpeechLife.h"

#include "app/MessagePort.h"
#include "notify/SpeakableText.h"
#include "speech/sayloom.h"

#include <QByteArray>

namespace korvel {

namespace {

// The language of every text Korvel speaks, as the speech library reads it.
const QByteArray kSpeechTextLanguage = QByteArrayLiteral("en");

} // namespace

SpeechLife::SpeechLife() = default;

SpeechLife::~SpeechLife() { End(); }

bool SpeechLife::Start()
{
    if (!port_)
        port_ = std::make_unique<MessagePort>([this](uint32_t message, int32_t, int32_t) {
            if (message == WM_SPEECHDONE)
                SpeechDone();
        });
    // Korvel's own texts (the welcome, the summaries) are English, so its
    // voice is chosen by them, not by the user's locale: English words read
    // by the rules of another language are hard to follow. Set once, before
    // the library's first start, when no speech thread runs yet.
    if (qgetenv(SAYLOOM_LANGUAGE_VARIABLE) != kSpeechTextLanguage)
        qputenv(SAYLOOM_LANGUAGE_VARIABLE, kSpeechTextLanguage);
    Available = port_->IsOpen() && BeginOratelEngine(port_->WriteHandle()) > 0;
    held_ = Available;
    return Available;
}

void SpeechLife::End()
{
    // The library must stop posting before the port it posts to goes.
    if (held_)
        EndOratelEngine();
    held_ = false;
}

void SpeechLife::SpeechDone()
{
    // May come twice for one stop; the second changes nothing.
    if (Available)
        Speaking = false;
}

void SpeechLife::Speak(const QString& text) { ::SpeakSomething(SpeakableText(text).constData()); }

void SpeechLife::Stop()
{
    if (Available)
        StopIt();
}

void SpeechLife::SelectMode()
{
    if (Available)
        SelectTTSEngineMode();
}

} // namespace korvel
