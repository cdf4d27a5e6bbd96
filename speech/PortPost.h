#pragma once
// Posting to a message port: one write() of a SayloomPortMessage record to
// the port's write end. A pipe write this small is atomic, so any thread
// may post.

#include "speech/sayloom.h"

namespace korvel::sayloom {

// False when the record could not be written (no reader, a bad descriptor,
// a full port whose write end is non-blocking, as korvel::MessagePort makes
// it). A post never raises SIGPIPE.
bool PostPortMessage(SayloomWindow window, uint32_t message, int32_t wParam, int32_t lParam);

} // namespace korvel::sayloom
