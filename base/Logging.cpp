#include "base/Logging.h"

namespace korvel {

// Only warnings and above are on by default, so the trace (debug lines)
// costs a check.
Q_LOGGING_CATEGORY(lcPop3, "korvel.pop3", QtWarningMsg)
Q_LOGGING_CATEGORY(lcImap, "korvel.imap", QtWarningMsg)
Q_LOGGING_CATEGORY(lcNet, "korvel.net", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFiles, "korvel.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcDialUp, "korvel.dialup", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChrome, "korvel.chrome", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSession, "korvel.session", QtWarningMsg)
Q_LOGGING_CATEGORY(lcOAuth, "korvel.oauth", QtWarningMsg)

} // namespace korvel
