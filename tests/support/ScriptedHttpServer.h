#pragma once
// A small HTTP server for the tests on a free loopback port: it reads each
// request (line, headers and a body of Content-Length), keeps it, and sends
// the answer the test set, all at once or as headers and then one body
// byte per tick for ever. It counts the connections still open, so a test
// sees a client let go of one.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>

namespace korvel::test {

class ScriptedHttpServer : public QObject {
public:
    struct TRequest {
        QByteArray method;
        QByteArray target; // path and query as sent
        QByteArray headers;
        QByteArray body;
    };

    // Listens on 127.0.0.1; false when it cannot.
    bool Listen();
    QString Url(const QString& pathAndQuery) const;

    // An answer of status with a JSON (or any) body, and extra header lines.
    static QByteArray Reply(int status, const QByteArray& body, const QByteArray& extraHeaders = {});
    // Every request from now on is answered with these bytes, then closed.
    void Answer(const QByteArray& raw);
    // Every request from now on gets 200 and a long body's headers, then one
    // byte every tickMs, never the end.
    void Trickle(int tickMs);

    const QList<TRequest>& Requests() const { return requests_; }
    int OpenConnections() const { return open_; }

private:
    void accept();
    void read(QTcpSocket* socket);

    QTcpServer server_;
    QByteArray answer_ = Reply(500, "{}");
    int tickMs_ = 0;
    QList<TRequest> requests_;
    int open_ = 0;
};

} // namespace korvel::test
