#include "desktop/SessionFollower.h"

#include <limits>

namespace korvel {

SessionFollower::SessionFollower(SessionHost& host, SleepInhibitor& inhibitor)
    : host_(host)
    , inhibitor_(inhibitor)
    , sinceLastCheck_(
          [this] { return lastCheck_.isValid() ? lastCheck_.elapsed() : std::numeric_limits<qint64>::max(); })
{
    spacingTimer_.setSingleShot(true);
    QObject::connect(&spacingTimer_, &QTimer::timeout, &spacingTimer_, [this] {
        if (!sleeping_ && NetworkUsable())
            checkNow();
    });
}

void SessionFollower::CheckingSwitched(bool on)
{
    if (on && !sleeping_)
        inhibitor_.Take();
    if (!on) {
        spacingTimer_.stop();
        inhibitor_.Release();
    }
}

void SessionFollower::PrepareForSleep(bool sleeping)
{
    if (sleeping == sleeping_)
        return; // the same news twice changes nothing
    sleeping_ = sleeping;
    if (sleeping) {
        spacingTimer_.stop();
        // The check in flight ends and the files are written while the
        // system still waits for us; then it may sleep.
        if (host_.CheckingIsOn())
            host_.CloseCheckForSleep();
        host_.SaveState();
        inhibitor_.Release();
        return;
    }
    if (!host_.CheckingIsOn())
        return;
    inhibitor_.Take();
    host_.ResumeTicks();
    // Mail may have come while the system slept; when the network is not
    // back yet, its return brings the check (NetworkState).
    if (NetworkUsable())
        checkSoon();
}

void SessionFollower::NetworkState(unsigned state)
{
    const bool cameBack = networkKnown_ && !NetworkUp(networkState_) && NetworkUp(state);
    networkKnown_ = true;
    networkState_ = state;
    if (cameBack && !sleeping_ && host_.CheckingIsOn())
        checkSoon();
}

void SessionFollower::NetworkStateUnknown()
{
    networkKnown_ = false;
    networkState_ = 0;
}

bool SessionFollower::NetworkMissing() const
{
    return networkKnown_ && (networkState_ == kNetworkAsleep || networkState_ == kNetworkDisconnected);
}

bool SessionFollower::NetworkUp(unsigned state)
{
    return state == kNetworkConnectedSite || state == kNetworkConnectedGlobal;
}

bool SessionFollower::NetworkUsable() const { return !networkKnown_ || NetworkUp(networkState_); }

void SessionFollower::checkSoon()
{
    const qint64 since = sinceLastCheck_();
    if (since >= kMinMsBetweenSessionChecks)
        return checkNow();
    if (!spacingTimer_.isActive())
        spacingTimer_.start(static_cast<int>(kMinMsBetweenSessionChecks - since));
}

void SessionFollower::checkNow()
{
    spacingTimer_.stop();
    // A check under way already brings what a new one would.
    if (!host_.CheckingIsOn() || host_.CheckInFlight())
        return;
    lastCheck_.start();
    host_.CheckNow();
}

} // namespace korvel
