#include "TTCPTalkingSocket.h"

#include "base/Logging.h"
#include "net/TlsChannel.h"
#include "net/WinsockErrors.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace korvel {

namespace {

// SendString keeps trying while the kernel has no room, but gives up when
// this many waits in a row bring no progress: the thread must not hang on
// a peer that stopped reading.
constexpr int kSendBusyAttempts = 20;
constexpr int kSendWaitMs = 100;
// The commands a pipelining check keeps in flight (tens of kilobytes) must
// fit in the kernel's send buffer even while the server is busy writing its
// replies and reads nothing: a send that waited for room would stop this
// thread reading those replies, and both sides would wait. Linux starts a
// socket at 16 KiB, growing it only as data is acknowledged.
constexpr int kSendBufferBytes = 256 * 1024;

bool MakeNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags != -1 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Waits at most limitMs for fd to be ready for events (POLLIN, POLLOUT).
void WaitUntilReady(int fd, short events, int limitMs)
{
    pollfd watch{fd, events, 0};
    ::poll(&watch, 1, limitMs);
}

} // namespace

// Linux sockets need no start-up call, so the component always begins with
// a socket of its own. It is never connected (Connect always starts with a
// fresh one); making it tells a failure to make sockets at once.
TTCPTalkingSocket::TTCPTalkingSocket(QObject* owner, TellSetupFailure tellSetupFailure)
    : QObject(owner)
    , tellSetupFailure_(std::move(tellSetupFailure))
{
    PrepareSocket();
}

TTCPTalkingSocket::~TTCPTalkingSocket()
{
    DropSocket();
}

void TTCPTalkingSocket::PrepareSocket()
{
    if (socketHandle_ == -1)
        socketHandle_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socketHandle_ == -1) {
        setupFailed(QStringLiteral("Error creating Socket!"));
        return;
    }
    // Urgent data arrives in the normal stream.
    const int on = 1;
    ::setsockopt(socketHandle_, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
    const int sendBuffer = kSendBufferBytes;
    ::setsockopt(socketHandle_, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    phase_ = Phase::Idle;

    // The watches stay off until a connect is under way: an unconnected
    // socket reports itself writable and hung up, which means nothing yet.
    readNotifier_ = new QSocketNotifier(socketHandle_, QSocketNotifier::Read, this);
    readNotifier_->setEnabled(false);
    connect(readNotifier_, &QSocketNotifier::activated, this, [this] { OnSocketReadable(); });
    writeNotifier_ = new QSocketNotifier(socketHandle_, QSocketNotifier::Write, this);
    writeNotifier_->setEnabled(false);
    connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { OnSocketWritable(); });

    if (!MakeNonBlocking(socketHandle_) || !readNotifier_->isValid() || !writeNotifier_->isValid())
        setupFailed(QStringLiteral("Error setting up socket notification!"));
}

void TTCPTalkingSocket::setupFailed(const QString& text)
{
    qCWarning(lcNet).noquote() << text;
    if (tellSetupFailure_)
        tellSetupFailure_(text);
}

