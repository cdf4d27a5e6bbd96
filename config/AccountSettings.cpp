/*
 * Moves a mail account between TAccount and the settings section, unscrambling the password on
 * reading and scrambling it on writing with the same key.
 */
#include "config/AccountSettings.h"

#include "app/Scrambler.h"

namespace korvel {

namespace {

// ReadMainWindowSettings spells POPUser out for itself, so a rename here must be made there too.
const QString kHostKey = QStringLiteral("POPHost");
const QString kUserKey = QStringLiteral("POPUser");
const QString kPasswordKey = QStringLiteral("POPPassword");

} // namespace

QString ScrambleKey()
{
    return QStringLiteral(KORVEL_SCRAMBLE_KEY);
}

TAccount ReadAccountSettings(const IniFile& file)
{
    TAccount account;
    account.MailServer = file.ReadString(kSettingsSection, kHostKey, QString());
    account.MailUser = file.ReadString(kSettingsSection, kUserKey, QString());
    account.MailPassword = UnscrambleText(file.ReadString(kSettingsSection, kPasswordKey, QString()), ScrambleKey());
    return account;
}

bool WriteAccountSettings(IniFile& file, const TAccount& account)
{
    return SettingsWriteSequence(file)
        .String(kHostKey, account.MailServer)
        .String(kUserKey, account.MailUser)
        .String(kPasswordKey, ScrambleText(account.MailPassword, ScrambleKey()))
        .Succeeded();
}

} // namespace korvel
