#pragma once
// Sayloom's module-level state: at most one engine, the window told about
// the end of speech, and the voice table of the settings functions. Used by
// the exports on the caller's user-interface thread; only NotifyWindow is
// also read by the engine's player thread.

#include "speech/AudioDestination.h"
#include "speech/TtsEngine.h"
#include "speech/sayloom.h"

#include <QUuid>

#include <array>
#include <atomic>
#include <memory>

namespace korvel::sayloom {

inline constexpr int32_t kModeTableSize = 1000;
// An EngineIndex from here on keeps the current engine.
inline constexpr int32_t kKeepEngine = kModeTableSize;

struct LibraryState {
    std::atomic<SayloomWindow> NotifyWindow{-1};
    QUuid StartMode; // the voice BeginOratelEngine asks for; all zero at first
    std::shared_ptr<AudioDestination> audio;
    std::shared_ptr<TtsEngine> engine;
    std::array<QUuid, kModeTableSize> ModeTable{};
    bool ModeDialogOpen = false;
};

LibraryState& Library();

// Releases the engine and the audio destination; then, unless mode is null,
// opens the audio destination, selects the voice of *mode (writing the mode
// found back into it) and registers the notify sink. 0 on success, else a
// negative code from EngineErrors.h.
int32_t SetUpEngine(QUuid* mode);

// Posts WM_SPEECHDONE to NotifyWindow when one is registered.
void PostSpeechDone();

} // namespace korvel::sayloom
