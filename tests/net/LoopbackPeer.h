#pragma once
// The far end of a test connection on 127.0.0.1: a listening socket on an
// ephemeral port, the accepted connection as a plain blocking descriptor,
// and a wait that runs the event loop until a condition holds.

#include "tests/support/WaitUntil.h"
#include <QByteArray>

#include <functional>

namespace korvel::test {

// Runs the event loop until condition() holds or a generous limit passes;
// returns condition().
// Runs the event loop for a short while, for checks that nothing happens.
void LetEventsRun();

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    ~Descriptor();
    int Get() const { return fd_; }
    int Release();
    void Close();

private:
    int fd_;
};

class LoopbackListener {
public:
    // listening false: bound but refusing every connect.
    explicit LoopbackListener(bool listening = true);
    int Port() const { return port_; }
    // The next connection that the kernel has accepted (blocking; -1 after
    // a generous limit).
    Descriptor Accept();

private:
    Descriptor socket_;
    int port_ = 0;
};

// Blocking helpers on an accepted connection.
void WriteAll(int fd, const QByteArray& bytes);
// Reads until count bytes came or the stream ended.
QByteArray ReadExactly(int fd, int count);
// True when the peer ended the connection within the limit: an orderly
// close, or a reset (a socket closed with bytes unread resets).
bool SeesConnectionEnd(int fd);

} // namespace korvel::test
