#pragma once
// Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread, so that
// a request to end runs the normal close sequence and nothing it saves is
// lost. The handler only writes one byte to a pipe; the work happens later,
// from the event loop.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace korvel {

class TerminationRequests : public QObject {
public:
    // onRequest runs on the main thread, once per signal received.
    explicit TerminationRequests(std::function<void()> onRequest, QObject* parent = nullptr);
    ~TerminationRequests() override;

private:
    void drain();

    std::function<void()> onRequest_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace korvel
