#pragma once
// What Korvel does when the desktop session changes under it: the system
// going to sleep and waking, and the network going and coming back. It only
// decides; the check cycle acts through SessionHost, and the system's sleep
// delay is held through SleepInhibitor. QtCore only, so it runs headless
// with plain fakes; DesktopSessionWatcher feeds it from the system bus.

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace korvel {

// What the follower asks of the check cycle and the main window.
class SessionHost {
public:
    virtual ~SessionHost() = default;

    // Checking is switched on (Start Checking, not stopped since).
    virtual bool CheckingIsOn() const = 0;
    // A check is under way now.
    virtual bool CheckInFlight() const = 0;
    // Runs a check now; the interval goes on from its end.
    virtual void CheckNow() = 0;
    // Ends a check in flight without a dialog, its partial results dropped,
    // and holds the ticks until ResumeTicks.
    virtual void CloseCheckForSleep() = 0;
    virtual void ResumeTicks() = 0;
    // Writes what closing the program writes (the seen keys, the settings).
    virtual void SaveState() = 0;
};

// The system's "delay" sleep lock: while taken, the system waits (a few
// seconds at most) for Korvel before it sleeps.
class SleepInhibitor {
public:
    virtual ~SleepInhibitor() = default;
    virtual void Take() = 0;
    virtual void Release() = 0;
};

// The events the desktop session brings.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    // true: the system is about to sleep; false: it has woken.
    virtual void PrepareForSleep(bool sleeping) = 0;
    // NetworkManager's overall state (its NM_STATE_* number).
    virtual void NetworkState(unsigned state) = 0;
    // NetworkManager left the bus: nothing is known about the network.
    virtual void NetworkStateUnknown() = 0;
};

class SessionFollower final : public SessionEvents {
public:
    // NetworkManager's overall states that matter here.
    enum : unsigned {
        kNetworkAsleep = 10,
        kNetworkDisconnected = 20,
        kNetworkConnectedSite = 60,
        kNetworkConnectedGlobal = 70,
    };
    // A network that comes and goes quickly, or a service that sends the
    // same change over and over, must not start a check at every change: a
    // check that the session asks for comes at most once in this long; one
    // asked for sooner runs when the time is up.
    static constexpr qint64 kMinMsBetweenSessionChecks = 5000;

    SessionFollower(SessionHost& host, SleepInhibitor& inhibitor);

    // Checking was switched on or off.
    void CheckingSwitched(bool on);

    // SessionEvents
    void PrepareForSleep(bool sleeping) override;
    void NetworkState(unsigned state) override;
    void NetworkStateUnknown() override;

    // NetworkManager says there is no network: a tick over the LAN waits
    // instead of connecting. False while nothing is known.
    bool NetworkMissing() const;
    bool Sleeping() const { return sleeping_; }

    // For tests: milliseconds since the last check the session started.
    void SetElapsedSource(std::function<qint64()> sinceLastCheck) { sinceLastCheck_ = std::move(sinceLastCheck); }
    bool CheckWaiting() const { return spacingTimer_.isActive(); }

private:
    static bool NetworkUp(unsigned state);
    // The network is there, or nothing says it is not.
    bool NetworkUsable() const;
    void checkSoon();
    void checkNow();

    SessionHost& host_;
    SleepInhibitor& inhibitor_;
    bool sleeping_ = false;
    bool networkKnown_ = false;
    unsigned networkState_ = 0;
    QElapsedTimer lastCheck_;
    std::function<qint64()> sinceLastCheck_;
    QTimer spacingTimer_;
};

} // namespace korvel
