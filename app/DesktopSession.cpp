/*
 * Joins the check scheduler to the session follower in both directions. Callbacks set here carry
 * switches of checking to the follower and let the scheduler ask it about the network; the
 * overrides pass the follower's calls back to the scheduler.
 */
#include "app/DesktopSession.h"

#include "app/CheckScheduler.h"

namespace korvel {

DesktopSession::DesktopSession(CheckScheduler& scheduler, std::function<void()> saveState)
    : scheduler_(scheduler)
    , saveState_(std::move(saveState))
    , follower_(*this, watcher_)
{
    scheduler_.OnCheckingSwitched = [this](bool on) { follower_.CheckingSwitched(on); };
    scheduler_.SetNetworkMissing([this] { return follower_.NetworkMissing(); });
    watcher_.Start(follower_);
    // Checking may already be on, and the callback tells only of later switches.
    if (scheduler_.CheckingIsOn())
        follower_.CheckingSwitched(true);
}

DesktopSession::~DesktopSession()
{
    // Both callbacks capture this, and the scheduler lives on.
    scheduler_.OnCheckingSwitched = nullptr;
    scheduler_.SetNetworkMissing({});
}

bool DesktopSession::CheckingIsOn() const { return scheduler_.CheckingIsOn(); }

// A check that waits in its error dialog is not over: the user's answer comes first.
bool DesktopSession::CheckInFlight() const { return scheduler_.Checking() || scheduler_.Asking(); }

void DesktopSession::CheckNow() { scheduler_.CheckAfterNetworkReturn(); }

void DesktopSession::CloseCheckForSleep() { scheduler_.CloseCheckForSleep(); }

void DesktopSession::ResumeTicks() { scheduler_.ResumeTicks(); }

void DesktopSession::SaveState()
{
    if (saveState_)
        saveState_();
}

} // namespace korvel
