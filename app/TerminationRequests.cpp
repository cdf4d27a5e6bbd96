/*
 * Carries signals into the event loop through a pipe: the handler writes to one end, a notifier
 * watches the other, and drain empties it before calling onRequest_.
 */
#include "TerminationRequests.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {

int signalPipe[2] = { -1, -1 };

void onSignal(int)
{
    // The interrupted code may still need errno, which write can change.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationRequests::TerminationRequests(std::function<void()> onRequest, QObject* parent)
    : QObject(parent)
    , onRequest_(std::move(onRequest))
{
    // Non-blocking: a full pipe cannot stall the handler, and drain's read loop ends once the pipe
    // is empty.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { drain(); });

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

TerminationRequests::~TerminationRequests()
{
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        std::signal(signal, SIG_DFL);
}

void TerminationRequests::drain()
{
    char bytes[16];
    // Three signals waiting together leave three bytes but cause one call.
    while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (onRequest_)
        onRequest_();
}

} // namespace korvel
