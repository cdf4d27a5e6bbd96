#pragma once
// A message port: what another module (the speech library) posts window
// messages to. The port owns a pipe; its write end is the "window handle"
// handed over, and each post is one write() of a fixed record
// {uint32 message, int32 wParam, int32 lParam}, safe from any thread. The
// read end is watched on the thread that owns the port, which calls the
// handler once per record, in the order posted.

#include "speech/sayloom.h"

#include <QObject>

#include <cstdint>
#include <deque>
#include <functional>

class QSocketNotifier;

namespace korvel {

class MessagePort : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(uint32_t message, int32_t wParam, int32_t lParam)>;

    explicit MessagePort(Handler handler = {}, QObject* parent = nullptr);
    // Closes both ends: a module must stop posting before the port goes.
    ~MessagePort() override;

    MessagePort(const MessagePort&) = delete;
    MessagePort& operator=(const MessagePort&) = delete;

    // False when the pipe could not be made; WriteHandle() is then -1.
    bool IsOpen() const { return writeEnd_ >= 0; }
    // The "window handle" other modules post to. Non-blocking: a post to a
    // full port fails rather than waits.
    int WriteHandle() const { return writeEnd_; }

private:
    void ReadPosts();

    Handler handler_;
    int readEnd_ = -1;
    int writeEnd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QByteArray partial_; // the start of a record not yet complete
    // Records read but not yet handed to the handler. A handler that runs a
    // nested event loop reads newer records into the back of it, behind the
    // ones still waiting, so the order stays the order posted.
    std::deque<SayloomPortMessage> pending_;
};

} // namespace korvel
