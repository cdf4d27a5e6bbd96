/*
 * Fetches a list from the bus, narrows it to dial-up connections, then returns, tests or matches
 * it. The service's error text is dropped here, so callers see just false or a non-zero result.
 */
#include "dialup/NetworkManagerDialUp.h"

#include "dialup/DialWindow.h"

namespace korvel {

// bus_ is declared before dialUpAvailable_, so it is already built when its Answers() fills that
// field.
NetworkManagerDialUp::NetworkManagerDialUp(QWidget* dialParent, int callTimeoutMs)
    : bus_(callTimeoutMs), dialParent_(dialParent), dialUpAvailable_(bus_.Answers()),
      dialTimeLimit_(DialAttempt::kDefaultTimeLimit)
{
}

bool NetworkManagerDialUp::IsDialUpInstalled()
{
    return bus_.Answers();
}

bool NetworkManagerDialUp::ListEntries(QStringList& names)
{
    QList<ConnectionProfile> profiles;
    QString error;
    if (!bus_.ListProfiles(profiles, error))
        return false;
    QStringList listed;
    for (const ConnectionProfile& profile : profiles)
        if (IsDialUpConnectionType(profile.type))
            listed.append(profile.id);
    // Replaces the caller's list rather than adding to it; a failed call leaves names as it was.
    names = listed;
    return true;
}

int NetworkManagerDialUp::DialConnection(const QString& entry)
{
    if (!bus_.Answers())
        return 1;
    DialWindow window(bus_, entry, dialTimeLimit_, dialParent_);
    window.exec();
    return window.Connected() ? 0 : 1;
}

int NetworkManagerDialUp::HangUpConnection(const QString& entry, const TellUser& tell)
{
    QList<ActiveConnection> connections;
    QString error;
    // A list that failed while the service still answers is an error, 1.
    if (!bus_.ListActiveConnections(connections, error))
        return bus_.Answers() ? 1 : 0; // no service: nothing to hang up
    return HangUpMatching(
        DialUpConnections(connections), entry, [this](const QString& handle) { return bus_.Deactivate(handle); },
        tell);
}

bool NetworkManagerDialUp::IsInternetConnected()
{
    QList<ActiveConnection> connections;
    QString error;
    // A list that cannot be read counts as not connected.
    return bus_.ListActiveConnections(connections, error) && AnyConnected(DialUpConnections(connections));
}

} // namespace korvel
