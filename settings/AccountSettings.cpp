#include "settings/AccountSettings.h"

#include "base/Scrambler.h"
#include "base/Util.h"
#include "settings/SettingsKeys.h"

namespace korvel {

namespace {

constexpr int kHighestPort = 65535;

TPopSecurity ReadSecurity(const IniFile& file, bool noAccount)
{
    if (file.ReadString(kSettingsSection, keys::POPSecurity, QString()).isEmpty())
        return noAccount ? TPopSecurity::SslTls : TPopSecurity::None;
    switch (file.ReadInteger(kSettingsSection, keys::POPSecurity, -1)) {
    case int(TPopSecurity::None):
        return TPopSecurity::None;
    case int(TPopSecurity::Stls):
        return TPopSecurity::Stls;
    default:
        return TPopSecurity::SslTls;
    }
}

} // namespace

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
    account.MailSecurity = ReadSecurity(file, account.isEmpty());
    const int usualPort = DefaultPopPort(account.MailSecurity);
    const int port = file.ReadInteger(kSettingsSection, keys::POPPort, usualPort);
    account.MailPort = (port >= 1 && port <= kHighestPort) ? port : usualPort;
    return account;
}

bool WriteAccountSettings(IniFile& file, const TAccount& account)
{
    return SettingsWriteSequence(file)
        .String(keys::POPHost, account.MailServer)
        .String(keys::POPUser, account.MailUser)
        .String(keys::POPPassword, ScrambleText(account.MailPassword, ScrambleKey()))
        .Integer(keys::POPSecurity, int(account.MailSecurity))
        .Integer(keys::POPPort, account.MailPort)
        .Succeeded();
}

} // namespace korvel
