/*
 * Turns bytes arriving in a pipe into handler calls. The notifier runs ReadPosts, which empties
 * the pipe, cuts the bytes into records and hands them over one by one; partial_ and pending_
 * carry what is left from one call to the next.
 */
#include "app/MessagePort.h"

#include "speech/sayloom.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvel {

namespace {
constexpr qsizetype kRecordSize = sizeof(SayloomPortMessage);
static_assert(kRecordSize == 12, "a posted record is three 32-bit words");
} // namespace

MessagePort::MessagePort(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler))
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    notifier_ = new QSocketNotifier(readEnd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &MessagePort::ReadPosts);
}

MessagePort::~MessagePort()
{
    // The notifier goes first, so it never watches a closed descriptor.
    delete notifier_;
    if (readEnd_ >= 0)
        close(readEnd_);
    if (writeEnd_ >= 0)
        close(writeEnd_);
}

void MessagePort::ReadPosts()
{
    // Take everything waiting before calling the handler, which may run a
    // nested event loop and come back here.
    char buffer[64 * kRecordSize];
    for (;;) {
        const ssize_t count = read(readEnd_, buffer, sizeof buffer);
        if (count > 0) {
            partial_.append(buffer, count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        break;
    }
    // With 30 bytes waiting, two records are queued, 24 bytes removed and 6 kept for the next
    // read.
    const qsizetype whole = partial_.size() / kRecordSize;
    for (qsizetype i = 0; i < whole; ++i) {
        SayloomPortMessage post;
        std::memcpy(&post, partial_.constData() + i * kRecordSize, kRecordSize);
        pending_.push_back(post);
    }
    partial_.remove(0, whole * kRecordSize);

    // The handler may end the port (the main window closing): stop then.
    const QPointer<MessagePort> alive(this);
    while (alive && !pending_.empty()) {
        // The record leaves the queue before the call, so a nested ReadPosts cannot deliver it
        // twice. The handler is copied because the call may destroy the port and handler_ with it.
        const SayloomPortMessage post = pending_.front();
        pending_.pop_front();
        const Handler handler = handler_;
        if (handler)
            handler(post.message, post.wParam, post.lParam);
    }
}

} // namespace korvel
