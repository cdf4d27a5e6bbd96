/*
 * Ties a dial attempt to a small dialog: progress goes straight to the label, and the attempt's
 * end decides how the dialog closes. The user's wish to close passes through reject, which turns
 * it into a cancel while the attempt is pending.
 */
#include "dialup/DialWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace korvel {

DialWindow::DialWindow(const NetworkManagerBus& bus, const QString& entry,
                       std::chrono::milliseconds timeLimit, QWidget* parent)
    : QDialog(parent), attempt_(bus, entry), status_(new QLabel(this)),
      button_(new QPushButton(tr("Cancel"), this))
{
    setWindowTitle(entry);
    setModal(true);
    status_->setTextFormat(Qt::PlainText); // holds the entry name and service texts
    status_->setWordWrap(true);
    status_->setMinimumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(status_);
    layout->addWidget(button_, 0, Qt::AlignRight);

    connect(button_, &QPushButton::clicked, this, &DialWindow::reject);
    connect(&attempt_, &DialAttempt::ProgressChanged, status_, &QLabel::setText);
    connect(&attempt_, &DialAttempt::Finished, this, &DialWindow::OnFinished);
    // Must precede Start, which hands the limit to its timer.
    attempt_.SetTimeLimit(timeLimit);
    // Starts once the window runs its own event loop.
    QTimer::singleShot(0, &attempt_, &DialAttempt::Start);
}

void DialWindow::reject()
{
    // Escape lands here as well as the button. Cancel may finish at once or only after
    // NetworkManager answers; either way OnFinished closes the window.
    if (attempt_.IsPending()) {
        button_->setEnabled(false);
        attempt_.Cancel();
        return;
    }
    QDialog::reject();
}

void DialWindow::OnFinished(DialAttempt::Outcome outcome)
{
    switch (outcome) {
    case DialAttempt::Outcome::Connected:
        accept();
        break;
    case DialAttempt::Outcome::Cancelled:
        QDialog::reject();
        break;
    default:
        // The button stays connected to reject, which now closes the window because the attempt is
        // no longer pending.
        button_->setText(tr("Close"));
        button_->setEnabled(true);
        break;
    }
}

} // namespace korvel
