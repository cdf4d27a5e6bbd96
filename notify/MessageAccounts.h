#pragma once
// Which account each message came from, for the texts that tell of the mail
// of several accounts.

#include "mail/MailInfo.h"

#include <QStringList>

#include <functional>

namespace korvel {

// The account of each message of a list, in the list's order. An empty
// list (or none at all) while only one account is saved: the texts then
// name no account.
using MessageAccounts = std::function<QStringList(const TMailList&)>;

} // namespace korvel
