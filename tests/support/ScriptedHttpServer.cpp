/*
 * Plays the server's side of HTTP for a test, driven by the Qt event loop. accept ties each new
 * socket to read, which gathers bytes until a request is whole, records it and replies. The kind
 * of reply is chosen when the request is complete, not when the connection opens, so Answer and
 * Trickle also affect connections already waiting.
 */
#include "tests/support/ScriptedHttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace korvel::test {

namespace {

// No test sends a request of more than a few kilobytes.
constexpr qsizetype kMaxRequestBytes = 1024 * 1024;
// What a trickled answer claims to be: far more than it ever sends.
constexpr int kTrickledBodyBytes = 10 * 1000 * 1000;

} // namespace

bool ScriptedHttpServer::Listen()
{
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedHttpServer::accept);
    return server_.listen(QHostAddress::LocalHost, 0);
}

// Call it after Listen has succeeded: the system picks the port there, and serverPort is 0 before
// that.
QString ScriptedHttpServer::Url(const QString& pathAndQuery) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(pathAndQuery);
}

QByteArray ScriptedHttpServer::Reply(int status, const QByteArray& body, const QByteArray& extraHeaders)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " Status\r\nContent-Type: application/json\r\n"
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders + "\r\n"
        + body;
}

void ScriptedHttpServer::Answer(const QByteArray& raw)
{
    answer_ = raw;
    tickMs_ = 0;
}

void ScriptedHttpServer::Trickle(int tickMs) { tickMs_ = tickMs; }

void ScriptedHttpServer::accept()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        ++open_;
        // Runs whichever side closes, so the count falls for aborted, answered and trickled
        // connections alike.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --open_;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void ScriptedHttpServer::read(QTcpSocket* socket)
{
    // A request may arrive in several reads; what came so far is kept on the socket itself, so
    // connections do not mix.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffer.size() > kMaxRequestBytes)
        return socket->abort();
    socket->setProperty("buffer", buffer);
    const qsizetype headersEnd = buffer.indexOf("\r\n\r\n");
    if (headersEnd < 0)
        return;
    TRequest request;
    const QList<QByteArray> lines = buffer.left(headersEnd).split('\n');
    const QList<QByteArray> words = lines.first().trimmed().split(' ');
    request.method = words.value(0);
    request.target = words.value(1);
    request.headers = buffer.mid(lines.first().size() + 1, headersEnd - lines.first().size() - 1);
    qsizetype length = 0;
    for (const QByteArray& line : lines) {
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // With the blank line found at 60 and a length of 5, the request is whole at 69 bytes: 60, the
    // 4 of CR LF CR LF, and the body.
    if (buffer.size() < headersEnd + 4 + length)
        return;
    request.body = buffer.mid(headersEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    requests_.append(request);
    if (tickMs_ <= 0) {
        socket->write(answer_);
        socket->disconnectFromHost();
        return;
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                  + QByteArray::number(kTrickledBodyBytes) + "\r\n\r\n{");
    // The socket owns the ticker, so deleting the socket after the disconnect also ends the
    // ticking.
    auto* ticker = new QTimer(socket);
    connect(ticker, &QTimer::timeout, socket, [socket] { socket->write(" "); });
    ticker->start(tickMs_);
}

} // namespace korvel::test
