#include "net/ConnectionFailureTexts.h"

#include "base/ServerText.h"
#include "net/WinsockErrors.h"

namespace korvel {

namespace {

// What a failed name lookup means for the user; empty for other codes.
QString LookupReason(int32_t code)
{
    switch (code) {
    case WSAHOST_NOT_FOUND:
        return QStringLiteral("no host of that name is known (is the server's name right?)");
    case WSATRY_AGAIN:
        return QStringLiteral("the name could not be looked up (is this computer connected to a network?)");
    case WSANO_RECOVERY:
        return QStringLiteral("the name server could not look the name up");
    case WSANO_DATA:
        return QStringLiteral("the name has no IPv4 address");
    default:
        return {};
    }
}

} // namespace

QString NotConnectedDetail(const QString& host, int port, int32_t code)
{
    const QString reason = LookupReason(code);
    const QString why
        = reason.isEmpty() ? WinsockErrorText(code) : reason + QStringLiteral(". ") + WinsockErrorText(code);
    return u' ' + ServerAndPort(host, port) + QStringLiteral(": ") + why;
}

QString CannotConnectDetail(const QString& host, int port, int32_t code)
{
    // The tabs that end one fixed sentence would leave a gap before the server.
    QString text = WinsockErrorText(code);
    while (text.endsWith(u'\t'))
        text.chop(1);
    return text + QStringLiteral(" at ") + ServerAndPort(host, port);
}

} // namespace korvel
