// The OpenSSL side of TlsChannel, built as the module libkorvel_tls.so: the
// only part of Korvel that links OpenSSL. Its one exported symbol is the
// factory; everything else stays inside the module.

#include "net/TlsSession.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <openssl/x509_vfy.h>

#include <QUrl>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <type_traits>

namespace korvel {

namespace {

bool IsIpAddress(const QByteArray& host)
{
    unsigned char address[sizeof(in6_addr)];
    return ::inet_pton(AF_INET, host.constData(), address) == 1
        || ::inet_pton(AF_INET6, host.constData(), address) == 1;
}

// The form of host that goes to SNI and to the certificate check.
QByteArray CheckedName(const QString& host)
{
    QString name = host;
    // "mail.example.org." names the same host as "mail.example.org".
    if (name.size() > 1 && name.endsWith(u'.'))
        name.chop(1);
    const QByteArray bytes = name.toUtf8();
    if (IsIpAddress(bytes))
        return bytes;
    // An internationalized name goes out in its IDNA A-label form, the form
    // certificates carry. A plain ASCII name that IDNA refuses (an
    // underscore, say) is left to OpenSSL's own check as it stands.
    const QByteArray ace = QUrl::toAce(name);
    if (ace.isEmpty() && bytes == name.toLatin1())
        return bytes;
    return ace;
}

QString CertificateFailureText(long verifyResult, const QString& host)
{
    const QString reason = QString::fromUtf8(X509_verify_cert_error_string(verifyResult));
    switch (verifyResult) {
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return QStringLiteral("The mail server's certificate is not made out to %1: %2").arg(host, reason);
    case X509_V_ERR_CERT_HAS_EXPIRED:
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return QStringLiteral("The mail server's certificate is out of date: ") + reason;
    default:
        return QStringLiteral("The mail server's certificate is not trusted: ") + reason;
    }
}

class OpenSslSession final : public TlsSession {
public:
    OpenSslSession() = default;
    ~OpenSslSession() override
    {
        SSL_free(ssl_);
        SSL_CTX_free(context_);
    }
    OpenSslSession(const OpenSslSession&) = delete;
    OpenSslSession& operator=(const OpenSslSession&) = delete;

    bool Begin(int fd, const QString& host) override;
    Progress Handshake() override;
    Progress Read(QByteArray& text, int& errorNumber) override;
    Progress Write(const QByteArray& data, qsizetype& written) override;
    bool HasPending() const override;
    void Shutdown() override;
    QString Description() const override;
    QString FailureText() const override { return failure_; }

private:
    // during names the step for a failure's text; nullptr for the handshake.
    Progress Outcome(int result, const char* during);
    void RecordFailure(const char* during);

