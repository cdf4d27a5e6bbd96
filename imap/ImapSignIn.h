#pragma once
// What every IMAP connection Korvel makes shares when it signs in and
// names a folder: the session of a check (ImapSession) and the connection
// that waits in IDLE (ImapIdleWatcher). Pure functions of the account,
// the server's capabilities and its answers; the connection is the
// caller's.

#include "imap/ImapCapabilities.h"
#include "imap/ImapResponse.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace korvel {

struct TAccount;

// A string as IMAP's quoted string when it can be one (7-bit, no CR, LF or
// NUL), with " and \ escaped; else nothing, and it goes as a literal.
std::optional<QByteArray> ImapQuoted(const QByteArray& bytes);

// A folder name as IMAP writes mailbox names (RFC 3501 5.1.3, modified
// UTF-7): printable ASCII as it is ("&" as "&-"), everything else as "&",
// base64 of its UTF-16 with "," for "/", and "-". INBOX in any case is INBOX.
QByteArray ImapMailboxName(const QString& folder);

// The mailbox name as a command's argument: ImapMailboxName keeps it 7-bit and
// free of line ends, so it can always go quoted.
QByteArray ImapMailboxArgument(const QString& folder);

// How the account signs in to a server with these capabilities: "LOGIN",
// or the SASL mechanism for AUTHENTICATE; or, when it cannot, the text
// that says why.
struct TImapSignInChoice {
    QString mechanism;
    QString failure;
};
TImapSignInChoice ChooseImapSignIn(const TAccount& account, const TImapCapabilities& capabilities);

// The text with the hint to choose STARTTLS on a clear-text connection to
// a server that offers it.
QString WithSecureConnectionHint(const QString& text, const TAccount& account, const TImapCapabilities& capabilities);

// LOGIN with user and password: each as a quoted string when it can, else
// as a literal (the command line ends before it and the server's "+" asks
// for its octets). The trace masks the password.
struct TImapLogin {
    QByteArray line; // the command after its tag, without CR LF
    QByteArray traced; // the same as the trace shows it
    QList<QByteArray> parts; // each sent, with its CR LF, at the next continuation
    QList<QByteArray> traces; // each part as the trace shows it
};
TImapLogin ImapLoginCommand(const QString& user, const QString& password);

// The last response to an OAuth2 error report (RFC 7628 3.2.3: one ^A;
// XOAUTH2: an empty line); PLAIN's exchange is cancelled ("*").
QByteArray SaslErrorReportAnswer(const QString& mechanism);

// Response codes of a refused sign-in that say why other than a wrong user
// or password (RFC 5530): the server's own text tells the user more.
bool RefusedForAnotherReason(const TImapResponse& response);

} // namespace korvel
