#pragma once
// The mail providers the account dialog knows: their POP3 server and the
// public OAuth2 endpoints and scope of their mail access, with the client
// ID this build was given for each (KORVEL_GOOGLE_CLIENT_ID,
// KORVEL_MICROSOFT_CLIENT_ID; empty when none, and the user enters one
// registered with the provider). QtCore only.

#include "settings/Account.h"

#include <QList>
#include <QString>

namespace korvel {

struct TOAuthProvider {
    QString Name;
    QString MailServer;
    TPopSecurity MailSecurity = TPopSecurity::SslTls;
    int MailPort = 995;
    TOAuthSettings OAuth; // ClientSecret always empty: none is built in
    // The same provider's IMAP server, port and scope.
    QString ImapServer = {};
    int ImapPort = 993;
    QString ImapScope = {};
};

// The provider's server, port and endpoints for the protocol.
TOAuthProvider ProviderFor(const TOAuthProvider& provider, TMailProtocol protocol);

const QList<TOAuthProvider>& OAuthProviders();

// The provider whose endpoints the settings name; -1 for any other.
int FindOAuthProvider(const TOAuthSettings& settings);

} // namespace korvel
