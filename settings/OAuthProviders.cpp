/*
 * Holds the built-in sign-in presets, each row describing POP access with its IMAP server, port
 * and scope at the end. ProviderFor turns a row into its IMAP form, and FindOAuthProvider leads
 * from an account's settings back to a row's index.
 */
#include "settings/OAuthProviders.h"

namespace korvel {

const QList<TOAuthProvider>& OAuthProviders()
{
    // Built on the first call and kept until exit, so the returned reference stays valid. The
    // values are positional and must follow the order of the struct's fields.
    static const QList<TOAuthProvider> providers {
        {QStringLiteral("Google"), QStringLiteral("pop.gmail.com"), TPopSecurity::SslTls, 995,
         TOAuthSettings {QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"),
                         QStringLiteral("https://oauth2.googleapis.com/token"),
                         QStringLiteral("https://mail.google.com/"), QStringLiteral(KORVEL_GOOGLE_CLIENT_ID),
                         QString()},
         QStringLiteral("imap.gmail.com"), 993, QStringLiteral("https://mail.google.com/")},
        {QStringLiteral("Microsoft (Outlook.com)"), QStringLiteral("outlook.office365.com"), TPopSecurity::SslTls, 995,
         TOAuthSettings {QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/authorize"),
                         QStringLiteral("https://login.microsoftonline.com/common/oauth2/v2.0/token"),
                         QStringLiteral("https://outlook.office.com/POP.AccessAsUser.All offline_access"),
                         QStringLiteral(KORVEL_MICROSOFT_CLIENT_ID), QString()},
         QStringLiteral("outlook.office365.com"), 993,
         QStringLiteral("https://outlook.office.com/IMAP.AccessAsUser.All offline_access")},
    };
    return providers;
}

TOAuthProvider ProviderFor(const TOAuthProvider& provider, TMailProtocol protocol)
{
    if (protocol != TMailProtocol::Imap)
        return provider;
    // Works on a copy, leaving the shared table alone. Google's pop.gmail.com on 995 becomes
    // imap.gmail.com on 993; the security carries over.
    TOAuthProvider imap = provider;
    imap.MailServer = provider.ImapServer;
    imap.MailPort = provider.ImapPort;
    imap.OAuth.Scope = provider.ImapScope;
    return imap;
}

int FindOAuthProvider(const TOAuthSettings& settings)
{
    const QList<TOAuthProvider>& providers = OAuthProviders();
    for (qsizetype i = 0; i < providers.size(); ++i) {
        // Scope and client ID are ignored, so both protocols' settings find the same row. The
        // match is exact, including case.
        if (providers[i].OAuth.AuthorizationUrl == settings.AuthorizationUrl
            && providers[i].OAuth.TokenUrl == settings.TokenUrl)
            return int(i);
    }
    return -1;
}

} // namespace korvel
