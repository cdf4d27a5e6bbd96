#pragma once
// A TCP relay on 127.0.0.1 that holds every chunk for a fixed delay in each
// direction before passing it on: a slow network for the check-speed
// benchmark on a machine without a traffic shaper. It counts the bytes the
// server sent and can hide PIPELINING from the CAPA reply, so one server
// serves both the pipelined and the sequential session.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>
#include <QTimer>

#include <deque>
#include <memory>
#include <vector>

class QTcpSocket;

namespace korvel::bench {

class DelayProxy : public QObject {
public:
    // The delay in microseconds; a timer's resolution is a millisecond, so
    // a chunk may wait up to one more.
    DelayProxy(quint16 serverPort, qint64 delayEachWayUs);
    ~DelayProxy() override;

    bool Listen();
    quint16 Port() const { return listener_.serverPort(); }
    void SetHidePipelining(bool hide) { hidePipelining_ = hide; }
    // Bytes the server sent through the relay since the last reset.
    qint64 ServerBytes() const { return serverBytes_; }
    void ResetCounters() { serverBytes_ = 0; }

private:
    // One direction of one connection: chunks waiting for their time.
    struct Lane {
        QTcpSocket* from = nullptr;
        QTcpSocket* to = nullptr;
        std::deque<std::pair<qint64, QByteArray>> queue; // due time (us), bytes
        QTimer timer;
        bool fromClosed = false;
    };
    struct Link {
        std::unique_ptr<QTcpSocket> client;
        std::unique_ptr<QTcpSocket> server;
        Lane up; // client to server
        Lane down; // server to client
        bool capaPassed = false;
    };

    void Accept();
    void Read(Link& link, Lane& lane, bool fromServer);
    void Flush(Lane& lane);
    qint64 NowUs() const { return clock_.nsecsElapsed() / 1000; }

    quint16 serverPort_;
    qint64 delayUs_;
    bool hidePipelining_ = false;
    qint64 serverBytes_ = 0;
    QTcpServer listener_;
    QElapsedTimer clock_;
    std::vector<std::unique_ptr<Link>> links_;
};

} // namespace korvel::bench
