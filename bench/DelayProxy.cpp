/*
 * Accepts clients on a loopback port, opens one connection to the server for each, and moves bytes
 * between the two through a pair of lanes. Read stamps incoming bytes with a due time and queues
 * them; Flush writes what is due and arms the lane's one-shot timer for the rest. Everything is
 * driven by Qt signals, so the thread's event loop has to turn for bytes to move.
 */
#include "bench/DelayProxy.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace korvel::bench {

DelayProxy::DelayProxy(quint16 serverPort, qint64 delayEachWayUs)
    : serverPort_(serverPort)
    , delayUs_(delayEachWayUs)
{
    clock_.start();
    connect(&listener_, &QTcpServer::newConnection, this, &DelayProxy::Accept);
}

DelayProxy::~DelayProxy()
{
    // Sockets closing as the links go must not reach lanes already gone.
    for (auto& link : links_) {
        link->client->disconnect();
        link->server->disconnect();
    }
}

bool DelayProxy::Listen()
{
    // Port 0 lets the system pick a free port, which Port() reports afterwards.
    return listener_.listen(QHostAddress::LocalHost, 0);
}

void DelayProxy::Accept()
{
    while (QTcpSocket* client = listener_.nextPendingConnection()) {
        auto link = std::make_unique<Link>();
        link->client.reset(client);
        client->setParent(nullptr);
        link->server = std::make_unique<QTcpSocket>();
        link->up.from = link->client.get();
        link->up.to = link->server.get();
        link->down.from = link->server.get();
        link->down.to = link->client.get();
        Link& l = *link;
        for (Lane* lane : { &l.up, &l.down }) {
            lane->timer.setSingleShot(true);
            lane->timer.setTimerType(Qt::PreciseTimer);
            connect(&lane->timer, &QTimer::timeout, this, [this, lane] { Flush(*lane); });
            const bool fromServer = lane == &l.down;
            connect(lane->from, &QTcpSocket::readyRead, this, [this, &l, lane, fromServer] { Read(l, *lane, fromServer); });
            connect(lane->from, &QTcpSocket::disconnected, this, [this, lane] {
                lane->fromClosed = true;
                Flush(*lane);
            });
        }
        // Bytes the client sends before the server is reached wait in the
        // client socket's buffer; readyRead comes again for new ones only.
        connect(l.server.get(), &QTcpSocket::connected, this, [this, &l] { Read(l, l.up, false); });
        l.server->connectToHost(QHostAddress::LocalHost, serverPort_);
        // The lambdas above keep pointers into the link. It lives on the heap, so a growing vector
        // moves only the owning pointer.
        links_.push_back(std::move(link));
    }
}

void DelayProxy::Read(Link& link, Lane& lane, bool fromServer)
{
    QByteArray bytes = lane.from->readAll();
    if (bytes.isEmpty())
        return;
    if (fromServer) {
        // Counted before the edit below, so hiding PIPELINING does not lower the figure.
        serverBytes_ += bytes.size();
        // The CAPA reply comes early, in one chunk; the first chunk holding
        // its end is the one to change.
        if (hidePipelining_ && !link.capaPassed && bytes.contains("\r\n.\r\n")) {
            bytes.replace("PIPELINING\r\n", "");
            link.capaPassed = true;
        }
    }
    lane.queue.emplace_back(NowUs() + delayUs_, std::move(bytes));
    // An active timer is already set for an earlier chunk: the delay is constant, so due times
    // never decrease along the queue.
    if (!lane.timer.isActive())
        Flush(lane);
}

void DelayProxy::Flush(Lane& lane)
{
    const qint64 now = NowUs();
    while (!lane.queue.empty() && lane.queue.front().first <= now) {
        if (lane.to->state() == QAbstractSocket::ConnectedState)
            lane.to->write(lane.queue.front().second);
        lane.queue.pop_front();
    }
    if (!lane.queue.empty()) {
        // Rounds up to whole milliseconds: 2400 us left gives 3 ms. Rounding down would wake the
        // lane before the chunk is due.
        lane.timer.start(int((lane.queue.front().first - now + 999) / 1000));
        return;
    }
    // The close is passed on only once the queue is empty, so it cannot overtake delayed bytes.
    if (lane.fromClosed && lane.to->state() == QAbstractSocket::ConnectedState)
        lane.to->disconnectFromHost();
}

} // namespace korvel::bench
