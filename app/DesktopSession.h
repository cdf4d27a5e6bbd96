#pragma once
// Korvel following the desktop session: the check scheduler, the decisions of
// SessionFollower and the watcher on the system bus, put together. The
// main window makes one and hands in how to write what closing writes.

#include "desktop/DesktopSessionWatcher.h"
#include "desktop/SessionFollower.h"

#include <functional>

namespace korvel {

class CheckScheduler;

class DesktopSession final : private SessionHost {
public:
    // saveState writes what the close sequence writes (the seen keys, the
    // settings). The scheduler must outlive this.
    DesktopSession(CheckScheduler& scheduler, std::function<void()> saveState);
    ~DesktopSession() override;
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const SessionFollower& Follower() const { return follower_; }

private:
    // SessionHost
    bool CheckingIsOn() const override;
    bool CheckInFlight() const override;
    void CheckNow() override;
    void CloseCheckForSleep() override;
    void ResumeTicks() override;
    void SaveState() override;

    CheckScheduler& scheduler_;
    std::function<void()> saveState_;
    DesktopSessionWatcher watcher_;
    SessionFollower follower_;
};

} // namespace korvel
