/*
 * Runs a small HTTP listener that waits for the browser's redirect. takeNext moves a queued
 * connection into current_ and starts its time limit, and read gathers the request until it can be
 * refused, dropped or accepted. An accepted socket moves to answered_, the port closes and the
 * callback runs once; Finish later writes the closing page to that socket. Whenever current_ is
 * given up, release queues takeNext, which does nothing once heard_ is empty.
 */
#include "oauth/LoopbackRedirect.h"

#include "oauth/ProviderText.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <utility>

namespace korvel {

namespace {

// The path of the redirect URI Korvel registers with the sign-in.
constexpr QByteArrayView kRedirectPath = "/";

const QString kSignedInPage = QStringLiteral("Korvel is signed in. You may close this page.");
const QString kFailedPage
    = QStringLiteral("Korvel's sign-in did not succeed. You may close this page: Korvel tells you why.");
const QString kNotTheAnswerPage = QStringLiteral("This is not the answer Korvel's sign-in is waiting for.");

// Every connection, also one that waits in the queue, holds at most one
// request's worth of bytes: Qt stops reading a socket whose buffer is full.
class BoundedServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        // Set before the socket gets its descriptor, so the bound holds from the first byte. The
        // one byte over the limit lets read tell an oversized request from one that just fits.
        socket->setReadBufferSize(LoopbackRedirect::kMaxRequestBytes + 1);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }
};

// The same time whatever the first difference: the state is a secret.
bool SameSecret(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    // ORs every differing bit together instead of stopping at the first mismatch; only a
    // difference in length returns early.
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// The fields of the redirect's query, each name's first value; the
// others are ignored.
QHash<QString, QString> QueryFields(const QByteArray& query)
{
    QHash<QString, QString> fields;
    for (const QByteArray& field : query.split('&')) {
        const qsizetype equals = field.indexOf('=');
        const QString name = FormDecoded(equals < 0 ? field : field.left(equals));
        // "code=a&code=b" keeps "a". A field without "=" is stored with a null string.
        if (!fields.contains(name))
            fields.insert(name, equals < 0 ? QString() : FormDecoded(field.mid(equals + 1)));
    }
    return fields;
}

} // namespace

LoopbackRedirect::LoopbackRedirect(int requestLimitMs)
    : requestLimitMs_(requestLimitMs)
    , server_(new BoundedServer(this))
{
    requestLimit_.setSingleShot(true);
    connect(&requestLimit_, &QTimer::timeout, this, &LoopbackRedirect::drop);
    connect(server_, &QTcpServer::newConnection, this, &LoopbackRedirect::takeNext);
}

LoopbackRedirect::~LoopbackRedirect() = default;

bool LoopbackRedirect::Listen(const QString& state, std::function<void(const TRedirectAnswer&)> heard)
{
    state_ = state.toUtf8();
    heard_ = std::move(heard);
    // Port 0 lets the system pick a free port, so the redirect address can only be built after
    // listening has succeeded.
    if (!server_->listen(QHostAddress::LocalHost, 0))
        return false;
    redirectUri_.setScheme(QStringLiteral("http"));
    redirectUri_.setHost(QStringLiteral("127.0.0.1"));
    redirectUri_.setPort(server_->serverPort());
    redirectUri_.setPath(QString::fromLatin1(kRedirectPath.data(), kRedirectPath.size()));
    return true;
}

void LoopbackRedirect::Finish(bool signedIn)
{
    // Cleared first, so that the takeNext queued by drop finds no callback and returns.
    heard_ = nullptr;
    stopListening();
    if (current_)
        drop();
    // Emptying answered_ keeps a second Finish from writing again. The pointer is also null when
    // no answer was taken or the browser's socket has already been deleted.
    if (QTcpSocket* socket = std::exchange(answered_, nullptr))
        respond(socket, "200 OK", signedIn ? kSignedInPage : kFailedPage);
}

void LoopbackRedirect::takeNext()
{
    if (current_ || !heard_)
        return;
    QTcpSocket* socket = server_->nextPendingConnection();
    if (!socket)
        return;
    current_ = socket;
    request_.clear();
    connect(socket, &QTcpSocket::readyRead, this, &LoopbackRedirect::read);
    // The comparison matters because a socket may disconnect after it has stopped being the
    // current one, and must not then release its successor.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == current_)
            release();
        socket->deleteLater();
    });
    requestLimit_.start(requestLimitMs_);
    // Bytes may have arrived while the connection was queued, before readyRead was connected, and
    // no further signal need follow.
    read();
}