void TTCPTalkingSocket::DropSocket()
{
    // The watches go before the descriptor, so the event loop never polls a
    // closed (or reused) number; they may be inside their own signal now.
    for (QSocketNotifier** notifier : {&readNotifier_, &writeNotifier_}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    tls_.reset();
    tlsReceived_.clear();
    tlsReadWaitsForWrite_ = false;
    if (socketHandle_ != -1) {
        ::close(socketHandle_);
        socketHandle_ = -1;
    }
    phase_ = Phase::NoSocket;
}

bool TTCPTalkingSocket::Connect(const QString& host, int port)
{
    qCDebug(lcNet).noquote() << "connect to" << host << "port" << port;
    DropSocket();
    PrepareSocket();

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    errno = 0;
    const int lookup = ::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found);
    if (lookup != 0) {
        lastError_ = WinsockCodeFromLookup(lookup, errno);
        qCDebug(lcNet).noquote() << "name lookup failed:" << QString::fromUtf8(::gai_strerror(lookup));
        return false;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    remote.sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(socketHandle_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        lastError_ = WinsockCodeFromErrno(errno);
        return false;
    }

    if (::connect(socketHandle_, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
        // An interrupted connect goes on in the background like one under way.
        if (errno != EINPROGRESS && errno != EINTR) {
            lastError_ = WinsockCodeFromErrno(errno);
            return false;
        }
        lastError_ = WSAEWOULDBLOCK;
    }
    // The outcome shows as writability, with the verdict in SO_ERROR.
    phase_ = Phase::Connecting;
    WatchWriting(true);
    return true;
}

bool TTCPTalkingSocket::SendString(const QByteArray& text)
{
    if (tls_)
        return SendSecure(text);
    const char* rest = text.constData();
    size_t restLength = static_cast<size_t>(text.size());
    int busyAttempts = 0;
    // One send even for an empty text, so a dead socket still says so.
    for (;;) {
        const ssize_t sent = ::send(socketHandle_, rest, restLength, MSG_NOSIGNAL);
        if (sent >= 0) {
            rest += sent;
            restLength -= static_cast<size_t>(sent);
            if (restLength == 0)
                return true;
            if (sent > 0)
                busyAttempts = 0;
            continue;
        }
        if (errno == EINTR)
            continue;
        lastError_ = WinsockCodeFromErrno(errno);
        if (lastError_ != WSAEWOULDBLOCK && lastError_ != WSAEINPROGRESS)
            return false;
        if (++busyAttempts >= kSendBusyAttempts) {
            // Tell the owner when the socket takes data again.
            if (phase_ == Phase::Connected || phase_ == Phase::PeerClosed)
                WatchWriting(true);
            return false;
        }
        WaitUntilReady(socketHandle_, POLLOUT, kSendWaitMs);
    }
}

int TTCPTalkingSocket::BytesAvailable()
{
    lastError_ = 0;
    if (tls_)
        return tls_->HandshakeDone() ? int(tlsReceived_.size()) : 0;
    int waiting = 0;
    if (::ioctl(socketHandle_, FIONREAD, &waiting) != 0) {
        lastError_ = WinsockCodeFromErrno(errno);
        return 0;
    }
    return waiting;
}

bool TTCPTalkingSocket::ReceiveString(QByteArray& text, int maxBytes)
{
    if (tls_)
        return ReceiveSecure(text, maxBytes);
    text.clear();
    // Reading is the owner's answer to OnReadRequest: watch for more.
    if (phase_ == Phase::Connected)
        WatchReading(true);

    int waiting = 0;
    if (::ioctl(socketHandle_, FIONREAD, &waiting) != 0) {
        lastError_ = WinsockCodeFromErrno(errno);
        return false;
    }
    const int wanted = (maxBytes > 0 && maxBytes < waiting) ? maxBytes : waiting;
    if (wanted <= 0)
        return false;

    text.resize(wanted);
    const ssize_t received = ::recv(socketHandle_, text.data(), static_cast<size_t>(wanted), 0);
    if (received < 0) {
        lastError_ = WinsockCodeFromErrno(errno);
        text.clear();
        return false;
    }
    lastError_ = 0;
    text.resize(received);
    return true;
}

void TTCPTalkingSocket::Close()
{
    if (socketHandle_ == -1)
        return;
    if (tls_)
        tls_->Shutdown();
    DropSocket();
    Fire(OnClose);
}

QString TTCPTalkingSocket::ErrorText() const
{
    return WinsockErrorText(lastError_);
}

void TTCPTalkingSocket::OnSocketReadable()
{
    if (tls_)
        return tls_->HandshakeDone() ? OnTlsReadable() : ContinueHandshake();
    // Readiness is reported until the bytes are read, so the watch rests
    // until the owner reads (ReceiveString) and one event stands for all.
    WatchReading(false);
    int waiting = 0;
    if (::ioctl(socketHandle_, FIONREAD, &waiting) == 0 && waiting > 0) {
        Notify(FdRead, 0);
        return;
    }
    char probe = 0;
    const ssize_t peeked = ::recv(socketHandle_, &probe, 1, MSG_PEEK);
    if (peeked > 0) {
        Notify(FdRead, 0);
        return;
    }
    if (peeked < 0 && (errno == EAGAIN || errno == EINTR)) {
        WatchReading(true);
        return;
    }
    // Nothing left to read and the stream ended (or broke): the peer closed.
    // The watch stays off, so this is told once.
    phase_ = Phase::PeerClosed;
    Notify(FdClose, peeked == 0 ? 0 : WinsockCodeFromErrno(errno));
}

void TTCPTalkingSocket::OnSocketWritable()
{
    if (tls_ && (!tls_->HandshakeDone() || tlsReadWaitsForWrite_))
        return OnTlsWritable();
    if (phase_ != Phase::Connecting) {
        WatchWriting(false);
        Notify(FdWrite, 0);
        return;
    }
    int connectError = 0;
    socklen_t length = sizeof connectError;
    if (::getsockopt(socketHandle_, SOL_SOCKET, SO_ERROR, &connectError, &length) != 0)
        connectError = errno;
    if (connectError == 0) {
        // The write watch stays on: the socket's first write request follows.
        phase_ = Phase::Connected;
        WatchReading(true);
    } else {
        phase_ = Phase::Failed;
        WatchWriting(false);
    }
    Notify(FdConnect, WinsockCodeFromErrno(connectError));
}

void TTCPTalkingSocket::WatchReading(bool on)
{
    if (readNotifier_)
        readNotifier_->setEnabled(on);
}

void TTCPTalkingSocket::WatchWriting(bool on)
{
    if (writeNotifier_)
        writeNotifier_->setEnabled(on);
}

void TTCPTalkingSocket::Notify(int event, int errorWord)
{
    if (event == FdConnect || event == FdClose)
        qCDebug(lcNet) << (event == FdConnect ? "connect event" : "close event") << "error word" << errorWord;
    switch (event) {
    case FdRead:
        Fire(OnReadRequest);
        break;
    case FdWrite:
        Fire(OnWriteRequest);
        break;
    case FdConnect:
        if (errorWord == 0) {
            Fire(OnConnect); // LastError keeps what Connect left in it
        } else {
            lastError_ = static_cast<uint16_t>(errorWord);
            Fire(OnFailConnect);
        }
        break;
    case FdClose:
        Fire(OnClose); // whatever the error word; the socket is kept
        break;
    default:
        break;
    }
}

void TTCPTalkingSocket::Fire(const TNotifyEvent& event)
{
    // A copy: the handler may reassign the event it runs from.
    if (TNotifyEvent handler = event)
        handler(this);
}

// --- TLS ---

bool TTCPTalkingSocket::StartTls(const QString& host)
{
    tlsFailure_.clear();
    if (phase_ != Phase::Connected || tls_) {
        tlsFailure_ = QStringLiteral("The secure connection to the mail server could not start: "
                                     "the connection is not open");
        return false;
    }
    // From here on the connection carries TLS or nothing, even when the
    // set-up fails: SendString refuses until the handshake is done.
    tls_ = std::make_unique<TlsChannel>();
    if (!tls_->Begin(socketHandle_, host)) {
        tlsFailure_ = tls_->FailureText();
        WatchReading(false);
        WatchWriting(false);
        return false;
    }
    // The handshake starts from the event loop (the socket is writable), so
    // no event fires inside this call.
    WatchReading(false);
    WatchWriting(true);
    return true;
}

QString TTCPTalkingSocket::SecureDescription() const
{
    return tls_ ? tls_->Description() : QString();
}

void TTCPTalkingSocket::ContinueHandshake()
{
    WatchReading(false);
    WatchWriting(false);
    switch (tls_->Handshake()) {
    case TlsChannel::Progress::Done:
        WatchReading(true);
        // The server's first text may already wait inside the channel.
        if (tls_->HasPending())
            QueueTlsRead();
        Fire(OnSecure);
        return;
    case TlsChannel::Progress::WantRead:
        WatchReading(true);
        return;
    case TlsChannel::Progress::WantWrite:
        WatchWriting(true);
        return;
    default:
        // The watches stay off: this connection is finished.
        tlsFailure_ = tls_->FailureText();
        Fire(OnSecureFail);
        return;
    }
}

void TTCPTalkingSocket::OnTlsReadable()
{
    // As in clear text: one event stands for all the text waiting, and the
    // next channel read waits until the owner has taken it.
    WatchReading(false);
    if (tlsReceived_.isEmpty()) {
        int errorNumber = 0;
        switch (tls_->Read(tlsReceived_, errorNumber)) {
        case TlsChannel::Progress::Done:
            break;
        case TlsChannel::Progress::WantRead:
            WatchReading(true);
            return;
        case TlsChannel::Progress::WantWrite:
            tlsReadWaitsForWrite_ = true;
            WatchWriting(true);
            return;
        case TlsChannel::Progress::Closed:
            phase_ = Phase::PeerClosed;
            Notify(FdClose, errorNumber == 0 ? 0 : WinsockCodeFromErrno(errorNumber));
            return;
        default:
            phase_ = Phase::PeerClosed;
            Notify(FdClose, WSAECONNABORTED);
            return;
        }
    }
    Notify(FdRead, 0);
}

void TTCPTalkingSocket::OnTlsWritable()
{
    WatchWriting(false);
    if (!tls_->HandshakeDone())
        return ContinueHandshake();
    tlsReadWaitsForWrite_ = false;
    OnTlsReadable();
}

void TTCPTalkingSocket::QueueTlsRead()
{
    if (tlsReadQueued_)
        return;
    tlsReadQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            tlsReadQueued_ = false;
            if (tls_ && tls_->HandshakeDone() && phase_ == Phase::Connected)
                OnTlsReadable();
        },
        Qt::QueuedConnection);
}

