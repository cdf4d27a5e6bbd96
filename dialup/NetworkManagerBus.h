#pragma once
// Every call Korvel makes to NetworkManager on the system bus, and nothing
// else: the dial-up decisions live elsewhere. Each call has a time limit, so
// a NetworkManager that hangs costs a wait, never a frozen program. The
// system bus is looked up at every call.

#include "dialup/DialUpDecisions.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace korvel {

// A connection profile: NetworkManager's phone-book entry.
struct ConnectionProfile {
    QString path; // the settings object
    QString id;   // the name the user sees
    QString type; // the connection type ("pppoe", "802-11-wireless", ...)
};

class NetworkManagerBus {
public:
    static constexpr int kDefaultCallTimeoutMs = 10000;

    explicit NetworkManagerBus(int callTimeoutMs = kDefaultCallTimeoutMs);

    // True when NetworkManager answers on the bus now. Does not start it.
    bool Answers() const;

    // The profiles in NetworkManager's order. On failure error holds the
    // service's text and profiles is left as it was.
    bool ListProfiles(QList<ConnectionProfile>& profiles, QString& error) const;

    // Every active connection with its handle, name and state. One that
    // vanishes while it is read is left out.
    bool ListActiveConnections(QList<ActiveConnection>& connections, QString& error) const;

    // Deactivates an active connection; returns the service's error text,
    // empty on success.
    QString Deactivate(const QString& handle) const;

    // Asynchronous forms for a caller that must keep the event loop running.
    // The callbacks run on the event loop, and not at all once context is gone.
    using ActivateDone = std::function<void(const QString& activePath, const QString& error)>;
    void ActivateLater(const QString& profilePath, QObject* context, ActivateDone done) const;
    // The active connection's raw state; nullopt when it cannot be read
    // (NetworkManager removes an active connection once it is down).
    using StateDone = std::function<void(std::optional<unsigned> state)>;
    void ReadStateLater(const QString& activePath, QObject* context, StateDone done) const;
    // Deactivates without waiting for the answer.
    void DeactivateLater(const QString& handle) const;

private:
    int callTimeoutMs_;
};

} // namespace korvel
