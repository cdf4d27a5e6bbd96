#pragma once
// TlsChannel runs TLS (OpenSSL) over a connected, non-blocking socket that
// someone else owns and watches. It never waits: every call does what the
// socket allows now and says what it waits for, so the owner can keep
// driving it from its readiness events.
//
// The server is checked the way a mail client must (RFC 8314, RFC 6125):
// TLS 1.2 at least, the chain against the system's trust store (OpenSSL's
// default paths, which honour SSL_CERT_FILE and SSL_CERT_DIR), and the host
// name (or IP address) the user typed. The handshake fails unless all of
// that holds, so nothing can be sent before the check has passed. The name
// goes to SNI and to the check in its ASCII (IDNA A-label) form, without a
// trailing dot; a renegotiation is refused.
//
// The OpenSSL work is done by the module libkorvel_tls.so (TlsSession.h),
// loaded by the first Begin() of the run, so a Korvel that never makes a
// secure connection never carries OpenSSL. When the module cannot be
// loaded, Begin() fails and FailureText() says why.
//
// OpenSSL writes to the socket with write(): a program that uses the
// channel ignores SIGPIPE from its start (IgnoreBrokenPipes, base/Util.h).
//
//     Begin(fd, host) -> Handshake() until Done or Failed
//     -> Read()/Write() -> Shutdown() (close_notify) before the owner closes fd

#include "net/TlsSession.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace korvel {

class TlsChannel {
public:
    // What a call achieved, or what it waits for before it can go on.
    using Progress = TlsSession::Progress;

    // A read takes one TLS record: at most 16 KiB of text.
    static constexpr int kReadChunkBytes = TlsSession::kReadChunkBytes;

    TlsChannel();
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Prepares a client session on fd for host (a name or an IP address).
    // False (FailureText() says why) when it cannot be set up.
    bool Begin(int fd, const QString& host);
    // One step of the handshake: Done, WantRead, WantWrite or Failed.
    Progress Handshake();
    bool HandshakeDone() const { return handshakeDone_; }

    // Appends at most kReadChunkBytes of decrypted text to text: Done when
    // some came, WantRead/WantWrite when none is ready, Closed when the
    // server ended the stream (close_notify, or the connection was lost),
    // Failed on a broken stream. errorNumber is the system's errno for a
    // lost connection, else 0.
    Progress Read(QByteArray& text, int& errorNumber);
    // Writes some of data from its start; written says how much went out.
    Progress Write(const QByteArray& data, qsizetype& written);
    // Decrypted text or unread records wait inside the channel, where the
    // socket's readiness no longer shows them.
    bool HasPending() const;
    // Sends close_notify once, without waiting for the answer.
    void Shutdown();

    // After Done: "TLSv1.3, TLS_AES_256_GCM_SHA384".
    QString Description() const;
    // After Failed: a sentence that names the reason, e.g. "The mail server's
    // certificate is not trusted: self-signed certificate".
    QString FailureText() const;

private:
    std::unique_ptr<TlsSession> session_; // none until Begin() found the module
    bool handshakeDone_ = false;
    QString loadFailure_;
};

} // namespace korvel
