#pragma once
// An account's keys of KORVEL.INI: POPHost and POPUser as typed,
// POPPassword scrambled with the build's key (or POPPasswordStore=keyring
// when the desktop's keyring keeps the password), POPSecurity (0 none,
// 1 STLS, 2 SSL/TLS), POPPort and, when the user named the account, Name;
// POPSignIn and the OAuth2 provider's keys (OAuthAuthorizationUrl,
// OAuthTokenUrl, OAuthScope, OAuthClientId), and the secrets of a sign-in
// that no keyring keeps (OAuthClientSecret, OAuthRefreshToken, scrambled).
// Account 1 keeps them in section "Settings" beside the program's other
// keys; account n (n >= 2) in a section "Account<n>" of its own. Runs
// without widgets; the account dialog and the sign-in call it.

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
// the security and port. An account without POPSecurity is a clear-text
// one on port 110, the only connection such a file describes; with no
// account at all, a new one starts at SSL/TLS on 995. A POPSecurity value
// Korvel does not know means SSL/TLS, never clear text. A missing or
// impossible port is the security's usual one. A POPSignIn Korvel does not
// know is "password". The client secret is the file's, when it holds one.
TAccount ReadAccountSettings(const IniFile& file, const QString& section = kSettingsSection);

// An IMAP account watches at most this many folders: far more than anyone
// watches, few enough that a check of them all stays short.
inline constexpr qsizetype kMaxImapFolders = 64;
// The folders as IMAPFolders writes them (commas between, "\," and "\\"
// inside a name), and back: empty names and repeats are dropped (INBOX in
// any case is INBOX), a name is its first line, at most kMaxImapFolders are
// read, and none means INBOX.
QString ImapFoldersText(const QStringList& folders);
QStringList ImapFoldersFromText(const QString& text);

// Writes Name (or removes it when the account has none), POPHost, POPUser,
// POPPassword, POPSecurity, POPPort in this order and removes
// POPPasswordStore. With the password in the keyring,
// POPPasswordStore=keyring takes POPPassword's place and POPPassword is
// removed last, once the file says where the password is. The first refused
// write stops the rest and fails the whole ("Unable to write to ..."). POPSignIn and
// the OAuth2 keys follow POPPort, each only where it says something (a
// password account without a provider writes none of them); the client
// secret scrambled.
Outcome WriteAccountSettings(IniFile& file, const TAccount& account, TPasswordPlace place = TPasswordPlace::SettingsFile,
                          const QString& section = kSettingsSection);

// Removes account n's section (n >= 2). Account 1 cannot go this way: its
// keys share "Settings" with the program's (see MoveAccountSettings): that
// fails without a text. A refused write fails with "Unable to write to ...".
Outcome RemoveAccountSettings(IniFile& file, int number);

// Writes account `from`'s keys, password place and a refresh token the
// file keeps included, as account `to` and then removes account `from`'s
// section: how the next account takes the first one's place when the first
// is removed. The first step that fails stops the rest and is the outcome.
Outcome MoveAccountSettings(IniFile& file, int from, int to);

// The longest secret a sign-in keeps: refresh tokens and client secrets are
// at most a couple of thousand characters; the keyring takes no more either.
inline constexpr qsizetype kMaxSignInSecretChars = 4096;

// The longest secret the file can keep: scrambled, each character takes two
// of the characters a value may hold.
inline constexpr qsizetype kMaxFileSecretChars = IniFile::kMaxValueLength / 2;

// A secret of the sign-in kept scrambled in the file (key OAuthClientSecret
// or OAuthRefreshToken); empty when the file holds none.
QString ReadFileSecret(const IniFile& file, const QString& key, const QString& section = kSettingsSection);
// Keeps it scrambled; an empty secret removes the key. Fails when the file
// refused the write ("Unable to write to ..."), or, writing nothing and
// without a text, when the secret is longer than kMaxFileSecretChars: a cut
// secret would be wrong.
Outcome WriteFileSecret(IniFile& file, const QString& key, const QString& secret,
                     const QString& section = kSettingsSection);

} // namespace korvel