    SSL_CTX* context_ = nullptr;
    SSL* ssl_ = nullptr;
    QString host_;
    bool handshakeDone_ = false;
    QString failure_;
};

} // namespace

bool OpenSslSession::Begin(int fd, const QString& host)
{
    host_ = host;
    const QByteArray hostBytes = host.contains(QChar(0)) ? QByteArray() : CheckedName(host);
    ERR_clear_error();
    SSL_CTX* context = context_ = SSL_CTX_new(TLS_client_method());
    if (!context) {
        RecordFailure("setting up");
        return false;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // A renegotiation would let the server start a new handshake in the
    // middle of the session (and costs the client work each time it asks).
    SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    // A write may be retried from a moved buffer, and may go out in parts.
    SSL_CTX_set_mode(context, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
    if (SSL_CTX_set_default_verify_paths(context) != 1) {
        RecordFailure("loading the trusted certificates");
        return false;
    }
    SSL* ssl = ssl_ = SSL_new(context);
    if (!ssl || SSL_set_fd(ssl, fd) != 1) {
        RecordFailure("setting up");
        return false;
    }
    // An address is checked against the certificate's IP entries and is
    // never sent as the server name (RFC 6066 allows only names there).
    const bool named = IsIpAddress(hostBytes)
        ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), hostBytes.constData()) == 1
        : SSL_set_tlsext_host_name(ssl, hostBytes.constData()) == 1 && SSL_set1_host(ssl, hostBytes.constData()) == 1;
    if (hostBytes.isEmpty() || !named) {
        failure_ = QStringLiteral("The mail server's name cannot be checked against its certificate: ") + host;
        return false;
    }
    // RFC 6125: a wildcard stands for a whole left-most label only.
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set_connect_state(ssl);
    return true;
}

TlsSession::Progress OpenSslSession::Handshake()
{
    ERR_clear_error();
    const int result = SSL_connect(ssl_);
    if (result == 1) {
        handshakeDone_ = true;
        return Progress::Done;
    }
    const Progress progress = Outcome(result, nullptr);
    // A handshake never ends in an orderly close: that is a failure too.
    if (progress == Progress::Closed) {
        failure_ = QStringLiteral("The secure connection to the mail server failed: the server closed the connection");
        return Progress::Failed;
    }
    if (progress == Progress::Failed) {
        const long verifyResult = SSL_get_verify_result(ssl_);
        if (verifyResult != X509_V_OK)
            failure_ = CertificateFailureText(verifyResult, host_);
    }
    return progress;
}

TlsSession::Progress OpenSslSession::Read(QByteArray& text, int& errorNumber)
{
    errorNumber = 0;
    const qsizetype start = text.size();
    text.resize(start + kReadChunkBytes);
    size_t received = 0;
    ERR_clear_error();
    errno = 0;
    const int result = SSL_read_ex(ssl_, text.data() + start, kReadChunkBytes, &received);
    text.resize(start + (result == 1 ? qsizetype(received) : 0));
    if (result == 1)
        return Progress::Done;
    const int savedErrno = errno;
    const Progress progress = Outcome(result, "reading");
    if (progress == Progress::Closed)
        errorNumber = savedErrno;
    return progress;
}

TlsSession::Progress OpenSslSession::Write(const QByteArray& data, qsizetype& written)
{
    written = 0;
    if (data.isEmpty())
        return Progress::Done; // TLS has no empty write
    size_t sent = 0;
    ERR_clear_error();
    const int result = SSL_write_ex(ssl_, data.constData(), size_t(data.size()), &sent);
    if (result == 1) {
        written = qsizetype(sent);
        return Progress::Done;
    }
    return Outcome(result, "sending");
}

bool OpenSslSession::HasPending() const { return ssl_ && SSL_has_pending(ssl_) == 1; }

void OpenSslSession::Shutdown()
{
    if (!handshakeDone_)
        return;
    ERR_clear_error();
    SSL_shutdown(ssl_);
    ERR_clear_error();
}

QString OpenSslSession::Description() const
{
    if (!handshakeDone_)
        return {};
    return QStringLiteral("%1, %2").arg(QString::fromUtf8(SSL_get_version(ssl_)),
                                        QString::fromUtf8(SSL_get_cipher_name(ssl_)));
}

TlsSession::Progress OpenSslSession::Outcome(int result, const char* during)
{
    switch (SSL_get_error(ssl_, result)) {
    case SSL_ERROR_WANT_READ:
        return Progress::WantRead;
    case SSL_ERROR_WANT_WRITE:
        return Progress::WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return Progress::Closed;
    case SSL_ERROR_SYSCALL:
        // The connection was lost (or ended without close_notify).
        if (ERR_peek_error() == 0)
            return Progress::Closed;
        break;
    case SSL_ERROR_SSL:
        // OpenSSL 3 calls a plain end of the stream an error of its own.
        if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
            return Progress::Closed;
        break;
    default:
        break;
    }
    RecordFailure(during);
    return Progress::Failed;
}

void OpenSslSession::RecordFailure(const char* during)
{
    const unsigned long error = ERR_peek_error();
    const char* reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
    QString why = reason ? QString::fromUtf8(reason) : QStringLiteral("an unknown error");
    if (error == 0 && errno != 0)
        why = QString::fromUtf8(std::strerror(errno));
    failure_ = QStringLiteral("The secure connection to the mail server failed")
        + (during ? QStringLiteral(" while ") + QString::fromLatin1(during) : QString()) + QStringLiteral(": ") + why;
    ERR_clear_error();
}

} // namespace korvel

extern "C" __attribute__((visibility("default"))) korvel::TlsSession* korvel_create_tls()
{
    return new korvel::OpenSslSession;
}
static_assert(std::is_same_v<decltype(korvel_create_tls), korvel::CreateTlsSession>);
