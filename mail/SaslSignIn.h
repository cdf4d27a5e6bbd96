#pragma once
// What the protocol engines' SASL sign-ins share: the initial responses of
// the mechanisms Korvel uses, and the hint for a clear-text connection to
// a server that offers a secure one.

#include <QByteArray>
#include <QString>

namespace korvel {

// Added, on a connection with Security "None" to a server that offers to
// make it secure, to the server's refusal of a clear-text login and to the
// report that the sign-in's SASL mechanism is not offered: many servers
// take a clear-text login, and list their SASL mechanisms, only once the
// connection is secure.
inline constexpr const char* kSecureConnectionOffered
    = "The server offers a secure connection: choose Security \"STARTTLS (STLS)\" under Change User Information.";

// The initial response, base64, of PLAIN (RFC 4616: user and password),
// XOAUTH2 (user and bearer token) or OAUTHBEARER (RFC 7628: GS2 header
// naming the user, bearer token).
QByteArray SaslInitialResponse(const QString& mechanism, const QString& user, const QString& password,
                               const QString& accessToken);

} // namespace korvel
