/*
 * Supplies what an account leaves open: the usual port for its protocol and security, and a label
 * when it has no name. STLS shares the clear-text port, since it starts in clear text.
 */
#include "settings/Account.h"

namespace korvel {

int DefaultPopPort(TPopSecurity security, TMailProtocol protocol)
{
    if (protocol == TMailProtocol::Imap)
        return security == TPopSecurity::SslTls ? 993 : 143;
    return security == TPopSecurity::SslTls ? 995 : 110;
}

QString AccountLabel(const TAccount& account, int number)
{
    if (!account.Name.isEmpty())
        return account.Name;
    if (!account.MailUser.isEmpty() || !account.MailServer.isEmpty())
        return account.MailUser + u'@' + account.MailServer;
    return QStringLiteral("Account %1").arg(number);
}

} // namespace korvel
