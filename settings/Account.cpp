#include "settings/Account.h"

namespace korvel {

TAccount& Account()
{
    static TAccount account;
    return account;
}

} // namespace korvel
