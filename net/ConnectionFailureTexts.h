#pragma once
// The words that follow the fixed texts of a connection that could not be
// made: which server (host and port), and why, in terms the user can act on.

#include <QString>

#include <cstdint>

namespace korvel {

// The server is named as base/ServerText.h's ServerAndPort names it.

// Follows "Socket Not Connected :" (the socket could not start connecting):
// " mail.example.org port 110: " and the reason. A name that did not
// resolve says what that means for the user (a name nobody knows, no
// network to ask) before the resolver's own words; any other code gives
// its WinsockErrorText.
QString NotConnectedDetail(const QString& host, int port, int32_t code);

// Follows "Error: Cannot Connect to the Mail Server:" (a connect refused or
// timed out): the WinsockErrorText of code, then " at mail.example.org port 110".
QString CannotConnectDetail(const QString& host, int port, int32_t code);

} // namespace korvel
