#pragma once
// What the POP3 session and the finishing step of a check need from the
// check cycle that runs them. The check cycle implements it; tests implement
// it with a recorder, so a session can be driven as a plain transcript.

#include "mail/MailTeller.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace korvel {

class MailCheckHost : public CheckJournal {
public:
    ~MailCheckHost() override = default;

    // The connection to the server.
    virtual void SendString(const QByteArray& commands) = 0; // one or more commands, each with its CR LF
    virtual void CloseSocket() = 0; // closes; the close event runs before this returns
    // The server accepted STLS: make the connection secure. The session's
    // SecureConnectionMade follows once the certificate has passed its check;
    // a failure ends the check.
    virtual void StartTls() = 0;

    // The check cycle (the status and log lines are CheckJournal's).
    virtual void AbortCheck(const QString& text) = 0;
    // A TOP that the server refused: end the check without asking the user,
    // hang up a connection we dialled when so configured, re-arm the timer.
    virtual void DropCheckQuietly() = 0;
    // A reply has ended: the session made progress even where it sent no
    // command (its TOP commands went out ahead of the replies).
    virtual void ReplyComplete() { }
    // The server refused the account's OAuth2 access token (text says so
    // for the user). The check cycle may fetch a fresh token and try once
    // more; by default the check fails as any refused login does.
    virtual void AccessTokenRefused(const QString& text) { AbortCheck(text); }
};

} // namespace korvel
