// Starting, speaking, stopping and ending: the engine's lifetime.

#include "speech/LibraryState.h"

#include "speech/EngineErrors.h"
#include "speech/Espeak.h"
#include "speech/PortPost.h"
#include "speech/SpeechText.h"

#include <new>

namespace korvel::sayloom {

namespace {

// Turns the engine's end of audio into WM_SPEECHDONE. Lives as long as the
// library; called on the engine's player thread, it only posts.
class EngineNotifySinkType final : public TtsNotifySink {
public:
    void AudioStart() override {}
    void AudioStop() override { PostSpeechDone(); }
};

EngineNotifySinkType EngineNotifySink;

} // namespace

LibraryState& Library()
{
    static LibraryState state;
    return state;
}

void PostSpeechDone()
{
    const SayloomWindow window = Library().NotifyWindow.load();
    if (window >= 0)
        PostPortMessage(window, WM_SPEECHDONE, 0, 0);
}

int32_t SetUpEngine(QUuid* mode)
{
    LibraryState& state = Library();
    state.engine.reset();
    state.audio.reset();
    if (!mode)
        return kOk;

    state.audio = AudioDestination::Create();
    if (!state.audio)
        return kErrorNoAudioDestination;
    Espeak* espeak = Espeak::Instance();
    if (!espeak)
        return kErrorNoVoiceData;
    const Voice* voice = espeak->FindVoice(*mode);
    if (!voice)
        return kErrorNoMatchingMode;
    *mode = voice->mode;

    state.engine = std::make_shared<TtsEngine>(*espeak, *voice, state.audio);
    state.engine->Register(&EngineNotifySink);
    return kOk;
}

} // namespace korvel::sayloom

using namespace korvel::sayloom;

extern "C" {

SAYLOOM_API int32_t BeginOratelEngine(SayloomWindow window)
{
    if (SetUpEngine(&Library().StartMode) != kOk)
        return 0;
    RegisterSpeakNotification(window);
    return 1;
}

SAYLOOM_API int32_t EndOratelEngine(void)
{
    LibraryState& state = Library();
    const bool held = state.engine != nullptr;
    if (held) {
        // Speech cut off by the end is reported to no one.
        state.engine->Register(nullptr);
        state.engine->AudioReset();
    }
    SetUpEngine(nullptr);
    UnRegisterSpeakNotification();
    return held ? 1 : 0;
}

SAYLOOM_API int32_t SpeakSomething(const char* text)
{
    LibraryState& state = Library();
    if (!state.engine) {
        // Nothing will be spoken: say so at once, or the caller would wait
        // for the end of this speech for ever.
        PostSpeechDone();
        return 0;
    }
    try {
        state.engine->TextData(PlainSpeechText(text));
    } catch (const std::bad_alloc&) {
        // No memory for the text: it is not spoken, and its end is told at
        // once like any other.
        PostSpeechDone();
    }
    return 1;
}

SAYLOOM_API int32_t StopIt(void)
{
    LibraryState& state = Library();
    if (state.engine)
        state.engine->AudioReset();
    PostSpeechDone();
    return state.engine ? 1 : 0;
}

SAYLOOM_API int32_t RegisterSpeakNotification(SayloomWindow window)
{
    Library().NotifyWindow.store(window);
    return window;
}

SAYLOOM_API void UnRegisterSpeakNotification(void)
{
    Library().NotifyWindow.store(-1);
}

} // extern "C"
