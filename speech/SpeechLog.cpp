/*
 * Defines lcSpeech with a warning threshold, so debug messages are off by default.
 */
#include "speech/SpeechLog.h"

namespace korvel::sayloom {

Q_LOGGING_CATEGORY(lcSpeech, "korvel.speech", QtWarningMsg)

} // namespace korvel::sayloom
