#pragma once
// One interactive dial of a phone-book entry, without widgets: it finds the
// profile, asks NetworkManager to activate it and follows the active
// connection's state until it is up, goes down, is cancelled or runs out of
// time. It never blocks the event loop while it waits; the dial window shows
// its progress and forwards Cancel.

#include "dialup/NetworkManagerBus.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace korvel {

class DialAttempt : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Pending, Connected, Failed, Cancelled };

    // Long enough for a modem to dial, answer and log in.
    static constexpr std::chrono::milliseconds kDefaultTimeLimit{std::chrono::minutes(2)};

    DialAttempt(const NetworkManagerBus& bus, QString entry, QObject* parent = nullptr);

    // Takes effect at Start.
    void SetTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

    void Start();
    // Stops a pending attempt and deactivates what it started. Finished
    // follows once nothing of ours is left half-started.
    void Cancel();

    Outcome outcome() const { return outcome_; }
    bool IsPending() const { return outcome_ == Outcome::Pending; }

signals:
    void ProgressChanged(const QString& text);
    void Finished(korvel::DialAttempt::Outcome outcome);

private:
    void OnActivated(const QString& activePath, const QString& error);
    void Poll();
    void OnState(std::optional<unsigned> state);
    void OnTimeLimit();
    void SetProgress(const QString& text);
    void Finish(Outcome outcome, const QString& text);

    const NetworkManagerBus& bus_;
    QString entry_;
    std::chrono::milliseconds timeLimit_ = kDefaultTimeLimit;
    Outcome outcome_ = Outcome::Pending;
    QString activePath_;
    bool activationPending_ = false;
    bool cancelRequested_ = false;
    bool readPending_ = false;
    QTimer pollTimer_;
    QTimer limitTimer_;
};

} // namespace korvel
