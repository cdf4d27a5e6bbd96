#pragma once
// The engine's own dialogs, shown modal to their owner (the mode settings
// dialog) and closed by the user: the about box of a voice, and the lexicon,
// where the user types a word, sees its phonemes and hears it.

#include "speech/Espeak.h"

#include <cstdint>
#include <memory>

class QWidget;

namespace korvel::sayloom {

class TtsEngine;

// Both return the dialog's end code (not negative). The lexicon holds the
// engine weakly: once the library lets the engine go, the dialog still
// closes normally but no longer speaks or shows phonemes.
int32_t ShowAboutDialog(QWidget* owner, const Voice& voice, const QString& engineVersion);
int32_t ShowLexiconDialog(QWidget* owner, std::weak_ptr<TtsEngine> engine);

} // namespace korvel::sayloom
