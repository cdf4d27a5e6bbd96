#include "app/CheckScheduler.h"

#include "app/CheckCycle.h"
#include "app/CheckCycleView.h"
#include "base/CheckIntervals.h"
#include "base/Util.h"
#include "settings/SettingsOptions.h"

#include <algorithm>

namespace korvel {

CheckScheduler::CheckScheduler(CheckCycleView& view, const SettingsOptions& options, QObject* parent)
    : QObject(parent)
    , view_(view)
    , options_(options)
{
    mailCheckTimer_.setInterval(CheckIntervals[0].Milliseconds);
    connect(&mailCheckTimer_, &QTimer::timeout, this, [this] { MailCheckTimerTimer(); });
}

CheckScheduler::~CheckScheduler()
{
    for (Entry& entry : entries_) {
        entry.cycle->OnCheckEnded = nullptr;
        entry.cycle->OnReadyToCheck = nullptr;
        entry.cycle->OnStopChecking = nullptr;
    }
}

void CheckScheduler::Add(CheckCycle& cycle)
{
    entries_.push_back({&cycle, false});
    cycle.OnCheckEnded = [this, &cycle] { turnEnded(cycle); };
    cycle.OnReadyToCheck = [this, &cycle] { checkSoon(cycle); };
    cycle.OnStopChecking = [this] { StopCheckingAfterError(); };
    cycle.SetNetworkMissing(networkMissing_);
}

void CheckScheduler::Remove(CheckCycle& cycle)
{
    cycle.LeaveRoundQuietly();
    cycle.OnCheckEnded = nullptr;
    cycle.OnReadyToCheck = nullptr;
    cycle.OnStopChecking = nullptr;
    const bool itsTurn = current_ == &cycle;
    std::erase_if(entries_, [&cycle](const Entry& entry) { return entry.cycle == &cycle; });
    // A round that was under way starts afresh at the next tick.
    if (running_ || itsTurn) {
        running_ = false;
        current_ = nullptr;
        restartTicks();
    }
}

void CheckScheduler::SetNetworkMissing(std::function<bool()> networkMissing)
{
    networkMissing_ = std::move(networkMissing);
    for (Entry& entry : entries_)
        entry.cycle->SetNetworkMissing(networkMissing_);
}

void CheckScheduler::StartCheckingButtonClick()
{
    WriteLog(QStringLiteral("Will Start MailChecking Now"));
    // Switch to the checking look before the first check runs: a first check
    // that fails at once asks the user, and "Stop Checking" there must leave
    // the window idle rather than be undone by the rest of this command.
    mailCheckTimer_.setInterval(CheckIntervalMilliseconds(view_.CheckIntervalRow()));
    view_.SetMainFormsControlsStatus(false);
    stoppedByUser_ = false;
    switchChecking(true);
    view_.ShowTrayIcon();
    if (options_.DockTheApplication())
        view_.DockToTray();
    MailCheckTimerTimer();
}

void CheckScheduler::StopCheckingButtonClick()
{
    stoppedByUser_ = true;
    leaveRound();
    mailCheckTimer_.stop();
    view_.SetMainFormsControlsStatus(true);
    if (stoppedByError_)
        view_.ShowNotCheckingIcon();
    else
        view_.RemoveTrayIcon();
    view_.StopSpeaking();
    view_.HideMessagesWindow();
    view_.ClearStatus();
    switchChecking(false);
    emit CheckingHalted();
    if (OnCheckingHalted)
        OnCheckingHalted();
}

void CheckScheduler::StopCheckingAfterError()
{
    stoppedByError_ = true;
    StopCheckingButtonClick();
}

void CheckScheduler::MailCheckTimerTimer()
{
    if (shutDown_)
        return;
    if (running_) {
        // A round is under way: the mailbox whose turn it is hears the tick
        // (it notes it in the log and goes on).
        if (current_)
            current_->StartCheckingMail();
        return;
    }
    for (Entry& entry : entries_)
        entry.due = true;
    startRound();
}

void CheckScheduler::CheckIntervalChanged(int row)
{
    const int milliseconds = CheckIntervalMilliseconds(row);
    if (milliseconds != 0)
        SetTimerInterval(milliseconds);
}

void CheckScheduler::SetTimerInterval(int milliseconds)
{
    if (mailCheckTimer_.interval() == milliseconds)
        return;
    // QTimer restarts a running timer when its interval changes, so the next
    // check comes one full new interval from now.
    mailCheckTimer_.setInterval(milliseconds);
}

void CheckScheduler::Shutdown()
{
    switchChecking(false);
    shutDown_ = true;
    halt(&CheckCycle::Shutdown);
}

void CheckScheduler::CloseCheckForSleep()
{
    halted_ = true;
    halt(&CheckCycle::CloseCheckForSleep);
}

void CheckScheduler::halt(void (CheckCycle::*endCheck)())
{
    running_ = false;
    current_ = nullptr;
    mailCheckTimer_.stop();
    for (Entry& entry : entries_)
        (entry.cycle->*endCheck)();
    emit CheckingHalted();
    if (OnCheckingHalted)
        OnCheckingHalted();
}

void CheckScheduler::ResumeTicks()
{
    halted_ = false;
    // While an error dialog waits, its answer decides whether ticks come.
    if (switchedOn_ && !Checking() && !Asking() && !shutDown_)
        restartTicks();
}

void CheckScheduler::CheckAfterNetworkReturn()
{
    emit NetworkReturned();
    MailCheckTimerTimer();
}

void CheckScheduler::ClearStatusForConnection()
{
    // The lines of the mailboxes checked before this one in the round stay.
    if (!std::exchange(statusCleared_, true))
        view_.ClearStatus();
}

bool CheckScheduler::Checking() const
{
    return std::any_of(entries_.cbegin(), entries_.cend(), [](const Entry& entry) { return entry.cycle->Checking(); });
}

bool CheckScheduler::Asking() const
{
    return std::any_of(entries_.cbegin(), entries_.cend(), [](const Entry& entry) { return entry.cycle->Asking(); });
}

void CheckScheduler::startRound()
{
    // The interval counts from the end of the round.
    mailCheckTimer_.stop();
    running_ = true;
    next_ = 0;
    statusCleared_ = false;
    emit RoundStarting();
    checkNext();
}

void CheckScheduler::checkNext()
{
    if (!running_)
        return;
    while (next_ < entries_.size() && !entries_[next_].due)
        ++next_;
    if (next_ >= entries_.size())
        return finishRound();
    Entry& entry = entries_[next_++];
    entry.due = false;
    current_ = entry.cycle;
    entry.cycle->RoundCheck();
}

void CheckScheduler::finishRound()
{
    running_ = false;
    current_ = nullptr;
    emit RoundEnded();
    restartTicks();
    // A mailbox that became ready while the round ran, after its turn.
    const bool again
        = std::any_of(entries_.cbegin(), entries_.cend(), [](const Entry& entry) { return entry.due; });
    if (again)
        QTimer::singleShot(0, this, [this] {
            if (!running_ && !shutDown_ && !halted_ && !stoppedByUser_)
                startRound();
        });
}

void CheckScheduler::turnEnded(const CheckCycle& cycle)
{
    if (running_ && current_ == &cycle && !stoppedByUser_) {
        current_ = nullptr;
        checkNext();
    } else if (!running_ && switchedOn_) {
        // The turn of a round given up meanwhile (the system slept while its
        // error dialog waited): the interval counts from the answer.
        restartTicks();
    }
}

void CheckScheduler::checkSoon(const CheckCycle& cycle)
{
    if (shutDown_ || halted_ || stoppedByUser_)
        return;
    Entry* entry = entryOf(cycle);
    if (!entry)
        return;
    entry->due = true;
    // A running round reaches it, or is followed by another at once.
    if (!running_)
        startRound();
}

void CheckScheduler::restartTicks()
{
    if (!stoppedByUser_ && !shutDown_ && !halted_ && !running_)
        mailCheckTimer_.start();
}

void CheckScheduler::switchChecking(bool on)
{
    if (switchedOn_ == on)
        return;
    switchedOn_ = on;
    if (OnCheckingSwitched)
        OnCheckingSwitched(on);
}

void CheckScheduler::leaveRound()
{
    running_ = false;
    current_ = nullptr;
    for (Entry& entry : entries_) {
        entry.due = false;
        entry.cycle->LeaveRoundQuietly();
    }
}

CheckScheduler::Entry* CheckScheduler::entryOf(const CheckCycle& cycle)
{
    const auto found
        = std::find_if(entries_.begin(), entries_.end(), [&cycle](const Entry& entry) { return entry.cycle == &cycle; });
    return found == entries_.end() ? nullptr : &*found;
}

} // namespace korvel
