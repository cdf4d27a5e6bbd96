#include "app/DesktopSession.h"

#include "app/CheckCycle.h"

namespace korvel {

DesktopSession::DesktopSession(CheckCycle& cycle, std::function<void()> saveState)
    : cycle_(cycle)
    , saveState_(std::move(saveState))
    , follower_(*this, watcher_)
{
    cycle_.OnCheckingSwitched = [this](bool on) { follower_.CheckingSwitched(on); };
    cycle_.SetNetworkMissing([this] { return follower_.NetworkMissing(); });
    watcher_.Start(follower_);
    if (cycle_.CheckingIsOn())
        follower_.CheckingSwitched(true);
}

DesktopSession::~DesktopSession()
{
    cycle_.OnCheckingSwitched = nullptr;
    cycle_.SetNetworkMissing({});
}

bool DesktopSession::CheckingIsOn() const { return cycle_.CheckingIsOn(); }

// A check that waits in its error dialog is not over: the user's answer comes first.
bool DesktopSession::CheckInFlight() const { return cycle_.Checking() || cycle_.Asking(); }

void DesktopSession::CheckNow() { cycle_.StartCheckingMail(); }

void DesktopSession::CloseCheckForSleep() { cycle_.CloseCheckForSleep(); }

void DesktopSession::ResumeTicks() { cycle_.ResumeTicks(); }

void DesktopSession::SaveState()
{
    if (saveState_)
        saveState_();
}

} // namespace korvel
