/*
 * Plain functions without state of their own: they sort, test and word what the service reported,
 * and act through the callbacks they are given. The type test is shared by the filter here and by
 * the profile lookup of a dial, so both agree on what counts as dial-up.
 */
#include "dialup/DialUpDecisions.h"

#include <QStringList>

#include <algorithm>

namespace korvel {

ConnectionState ConnectionStateFromNetworkManager(unsigned nmState)
{
    switch (nmState) {
    case 2:
        return ConnectionState::Connected;
    case 4:
        return ConnectionState::Disconnected;
    default:
        return ConnectionState::Other;
    }
}

bool IsDialUpConnectionType(const QString& type)
{
    // Built once, at the first call. The comparison is exact, and an empty type is not dial-up.
    static const QStringList kDialUpTypes{QStringLiteral("ppp"),       QStringLiteral("pppoe"),
                                          QStringLiteral("gsm"),       QStringLiteral("cdma"),
                                          QStringLiteral("bluetooth"), QStringLiteral("vpn"),
                                          QStringLiteral("wireguard")};
    return kDialUpTypes.contains(type);
}

QList<ActiveConnection> DialUpConnections(const QList<ActiveConnection>& connections)
{
    QList<ActiveConnection> dialUp;
    for (const ActiveConnection& connection : connections)
        if (IsDialUpConnectionType(connection.type))
            dialUp.append(connection);
    return dialUp;
}

bool AnyConnected(const QList<ActiveConnection>& connections)
{
    // An empty list gives false.
    return std::any_of(connections.begin(), connections.end(), [](const ActiveConnection& c) {
        return c.state == ConnectionState::Connected;
    });
}

int HangUpMatching(const QList<ActiveConnection>& connections, const QString& entry,
                   const Deactivator& deactivate, const TellUser& tell)
{
    int result = 0;
    // The walk does not stop at a match, so two connected lines of the same name are both hung up,
    // and one failure keeps the result at 1 even if the next succeeds. Example: for entry "Work",
    // a connected "Work" is deactivated, a connected "Home" is left alone, and a disconnected
    // "Home" is told as "Disconnected".
    for (const ActiveConnection& connection : connections) {
        if (connection.state == ConnectionState::Connected && connection.name == entry) {
            const QString error = deactivate(connection.handle);
            if (!error.isEmpty()) {
                TellDialUpError(error, tell);
                result = 1;
            }
        } else if (connection.state == ConnectionState::Disconnected) {
            tell(QStringLiteral("Disconnected"), QString());
        }
    }
    return result;
}

QString DialUpErrorText(const QString& errorName, const QString& errorMessage)
{
    if (!errorMessage.isEmpty())
        return errorMessage;
    if (!errorName.isEmpty())
        return errorName;
    return QStringLiteral("The dial-up service reported an error without a description.");
}

void TellDialUpError(const QString& errorText, const TellUser& tell)
{
    if (errorText.isEmpty())
        return;
    tell(errorText, QStringLiteral("Connection Error"));
}

} // namespace korvel
