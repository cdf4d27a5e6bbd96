#pragma once
// Korvel's diagnostics channel: one logging category per area, all quiet
// unless turned on, e.g. QT_LOGGING_RULES="korvel.pop3.debug=true" (or
// "korvel.*.debug=true" for everything, the rule the README and the help
// give). Every trace line is written at debug level (qCDebug), so that rule
// shows all of them; a line at info level would stay hidden by it. What
// goes here is for a bug report:
// the POP3 dialogue (the password masked), the system's reason when a file
// write fails, the dial-up service's answers. No text the user sees and no
// KORVEL.LOG line depends on it.

#include <QLoggingCategory>

namespace korvel {

Q_DECLARE_LOGGING_CATEGORY(lcPop3) // "korvel.pop3": the C:/S: dialogue with the server
Q_DECLARE_LOGGING_CATEGORY(lcImap) // "korvel.imap": the C:/S: dialogue with an IMAP server, secrets masked
Q_DECLARE_LOGGING_CATEGORY(lcNet) // "korvel.net": connects, closes and socket errors
Q_DECLARE_LOGGING_CATEGORY(lcFiles) // "korvel.files": why a file could not be read or written
Q_DECLARE_LOGGING_CATEGORY(lcDialUp) // "korvel.dialup": NetworkManager's calls and answers
Q_DECLARE_LOGGING_CATEGORY(lcChrome) // "korvel.chrome": skin pictures that could not be loaded
Q_DECLARE_LOGGING_CATEGORY(lcOAuth) // "korvel.oauth": the OAuth2 sign-in's requests and their outcome, no token
Q_DECLARE_LOGGING_CATEGORY(lcSession) // "korvel.session": sleep, wake and the network state from the system bus

} // namespace korvel
