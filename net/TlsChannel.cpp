/*
 * Forwards each TLS step to a session object that a module loaded at run time creates, and answers
 * for that session while there is none. Begin has to come first, since it alone creates the
 * session the other calls need.
 */
#include "net/TlsChannel.h"

#include "base/OptionalModule.h"

namespace korvel {

TlsChannel::TlsChannel() = default;

TlsChannel::~TlsChannel() = default;

bool TlsChannel::Begin(int fd, const QString& host)
{
    // The cast is unchecked, so CreateTlsSession must match the type the module's entry was built
    // with.
    auto* create = reinterpret_cast<CreateTlsSession*>(ModuleEntry(kTlsModuleFile, kTlsModuleEntry, &loadFailure_));
    if (!create)
        return false;
    session_.reset(create());
    // The session stays even when its Begin fails, so FailureText can still ask it for the reason.
    return session_->Begin(fd, host);
}

// Without a session (the module could not be loaded) every step fails, with
// the loader's sentence as the reason.

TlsChannel::Progress TlsChannel::Handshake()
{
    if (!session_)
        return Progress::Failed;
    const Progress progress = session_->Handshake();
    if (progress == Progress::Done)
        handshakeDone_ = true;
    return progress;
}

TlsChannel::Progress TlsChannel::Read(QByteArray& text, int& errorNumber)
{
    errorNumber = 0;
    return session_ ? session_->Read(text, errorNumber) : Progress::Failed;
}

TlsChannel::Progress TlsChannel::Write(const QByteArray& data, qsizetype& written)
{
    // Zeroed first, so without a session the caller counts no bytes as sent.
    written = 0;
    return session_ ? session_->Write(data, written) : Progress::Failed;
}

bool TlsChannel::HasPending() const { return session_ && session_->HasPending(); }

void TlsChannel::Shutdown()
{
    if (session_)
        session_->Shutdown();
}

QString TlsChannel::Description() const { return session_ ? session_->Description() : QString(); }

QString TlsChannel::FailureText() const { return session_ ? session_->FailureText() : loadFailure_; }

} // namespace korvel
