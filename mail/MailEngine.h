#pragma once
// What the check cycle asks of a protocol engine (POP3, IMAP), so that it
// can hold either: the connection's events go in, and once the server has
// acknowledged the end of the session (QUIT, LOGOUT) the cycle runs
// MailStore::FinishMailCheck with the engine's message count.

#include <QByteArray>
#include <QDateTime>

namespace korvel {

class MailEngine {
public:
    virtual ~MailEngine() = default;

    // A new connection is being made: nothing of the last one is kept.
    virtual void ResetForConnection() = 0;
    // The connection is up: the server's greeting is awaited.
    virtual void ConnectionMade() = 0;
    // The connection became secure after the engine's StartTls.
    virtual void SecureConnectionMade() = 0;
    // Bytes as they arrive.
    virtual void ProcessReceivedText(const QByteArray& text) = 0;
    // The connection has ended (closed, dropped or failed): timers of the
    // engine's own stop.
    virtual void ConnectionEnded() { }

    // The server acknowledged the end of the session: the check is complete.
    virtual bool SessionComplete() const = 0;
    // The messages the check counts (POP3: the mailbox; IMAP: the unseen).
    virtual int MessageCount() const = 0;
    // The earliest time the server takes the next login; invalid for any time.
    virtual QDateTime EarliestNextLogin() const { return {}; }
};

} // namespace korvel
