#pragma once
// Waiting in tests that share the thread with the code under test: the wait
// keeps Qt's event loop turning (sockets, timers, queued calls, deferred
// deletes) and ends as soon as the condition holds.

#include <functional>

namespace korvel::test {

// A limit meant to be generous on a slow, busy machine; a wait that
// succeeds ends long before it.
inline constexpr int kGenerousWaitMs = 120000;

// Processes events until condition() is true (returns true) or timeoutMs
// has passed (returns false). The condition is asked first, so a condition
// that already holds returns at once.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kGenerousWaitMs);

// Processes events for the given time whatever happens; for tests that
// must show that something does NOT happen.
void ProcessEventsFor(int milliseconds);

} // namespace korvel::test
