#include "settings/AccountSettings.h"

#include "base/Scrambler.h"
#include "settings/SettingsKeys.h"

namespace korvel {

QString ScrambleKey()
{
    return QStringLiteral(KORVEL_SCRAMBLE_KEY);
}

TAccount ReadAccountSettings(const IniFile& file)
{
    TAccount account;
    account.MailServer = file.ReadString(kSettingsSection, keys::POPHost, QString());
    account.MailUser = file.ReadString(kSettingsSection, keys::POPUser, QString());
    account.MailPassword = UnscrambleText(file.ReadString(kSettingsSection, keys::POPPassword, QString()), ScrambleKey());
    return account;
}

bool WriteAccountSettings(IniFile& file, const TAccount& account)
{
    return SettingsWriteSequence(file)
        .String(keys::POPHost, account.MailServer)
        .String(keys::POPUser, account.MailUser)
        .String(keys::POPPassword, ScrambleText(account.MailPassword, ScrambleKey()))
        .Succeeded();
}

} // namespace korvel