bool TTCPTalkingSocket::SendSecure(const QByteArray& text)
{
    if (!tls_->HandshakeDone()) {
        lastError_ = WSAENOTCONN;
        return false;
    }
    QByteArray rest = text;
    int busyAttempts = 0;
    for (;;) {
        qsizetype written = 0;
        const TlsChannel::Progress progress = tls_->Write(rest, written);
        if (progress == TlsChannel::Progress::Done) {
            rest.remove(0, written);
            if (rest.isEmpty())
                return true;
            busyAttempts = 0;
            continue;
        }
        if (progress != TlsChannel::Progress::WantRead && progress != TlsChannel::Progress::WantWrite) {
            lastError_ = WSAECONNRESET;
            return false;
        }
        if (++busyAttempts >= kSendBusyAttempts) {
            lastError_ = WSAEWOULDBLOCK;
            return false;
        }
        WaitUntilReady(socketHandle_, progress == TlsChannel::Progress::WantRead ? POLLIN : POLLOUT, kSendWaitMs);
    }
}

bool TTCPTalkingSocket::ReceiveSecure(QByteArray& text, int maxBytes)
{
    text.clear();
    if (!tls_->HandshakeDone() || tlsReceived_.isEmpty())
        return false;
    const qsizetype wanted = (maxBytes > 0 && maxBytes < tlsReceived_.size()) ? maxBytes : tlsReceived_.size();
    text = tlsReceived_.left(wanted);
    tlsReceived_.remove(0, wanted);
    lastError_ = 0;
    // Reading is the owner's answer to OnReadRequest: watch for more, and
    // tell again about text still kept here or inside the channel.
    if (phase_ == Phase::Connected) {
        WatchReading(true);
        if (!tlsReceived_.isEmpty() || tls_->HasPending())
            QueueTlsRead();
    }
    return true;
}

} // namespace korvel
