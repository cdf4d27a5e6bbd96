#include "settings/AccountSettings.h"

#include "base/Scrambler.h"
#include "base/Util.h"
#include "settings/SettingsKeys.h"

namespace korvel {

namespace {

constexpr int kHighestPort = 65535;

const QString kKeyringPlace = QStringLiteral("keyring");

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

TPasswordPlace ReadPasswordPlace(const IniFile& file)
{
    const QString place = file.ReadString(kSettingsSection, keys::POPPasswordStore, QString());
    return place.compare(kKeyringPlace, Qt::CaseInsensitive) == 0 ? TPasswordPlace::Keyring
                                                                  : TPasswordPlace::SettingsFile;
}

TAccount ReadAccountSettings(const IniFile& file)
{
    // A file edited by hand may hold a CR inside a value; each goes into a
    // POP3 command, so each keeps its first line, as the account dialog does.
    TAccount account;
    account.MailServer = FirstLine(file.ReadString(kSettingsSection, keys::POPHost, QString()));
    account.MailUser = FirstLine(file.ReadString(kSettingsSection, keys::POPUser, QString()));
    // A POPPassword left beside POPPasswordStore=keyring (its removal was
    // refused) is stale: the keyring's password is the one the user saved.
    if (ReadPasswordPlace(file) == TPasswordPlace::SettingsFile)
        account.MailPassword
            = FirstLine(UnscrambleText(file.ReadString(kSettingsSection, keys::POPPassword, QString()), ScrambleKey()));
    account.MailSecurity = ReadSecurity(file, account.isEmpty());
    const int usualPort = DefaultPopPort(account.MailSecurity);
    const int port = file.ReadInteger(kSettingsSection, keys::POPPort, usualPort);
    account.MailPort = (port >= 1 && port <= kHighestPort) ? port : usualPort;
    return account;
}

bool WriteAccountSettings(IniFile& file, const TAccount& account, TPasswordPlace place)
{
    SettingsWriteSequence sequence(file);
    sequence.String(keys::POPHost, account.MailServer).String(keys::POPUser, account.MailUser);
    if (place == TPasswordPlace::Keyring)
        sequence.String(keys::POPPasswordStore, kKeyringPlace);
    else
        sequence.String(keys::POPPassword, ScrambleText(account.MailPassword, ScrambleKey()));
    sequence.Integer(keys::POPSecurity, int(account.MailSecurity)).Integer(keys::POPPort, account.MailPort);
    if (place == TPasswordPlace::Keyring)
        sequence.Delete(keys::POPPassword);
    else
        sequence.Delete(keys::POPPasswordStore);
    return sequence.Succeeded();
}

} // namespace korvel
