#pragma once
// A mail account the program checks: server, user and password in clear,
// how the connection is secured on which port, how the account signs in,
// and the name the user gave it. Every account belongs to its mailbox in
// the round of checks (app/AccountRound); the account dialog fills one.

#include <QString>
#include <QStringList>

namespace korvel {

// The protocol the mail server speaks; the names are the values of
// MailProtocol in KORVEL.INI.
enum class TMailProtocol : int {
    Pop3 = 0,
    Imap = 1,
};

// How the connection to the mail server is secured; the numbers are the
// values of POPSecurity in KORVEL.INI (for IMAP too).
enum class TPopSecurity : int {
    None = 0, // clear text
    Stls = 1, // clear text until STLS (RFC 2595) or STARTTLS (IMAP), then TLS before the login
    SslTls = 2, // TLS from the first byte (RFC 8314)
};

// POP3: 110 for None and STLS, 995 for SSL/TLS; IMAP: 143 and 993.
int DefaultPopPort(TPopSecurity security, TMailProtocol protocol = TMailProtocol::Pop3);

// The folder an IMAP account watches when it names none.
inline const QString kInboxFolder = QStringLiteral("INBOX");

// How the account signs in; the names are the values of POPSignIn in
// KORVEL.INI.
enum class TSignIn : int {
    Password = 0, // USER and PASS
    OAuth2 = 1, // AUTH XOAUTH2 or OAUTHBEARER with an access token from the provider
    Plain = 2, // AUTH PLAIN (SASL) with the password
};

// The provider's OAuth2 endpoints and Korvel's registration with it.
struct TOAuthSettings {
    QString AuthorizationUrl;
    QString TokenUrl;
    QString Scope;
    QString ClientId;
    QString ClientSecret; // empty where the provider needs none

    bool operator==(const TOAuthSettings&) const = default;
};

struct TAccount {
    QString MailServer;
    QString MailUser;
    QString MailPassword;
    TPopSecurity MailSecurity = TPopSecurity::None;
    int MailPort = 110;
    TSignIn SignIn = TSignIn::Password;
    TOAuthSettings OAuth {};
    // The access token of an OAuth2 sign-in, handed in for one check; never
    // stored.
    QString AccessToken {};
    // What Korvel calls the account when it watches several; may be empty.
    QString Name = {};
    TMailProtocol Protocol = TMailProtocol::Pop3;
    // The folders an IMAP account watches.
    QStringList ImapFolders = {kInboxFolder};

    bool isEmpty() const { return MailServer.isEmpty() && MailUser.isEmpty() && MailPassword.isEmpty(); }
};

// How Korvel names an account among several: its Name, else user@host,
// else "Account <number>".
QString AccountLabel(const TAccount& account, int number);

} // namespace korvel
