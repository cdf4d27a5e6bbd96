#pragma once
// The loopback end of the browser's redirect (RFC 8252, 7.3): a port on
// 127.0.0.1 that hears one connection at a time (the others wait in the
// queue), reads one request of a bounded size in a bounded time, and takes
// only a GET of the redirect path that carries the sign-in's state. Any
// other request gets a plain page that says so and the port goes on
// waiting; a connection past a bound is dropped. The answer taken stays
// open until Finish tells the browser how the sign-in ended. In the
// module libkorvel_oauth.so (Qt only).

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace korvel {

struct TRedirectAnswer {
    QString code; // the authorization code, empty when the provider refused
    QString error; // the provider's error code (RFC 6749, 4.1.2.1)
    QString description; // its error_description, form-decoded
};

class LoopbackRedirect : public QObject {
public:
    // A browser's redirect is a request line of a few hundred bytes and a
    // dozen headers: a request longer than this is not one.
    static constexpr qsizetype kMaxRequestBytes = 8 * 1024;

    // A connection has requestLimitMs to send its whole request.
    explicit LoopbackRedirect(int requestLimitMs);
    ~LoopbackRedirect() override;

    // Listens for the answer that carries state; heard gets it once.
    bool Listen(const QString& state, std::function<void(const TRedirectAnswer&)> heard);
    // Where the browser is sent back to; it stays the same once the port closes.
    QUrl RedirectUri() const { return redirectUri_; }
    // Tells the browser of the answer taken whether Korvel is signed in,
    // and stops listening.
    void Finish(bool signedIn);

private:
    void takeNext();
    void read();
    void respond(QTcpSocket* socket, const char* status, const QString& text);
    void drop();
    void release();
    void stopListening();

    int requestLimitMs_;
    QTcpServer* server_;
    QUrl redirectUri_;
    QByteArray state_;
    std::function<void(const TRedirectAnswer&)> heard_;
    QPointer<QTcpSocket> current_; // the connection being read
    QPointer<QTcpSocket> answered_; // the one whose answer was taken
    QByteArray request_;
    QTimer requestLimit_;
};

} // namespace korvel
