#include "settings/Account.h"

namespace korvel {

int DefaultPopPort(TPopSecurity security)
{
    return security == TPopSecurity::SslTls ? 995 : 110;
}

TAccount& Account()
{
    static TAccount account;
    return account;
}

} // namespace korvel
