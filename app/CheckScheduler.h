#pragma once
// When Korvel's mailboxes are checked. One interval timer for all of them:
// at each tick a round checks every mailbox one after another, and the
// interval counts from the round's end. A mailbox that cannot be checked at
// its turn (its server's login delay has not passed, the keyring or a
// sign-in has not answered) ends its turn at once and says when it is
// ready; it is then checked in a round of its own, at once, without
// waiting for the interval. Start and Stop Checking, the error dialog's
// "Stop Checking", the system's sleep and the program's close all go
// through here. One account is a round of one. QtCore only.

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace korvel {

class CheckCycle;
class CheckCycleView;
class SettingsOptions;

class CheckScheduler final : public QObject {
    Q_OBJECT

public:
    // view is the main window's; options say whether to dock at Start.
    CheckScheduler(CheckCycleView& view, const SettingsOptions& options, QObject* parent = nullptr);
    ~CheckScheduler() override;

    // The mailboxes, in the order a round checks them. A cycle must outlive
    // its place here (Remove it before it goes).
    void Add(CheckCycle& cycle);
    void Remove(CheckCycle& cycle);

    // The commands of the main window.
    void StartCheckingButtonClick();
    void StopCheckingButtonClick();
    // The interval's tick: a round of every mailbox starts now.
    void MailCheckTimerTimer();
    // A new row picked in the interval box: a different interval restarts the count.
    void CheckIntervalChanged(int row);
    // Only sets the timer's interval (the settings reader at start).
    void SetTimerInterval(int milliseconds);
    // Stops checking as the error dialog's "Stop Checking" does.
    void StopCheckingAfterError();
    // The program is closing: no further check starts, and a check still
    // running ends without its close-event work.
    void Shutdown();

    // The desktop session. The system is about to sleep: a check in flight
    // ends without a word, and no tick comes until ResumeTicks.
    void CloseCheckForSleep();
    void ResumeTicks();
    // The network is back (after a wake or a change): connections made
    // before it may be dead (NetworkReturned), and every mailbox is checked now.
    void CheckAfterNetworkReturn();
    // The mailbox is checked now, in a round of its own unless one runs.
    void CheckSoon(const CheckCycle& cycle) { checkSoon(cycle); }
    // Asked before a check connects over the LAN: while it answers true, a
    // tick connects to nothing and says once that it waits for the network.
    void SetNetworkMissing(std::function<bool()> networkMissing);

    // The connection-status pane is cleared once in each round, as its
    // first connection is made.
    void ClearStatusForConnection();

    // Start Checking was pressed and checking has not stopped since.
    bool CheckingIsOn() const { return switchedOn_; }
    bool StoppedByUser() const { return stoppedByUser_; }
    bool StoppedByError() const { return stoppedByError_; }
    // A mailbox's check is in flight, or its error dialog waits for the user.
    bool Checking() const;
    bool Asking() const;
    QTimer& MailCheckTimer() { return mailCheckTimer_; }

    // Told when checking is switched on (true) or off (false).
    std::function<void(bool on)> OnCheckingSwitched;
    // Told when checking stops (the user, the error dialog, closing) or
    // halts for the system's sleep.
    std::function<void()> OnCheckingHalted;

signals:
    // A round starts: no mailbox has been checked in it yet.
    void RoundStarting();
    // Every mailbox of the round has had its turn.
    void RoundEnded();
    // Checking stopped or halted (Stop, the error dialog, sleep, close).
    void CheckingHalted();
    void NetworkReturned();

private:
    struct Entry {
        CheckCycle* cycle = nullptr;
        // To be checked in the running round or the next one.
        bool due = false;
    };

    void startRound();
    void checkNext();
    void finishRound();
    // The cycle's turn has ended (its check completed, failed or was skipped).
    void turnEnded(const CheckCycle& cycle);
    // The cycle says it can be checked now (its wait is over).
    void checkSoon(const CheckCycle& cycle);
    // The interval counts again, unless checking stopped or a round runs.
    void restartTicks();
    void switchChecking(bool on);
    // Every mailbox's check and wait ends without a word.
    void leaveRound();
    // No round runs and no tick comes; each mailbox's check ends as endCheck ends it.
    void halt(void (CheckCycle::*endCheck)());
    Entry* entryOf(const CheckCycle& cycle);

    CheckCycleView& view_;
    const SettingsOptions& options_;
    std::vector<Entry> entries_;
    QTimer mailCheckTimer_;
    std::function<bool()> networkMissing_;
    // The index of the next mailbox of the running round; the cycle whose turn it is.
    bool running_ = false;
    std::size_t next_ = 0;
    CheckCycle* current_ = nullptr;
    bool statusCleared_ = false;
    bool switchedOn_ = false;
    bool stoppedByUser_ = false;
    bool stoppedByError_ = false;
    bool halted_ = false;
    bool shutDown_ = false;
};

} // namespace korvel
