#pragma once
// The mail account the program checks: server, user and password in clear.
// There is one account per program; the account dialog fills it.

#include <QString>

namespace korvel {

struct TAccount {
    QString MailServer;
    QString MailUser;
    QString MailPassword;

    bool isEmpty() const { return MailServer.isEmpty() && MailUser.isEmpty() && MailPassword.isEmpty(); }
};

// The program-wide account.
TAccount& Account();

} // namespace korvel
