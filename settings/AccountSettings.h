#pragma once
// An account's keys of KORVEL.INI: POPHost and POPUser as typed,
// POPPassword scrambled with the build's key (or POPPasswordStore=keyring
// when the desktop's keyring keeps the password), POPSecurity (0 none,
// 1 STLS, 2 SSL/TLS), POPPort and, when the user named the account, Name.
// Account 1 keeps them in section "Settings" beside the program's other
// keys; account n (n >= 2) in a section "Account<n>" of its own. Runs
// without widgets; the account dialog calls it.

#include "settings/Account.h"
#include "settings/IniFile.h"

#include <QList>
#include <QString>

namespace korvel {

// The key passwords are scrambled with, fixed when Korvel is built
// (KORVEL_SCRAMBLE_KEY): 45 upper-case letters and digits.
QString ScrambleKey();

// Account numbers go up to this: far more mailboxes than anyone watches, and
// a file edited by hand cannot make Korvel check thousands.
inline constexpr int kHighestAccountNumber = 99;

// "Settings" for account 1, "Account<n>" for the others.
QString AccountSection(int number);

// The accounts the file holds, in increasing order: always 1, then every n
// from 2 to kHighestAccountNumber whose section "Account<n>" (spelled so)
// is in the file.
QList<int> AccountNumbers(const IniFile& file);

// The lowest number from 2 up no account has; 0 when none is left.
int FreeAccountNumber(const IniFile& file);

// Where the account's password is kept.
enum class TPasswordPlace {
    SettingsFile, // POPPassword, scrambled
    Keyring, // the desktop's keyring; the file holds POPPasswordStore=keyring
};

TPasswordPlace ReadPasswordPlace(const IniFile& file, const QString& section = kSettingsSection);

// POPHost, POPUser and the unscrambled POPPassword, empty where missing
// (and always empty when the keyring keeps the password);
// the security and port. A file without POPSecurity was written before
// Korvel could secure its connection: clear text on port 110, as then; with
// no account at all, a new one starts at SSL/TLS on 995. A POPSecurity value
// Korvel does not know means SSL/TLS, never clear text. A missing or
// impossible port is the security's usual one.
TAccount ReadAccountSettings(const IniFile& file, const QString& section = kSettingsSection);

// Writes Name (or removes it when the account has none), POPHost, POPUser,
// POPPassword, POPSecurity, POPPort in this order and removes
// POPPasswordStore. With the password in the keyring,
// POPPasswordStore=keyring takes POPPassword's place and POPPassword is
// removed last, once the file says where the password is. The first refused
// write is shown to the user and stops the rest; false then.
bool WriteAccountSettings(IniFile& file, const TAccount& account, TPasswordPlace place = TPasswordPlace::SettingsFile,
                          const QString& section = kSettingsSection);

// Removes account n's section (n >= 2). Account 1 cannot go this way: its
// keys share "Settings" with the program's (see MoveAccountSettings).
bool RemoveAccountSettings(IniFile& file, int number);

// Writes account `from`'s keys, password place included, as account `to`
// and then removes account `from`'s section: how the next account takes
// the first one's place when the first is removed.
bool MoveAccountSettings(IniFile& file, int from, int to);

} // namespace korvel
