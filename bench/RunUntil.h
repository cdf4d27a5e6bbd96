#pragma once
// The benches' wait: runs the event loop until done() or the limit, waking
// at least every pollMs (a finer poll where the bench measures latency).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

namespace korvel::bench {

template <typename Done> bool RunUntil(Done done, qint64 limitMs, int pollMs = 50)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, pollMs);
    }
    return true;
}

} // namespace korvel::bench
