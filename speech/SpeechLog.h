#pragma once
// Sayloom's part of Korvel's diagnostics channel, "korvel.speech", quiet
// unless turned on (QT_LOGGING_RULES="korvel.speech.debug=true"): why the
// engine or the sound device could not be started.

#include <QLoggingCategory>

namespace korvel::sayloom {

Q_DECLARE_LOGGING_CATEGORY(lcSpeech)

} // namespace korvel::sayloom
