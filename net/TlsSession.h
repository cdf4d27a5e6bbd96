#pragma once
// The TLS work behind TlsChannel, done by OpenSSL in the module
// libkorvel_tls.so (net/OpenSslSession.cpp). The program sees only this
// interface, so it carries OpenSSL in memory only from its first secure
// connection on (base/OptionalModule.h). Each call means what the
// TlsChannel call of the same name means (net/TlsChannel.h).
//
// Program and module are built together from one tree: the interface needs
// no version of its own.

#include <QByteArray>
#include <QString>

namespace korvel {

class TlsSession {
public:
    enum class Progress { Done, WantRead, WantWrite, Closed, Failed };

    // One TLS record holds at most 16 KiB of text: a read takes one record.
    static constexpr int kReadChunkBytes = 16 * 1024;

    virtual ~TlsSession() = default;

    virtual bool Begin(int fd, const QString& host) = 0;
    virtual Progress Handshake() = 0;
    virtual Progress Read(QByteArray& text, int& errorNumber) = 0;
    virtual Progress Write(const QByteArray& data, qsizetype& written) = 0;
    virtual bool HasPending() const = 0;
    virtual void Shutdown() = 0;
    virtual QString Description() const = 0;
    virtual QString FailureText() const = 0;
};

// The module's one entry: a new session, owned by the caller.
using CreateTlsSession = TlsSession*();
inline constexpr char kTlsModuleFile[] = "libkorvel_tls.so";
inline constexpr char kTlsModuleEntry[] = "korvel_create_tls";

} // namespace korvel
