#include "settings/AccountSettings.h"

#include "base/Scrambler.h"
#include "base/Util.h"
#include "settings/SettingsKeys.h"

namespace korvel {

QString ScrambleKey()
{
    return QStringLiteral(KORVEL_SCRAMBLE_KEY);
}

TAccount ReadAccountSettings(const IniFile& file)
{
    // A file edited by hand may hold a CR inside a value; each goes into a
    // POP3 command, so each keeps its first line, as the account dialog does.
    TAccount account;
    account.MailServer = FirstLine(file.ReadString(kSettingsSection, keys::POPHost, QString()));
    account.MailUser = FirstLine(file.ReadString(kSettingsSection, keys::POPUser, QString()));
    account.MailPassword
        = FirstLine(UnscrambleText(file.ReadString(kSettingsSection, keys::POPPassword, QString()), ScrambleKey()));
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
