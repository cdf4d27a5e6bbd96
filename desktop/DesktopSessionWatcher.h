#pragma once
// The desktop session on the system bus: logind's PrepareForSleep and its
// "delay" sleep lock, and NetworkManager's overall State. It hands what it
// hears to SessionEvents and decides nothing itself. A service that is not
// on the bus is simply not heard; one that comes later is picked up, one
// that leaves is forgotten.

#include "desktop/SessionFollower.h"

#include <QDBusServiceWatcher>
#include <QObject>

namespace korvel {

class DesktopSessionWatcher final : public QObject, public SleepInhibitor {
    Q_OBJECT

public:
    // Every call to the services has this limit, so one that hangs costs a
    // late answer, never a frozen program.
    static constexpr int kCallTimeoutMs = 10000;

    explicit DesktopSessionWatcher(QObject* parent = nullptr);
    ~DesktopSessionWatcher() override;

    // Starts listening; events go to events from now on.
    void Start(SessionEvents& events);

    // SleepInhibitor: asks logind for the lock (when logind is there, now or
    // later) and lets it go.
    void Take() override;
    void Release() override;

private slots:
    void prepareForSleep(bool sleeping);
    void networkStateChanged(uint state);

private:
    void requestLock();
    void dropLock();
    void readNetworkState();

    SessionEvents* events_ = nullptr;
    QDBusServiceWatcher services_;
    bool lockWanted_ = false;
    int lockFd_ = -1;
    // Answers to lock requests that were withdrawn meanwhile are let go.
    unsigned lockRequest_ = 0;
    bool lockPending_ = false;
};

} // namespace korvel
