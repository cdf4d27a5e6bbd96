#pragma once
// The dial-up decisions that need no bus: what an active connection's state
// means, which connection a hang-up touches, what it tells the user, and whether
// any connection is up. The NetworkManager back end feeds them what the
// service reported; tests feed them plain lists.

#include "dialup/DialUp.h"

#include <QList>
#include <QString>

#include <functional>

namespace korvel {

enum class ConnectionState { Connected, Disconnected, Other };

// One active connection as the service lists it.
struct ActiveConnection {
    QString handle; // the service's handle (an object path for NetworkManager)
    QString name;   // the phone-book entry (profile id) it was started from
    ConnectionState state = ConnectionState::Other;
    QString type; // its profile's connection type ("pppoe", "802-3-ethernet", ...)
};

// True for the NetworkManager connection types a dial-up phone book holds:
// modem and PPP lines (ppp, pppoe, gsm, cdma), a phone dialled over
// Bluetooth (bluetooth) and VPNs (vpn, wireguard). Ethernet, Wi-Fi,
// bridges, the loopback profile and the like are the machine's own network:
// they are neither listed as entries nor taken for a dialled line.
bool IsDialUpConnectionType(const QString& type);

// The dial-up connections of connections, in their order.
QList<ActiveConnection> DialUpConnections(const QList<ActiveConnection>& connections);

// NetworkManager's active-connection states: 2 activated is connected,
// 4 deactivated is disconnected; activating, deactivating and unknown are neither.
ConnectionState ConnectionStateFromNetworkManager(unsigned nmState);

// True when at least one connection is connected, whichever entry it belongs to.
bool AnyConnected(const QList<ActiveConnection>& connections);

// Hangs up through deactivate, which returns the service's error text, or an
// empty text on success.
using Deactivator = std::function<QString(const QString& handle)>;

// Walks every connection in order: a connected one whose name equals entry
// exactly (case-sensitive) is hung up, and a failure is told with its text
// and the caption "Connection Error" (TellDialUpError); a disconnected
// one, of any entry, is told as "Disconnected" with the program's caption.
// Returns 0, or 1 when a hang-up failed.
int HangUpMatching(const QList<ActiveConnection>& connections, const QString& entry,
                   const Deactivator& deactivate, const TellUser& tell);

// The text for a service error: its message, else its name, else a fixed
// text, so the box is never empty.
QString DialUpErrorText(const QString& errorName, const QString& errorMessage);

// Tells errorText with the caption "Connection Error"; an empty text (no
// error) tells nothing.
void TellDialUpError(const QString& errorText, const TellUser& tell);

} // namespace korvel
