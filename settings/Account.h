#pragma once
// The mail account the program checks: server, user and password in clear,
// and how the connection is secured on which port. There is one account per
// program; the account dialog fills it.

#include <QString>

namespace korvel {

// How the connection to the POP3 server is secured; the numbers are the
// values of POPSecurity in KORVEL.INI.
enum class TPopSecurity : int {
    None = 0, // clear text
    Stls = 1, // clear text until STLS (RFC 2595), then TLS before USER
    SslTls = 2, // TLS from the first byte (RFC 8314)
};

// 110 for None and STLS, 995 for SSL/TLS.
int DefaultPopPort(TPopSecurity security);

struct TAccount {
    QString MailServer;
    QString MailUser;
    QString MailPassword;
    TPopSecurity MailSecurity = TPopSecurity::None;
    int MailPort = 110;

    bool isEmpty() const { return MailServer.isEmpty() && MailUser.isEmpty() && MailPassword.isEmpty(); }
};

// The program-wide account.
TAccount& Account();

} // namespace korvel
