/*
 * Dials one entry as a chain of callbacks. Start looks the profile up and asks for its activation,
 * OnActivated keeps the returned path, and Poll then reads the state on each timer tick until
 * OnState meets an end. Cancel and the time limit can cut in at any step, so each callback first
 * checks whether the attempt is still pending. All endings go through Finish.
 */
#include "dialup/DialAttempt.h"

#include <algorithm>
#include <utility>

namespace korvel {

namespace {
constexpr std::chrono::milliseconds kPollInterval{250};
}

DialAttempt::DialAttempt(const NetworkManagerBus& bus, QString entry, QObject* parent)
    : QObject(parent), bus_(bus), entry_(std::move(entry))
{
    pollTimer_.setInterval(kPollInterval);
    connect(&pollTimer_, &QTimer::timeout, this, &DialAttempt::Poll);
    limitTimer_.setSingleShot(true);
    connect(&limitTimer_, &QTimer::timeout, this, &DialAttempt::OnTimeLimit);
}

void DialAttempt::Start()
{
    QList<ConnectionProfile> profiles;
    QString error;
    if (!bus_.ListProfiles(profiles, error)) {
        Finish(Outcome::Failed, tr("The connections could not be listed: %1").arg(error));
        return;
    }
    const auto profile = std::find_if(profiles.cbegin(), profiles.cend(),
                                      [this](const ConnectionProfile& p) {
                                          // The name alone is not enough: an Ethernet profile with
                                          // the same id is passed over. Of several matches the
                                          // first listed wins.
                                          return p.id == entry_ && IsDialUpConnectionType(p.type);
                                      });
    if (profile == profiles.cend()) {
        Finish(Outcome::Failed, tr("There is no connection named \"%1\".").arg(entry_));
        return;
    }
    SetProgress(tr("Starting \"%1\"...").arg(entry_));
    // Until the answer comes there is no path to deactivate, so this flag tells Cancel to wait for
    // it. The limit starts here too and covers the wait for the answer.
    activationPending_ = true;
    limitTimer_.start(timeLimit_);
    bus_.ActivateLater(profile->path, this, [this](const QString& activePath, const QString& error) {
        OnActivated(activePath, error);
    });
}

void DialAttempt::Cancel()
{
    if (!IsPending() || cancelRequested_)
        return;
    cancelRequested_ = true;
    if (activationPending_) {
        // The connection's handle comes with the answer; deactivate it then.
        SetProgress(tr("Cancelling..."));
        return;
    }
    if (!activePath_.isEmpty())
        bus_.DeactivateLater(activePath_);
    Finish(Outcome::Cancelled, tr("Cancelled."));
}

void DialAttempt::OnActivated(const QString& activePath, const QString& error)
{
    activationPending_ = false;
    // OnTimeLimit had no path yet, so a connection that started late is taken down here.
    if (!IsPending()) {
        // Ran out of time while NetworkManager was still answering.
        if (!activePath.isEmpty())
            bus_.DeactivateLater(activePath);
        return;
    }
    activePath_ = activePath;
    if (cancelRequested_) {
        // Cancel returns at once while the flag is set, so it is cleared first. With activePath_
        // stored above, this second call deactivates the connection and finishes.
        cancelRequested_ = false;
        Cancel();
        return;
    }
    if (!error.isEmpty()) {
        Finish(Outcome::Failed, tr("The connection could not be started: %1").arg(error));
        return;
    }
    SetProgress(tr("Connecting..."));
    Poll();
    pollTimer_.start();
}

void DialAttempt::Poll()
{
    // One read at a time: if an answer takes 600 ms, the ticks at 250 and 500 ms are skipped.
    if (readPending_ || activePath_.isEmpty())
        return;
    readPending_ = true;
    bus_.ReadStateLater(activePath_, this, [this](std::optional<unsigned> state) {
        readPending_ = false;
        OnState(state);
    });
}

void DialAttempt::OnState(std::optional<unsigned> state)
{
    if (!IsPending() || cancelRequested_)
        return;
    // NetworkManager drops an active connection soon after it goes down.
    const unsigned nmState = state.value_or(4);
    switch (nmState) {
    case 1:
        SetProgress(tr("Connecting..."));
        break;
    case 2:
        Finish(Outcome::Connected, tr("Connected."));
        break;
    case 3:
        SetProgress(tr("Disconnecting..."));
        break;
    case 4:
        Finish(Outcome::Failed, tr("The connection went down before it was up."));
        break;
    default:
        break;
    }
}

void DialAttempt::OnTimeLimit()
{
    if (!IsPending())
        return;
    if (!activePath_.isEmpty())
        bus_.DeactivateLater(activePath_);
    // Reached when the user cancelled but the activation answer never came within the limit.
    if (cancelRequested_)
        Finish(Outcome::Cancelled, tr("Cancelled."));
    else
        Finish(Outcome::Failed, tr("The connection did not come up in time."));
}

void DialAttempt::SetProgress(const QString& text)
{
    emit ProgressChanged(text);
}

void DialAttempt::Finish(Outcome outcome, const QString& text)
{
    pollTimer_.stop();
    limitTimer_.stop();
    // Set before the signals, so a slot that asks IsPending already sees the end. The text goes
    // out before Finished.
    outcome_ = outcome;
    SetProgress(text);
    emit Finished(outcome);
}

} // namespace korvel
