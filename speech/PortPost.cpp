#include "speech/PortPost.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace korvel::sayloom {

bool PostPortMessage(SayloomWindow window, uint32_t message, int32_t wParam, int32_t lParam)
{
    const SayloomPortMessage record{message, wParam, lParam};

    // A port whose reader has gone must not end the program: hold SIGPIPE
    // back for this thread and take away the one the write raised.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);

    ssize_t written;
    do {
        written = write(window, &record, sizeof record);
    } while (written < 0 && errno == EINTR);
    if (written < 0 && errno == EPIPE) {
        const timespec noWait{};
        sigtimedwait(&pipeSignal, nullptr, &noWait);
    }

    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return written == static_cast<ssize_t>(sizeof record);
}

} // namespace korvel::sayloom
