#pragma once
// The modal window through which the user watches a dial: titled with the
// entry's name, it shows the attempt's progress and offers Cancel. It closes
// by itself once the connection is up; after a failure it keeps the reason
// on screen until the user closes it.

#include "dialup/DialAttempt.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace korvel {

class DialWindow : public QDialog {
    Q_OBJECT
public:
    DialWindow(const NetworkManagerBus& bus, const QString& entry,
               std::chrono::milliseconds timeLimit = DialAttempt::kDefaultTimeLimit,
               QWidget* parent = nullptr);

    // True when the window closed with the connection up.
    bool Connected() const { return attempt_.outcome() == DialAttempt::Outcome::Connected; }

    // Cancels a running attempt first; the window closes when it has stopped.
    void reject() override;

private:
    void OnFinished(DialAttempt::Outcome outcome);

    DialAttempt attempt_;
    QLabel* status_;
    QPushButton* button_;
};

} // namespace korvel
