#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

namespace korvel::test {

namespace {

// One turn of the loop: blocks until an event comes, and a ticking timer
// makes sure one comes soon, so the deadline and the condition are
// re-checked often without a busy loop.
void ProcessOneTurn()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // Outside exec() deleteLater() would wait forever; deliver it here as a
    // running loop would.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer ticker;
    ticker.start(10);
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        ProcessOneTurn();
    }
    // What the program queued for itself on the way (the end of a check is
    // told from the event loop, and the round's outcome after it) runs
    // before the test looks on, as it would before the user could.
    QCoreApplication::sendPostedEvents();
    return true;
}

void ProcessEventsFor(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    QTimer ticker;
    ticker.start(10);
    while (!deadline.hasExpired())
        ProcessOneTurn();
}

} // namespace korvel::test
