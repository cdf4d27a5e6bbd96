#pragma once
// TTCPTalkingSocket gives its owner one outgoing TCP connection at a time
// and never waits on the network: connecting, receiving and the peer's
// close arrive as events from the event loop of the thread that owns it.
// Only SendString retries in place, briefly, while the kernel is full.
//
// Failures are values: a Boolean result, a Winsock error number in
// LastError (see net/WinsockErrors.h), an event, or, when a socket cannot
// be made or watched, one of two sentences told to the owner's
// TellSetupFailure ("Error creating Socket!", "Error setting up socket
// notification!") at the moment it happens; the operation then goes on.
//
// Events, each passing the component as Sender; an unassigned one is skipped:
//   OnConnect       a connect under way succeeded (LastError untouched)
//   OnFailConnect   it failed; LastError holds why (10061 refused ...)
//   OnReadRequest   bytes are waiting; fires again only after ReceiveString
//                   has been called and bytes are still (or again) waiting
//   OnWriteRequest  the socket takes data: once after OnConnect, and again
//                   when a SendString that gave up on a full socket can go on
//   OnClose         the peer closed the connection (once; the socket is kept
//                   until Close or Connect), or Close dropped the socket
//   OnSecure        StartTls: the server's certificate passed its check and
//                   the connection is secure (SecureDescription says how)
//   OnSecureFail    StartTls: the secure connection could not be made
//                   (SecureFailureText says why)
//
// After StartTls every read and write goes through TLS (net/TlsChannel.h):
// BytesAvailable, ReceiveString and OnReadRequest deal in decrypted text,
// a close_notify or a lost connection is OnClose, Close sends close_notify.
// Nothing can be sent until OnSecure, and the connection never goes back to
// clear text.
//
// States: a new component holds an idle, unconnected socket. Connect from
// any state drops the current socket silently and starts afresh; a failed
// or peer-closed socket stays until Close or Connect.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace korvel {

class TlsChannel;

class TTCPTalkingSocket;
using TNotifyEvent = std::function<void(TTCPTalkingSocket* Sender)>;

// Receives the sentence for a socket that could not be made or watched.
using TellSetupFailure = std::function<void(const QString& text)>;

class TTCPTalkingSocket : public QObject {
    Q_OBJECT
public:
    // The first socket is made here, so a failure is told at once; without
    // tellSetupFailure it only goes to the log.
    explicit TTCPTalkingSocket(QObject* owner = nullptr, TellSetupFailure tellSetupFailure = {});
    // Closes the socket without firing OnClose.
    ~TTCPTalkingSocket() override;

    TNotifyEvent OnReadRequest;
    TNotifyEvent OnWriteRequest;
    TNotifyEvent OnClose;
    TNotifyEvent OnConnect;
    TNotifyEvent OnFailConnect;
    TNotifyEvent OnSecure;
    TNotifyEvent OnSecureFail;

    // The Winsock number last recorded by an operation or event; 0 at first.
    int32_t LastError() const { return lastError_; }
    // The socket's descriptor, -1 when there is none.
    int SocketHandle() const { return socketHandle_; }

    // Starts connecting to host (a name or dotted IPv4 address) at port
    // (its low 16 bits). True: OnConnect or OnFailConnect follows. False:
    // nothing is under way and LastError says why (11001-11004 for a name
    // that does not resolve). Only the first address of the name is tried.
    bool Connect(const QString& host, int port);
    // Sends all of text. False with LastError when the connection fails, or
    // when the peer takes nothing for about two seconds (LastError 10035,
    // and OnWriteRequest follows once it takes data again).
    bool SendString(const QByteArray& text);
    // The number of bytes a read would return now; 0 (LastError set) when
    // that cannot be asked, e.g. after Close.
    int BytesAvailable();
    // Reads what is waiting, at most maxBytes of it when maxBytes > 0, into
    // text. False with an empty text when nothing is waiting (LastError
    // unchanged) or the read fails (LastError set).
    bool ReceiveString(QByteArray& text, int maxBytes);
    // Drops the socket; if there was one, OnClose runs before this returns.
    void Close();
    // A readable sentence for LastError.
    QString ErrorText() const;

    // Starts TLS over the connected socket, checking the server's
    // certificate for host. True: OnSecure or OnSecureFail follows, never
    // inside this call. False: there is no open connection, or TLS cannot be
    // set up (SecureFailureText says why); nothing can be sent any more.
    bool StartTls(const QString& host);
    // After OnSecure: the protocol and cipher, "TLSv1.3, TLS_AES_256_GCM_SHA384".
    QString SecureDescription() const;
    // After OnSecureFail or a failed StartTls: a sentence that names the reason.
    QString SecureFailureText() const { return tlsFailure_; }

private:
    // The socket events, numbered as Winsock numbers them.
    enum SocketEvent : int { FdRead = 1, FdWrite = 2, FdConnect = 16, FdClose = 32 };
    enum class Phase { NoSocket, Idle, Connecting, Connected, Failed, PeerClosed };

    void PrepareSocket();
    void setupFailed(const QString& text);
    void DropSocket();
    void OnSocketReadable();
    void OnSocketWritable();
    void WatchReading(bool on);
    void WatchWriting(bool on);
    // Turns one socket event into the component's event.
    void Notify(int event, int errorWord);
    void Fire(const TNotifyEvent& event);

    // The TLS side: the handshake, and decrypted text kept until it is read.
    void ContinueHandshake();
    void OnTlsReadable();
    void OnTlsWritable();
    void QueueTlsRead();
    bool SendSecure(const QByteArray& text);
    bool ReceiveSecure(QByteArray& text, int maxBytes);

    TellSetupFailure tellSetupFailure_;
    int socketHandle_ = -1;
    int32_t lastError_ = 0;
    Phase phase_ = Phase::NoSocket;
    QSocketNotifier* readNotifier_ = nullptr;
    QSocketNotifier* writeNotifier_ = nullptr;

    std::unique_ptr<TlsChannel> tls_;
    QByteArray tlsReceived_;
    QString tlsFailure_;
    bool tlsReadWaitsForWrite_ = false;
    bool tlsReadQueued_ = false;
};

} // namespace korvel