void LoopbackRedirect::read()
{
    QTcpSocket* socket = current_;
    if (!socket)
        return;
    // Reads only up to the bound in total. At 8193 bytes without a blank line the connection is
    // dropped; at 8192 it may still wait for more, until the timer fires.
    request_ += socket->read(kMaxRequestBytes + 1 - request_.size());
    qsizetype end = request_.indexOf("\r\n\r\n");
    if (end < 0)
        end = request_.indexOf("\n\n");
    if (end < 0 || end > kMaxRequestBytes) {
        if (request_.size() > kMaxRequestBytes)
            drop();
        return;
    }
    // "GET /?code=x&state=y HTTP/1.1" splits into exactly three words; trimmed() removes the
    // carriage return.
    const QList<QByteArray> words = request_.left(request_.indexOf('\n')).trimmed().split(' ');
    if (words.size() != 3 || !words[2].startsWith("HTTP/1.") || !words[1].startsWith('/'))
        return respond(socket, "400 Bad Request", kNotTheAnswerPage);
    if (words[0] != "GET")
        return respond(socket, "405 Method Not Allowed", kNotTheAnswerPage);
    const QByteArray& target = words[1];
    const qsizetype question = target.indexOf('?');
    if (target.left(question < 0 ? target.size() : question) != kRedirectPath)
        return respond(socket, "404 Not Found", kNotTheAnswerPage);
    const QHash<QString, QString> fields = QueryFields(question < 0 ? QByteArray() : target.mid(question + 1));
    // Checked before code or error is used, so a request with another state gets a page and the
    // port goes on waiting.
    if (!SameSecret(fields.value(QStringLiteral("state")).toUtf8(), state_))
        return respond(socket, "400 Bad Request", kNotTheAnswerPage);
    const TRedirectAnswer answer {fields.value(QStringLiteral("code")), fields.value(QStringLiteral("error")),
                                  fields.value(QStringLiteral("error_description"))};
    // The answer: the port hears no one else, and the browser waits for
    // Finish to learn how the sign-in ended.
    disconnect(socket, &QTcpSocket::readyRead, this, &LoopbackRedirect::read);
    // Stops the time limit as well, which would otherwise drop the connection Finish has to
    // answer.
    release();
    answered_ = socket;
    stopListening();
    // The callback is moved out before it runs, so it may call Finish, which clears heard_,
    // without destroying itself. No member is touched after it.
    if (auto heard = std::exchange(heard_, nullptr))
        heard(answer);
}

void LoopbackRedirect::respond(QTcpSocket* socket, const char* status, const QString& text)
{
    // What the connection sends from now on is not read.
    disconnect(socket, &QTcpSocket::readyRead, this, &LoopbackRedirect::read);
    // Content-Length below counts these UTF-8 bytes, newline included, not characters.
    const QByteArray body = text.toUtf8() + '\n';
    socket->write(QByteArray("HTTP/1.1 ") + status
                  + "\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\nConnection: close\r\n"
                  + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // Closes once the written bytes are sent, and the disconnected handler then deletes the
    // socket. In case that signal already came, current_ is compared again before the release.
    socket->disconnectFromHost();
    if (socket == current_)
        release();
}

void LoopbackRedirect::drop()
{
    if (QTcpSocket* socket = current_) {
        // Comes before abort(), which can emit disconnected at once; with current_ already empty,
        // the handler does not release a second time.
        release();
        socket->abort();
        socket->deleteLater();
    }
}

// The connection in hand is done with: the next in the queue is heard.
void LoopbackRedirect::release()
{
    current_ = nullptr;
    requestLimit_.stop();
    request_.clear();
    // Queued so that the next connection is not started from inside read or a socket's signal. If
    // another was taken meanwhile, takeNext returns.
    QMetaObject::invokeMethod(this, &LoopbackRedirect::takeNext, Qt::QueuedConnection);
}

void LoopbackRedirect::stopListening()
{
    // Empties the queue of connections not yet heard. The answered socket has already left it, so
    // it stays open for Finish.
    while (QTcpSocket* waiting = server_->nextPendingConnection()) {
        waiting->abort();
        waiting->deleteLater();
    }
    server_->close();
}

} // namespace korvel
