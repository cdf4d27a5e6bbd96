/*
 * Reads and writes mail accounts in the settings file, one section to an account: the first uses
 * the general settings section, later ones "Account" and their number. ReadAccountSettings and
 * WriteAccountSettings mirror each other, and values missing or out of range are read as defaults,
 * which lets the writer leave some keys out. Passwords and OAuth secrets go through the scrambler
 * with one shared key, so a change to the key or the piece length makes stored ones unreadable. A
 * password kept in the keyring is neither read nor written here; only its place is noted.
 */
#include "settings/AccountSettings.h"

#include "base/Scrambler.h"
#include "base/Util.h"
#include "settings/SettingsKeys.h"

#include <algorithm>

namespace korvel {

namespace {

constexpr int kHighestPort = 65535;
const QString kImapProtocolName = QStringLiteral("imap");

const QString kKeyringPlace = QStringLiteral("keyring");

const QString kAccountSectionPrefix = QStringLiteral("Account");

// One table serves reading and writing, so a name written here reads back as the same sign-in.
struct SignInName {
    TSignIn SignIn;
    const char* Name;
};
constexpr SignInName kSignInNames[] = {
    {TSignIn::Password, "password"},
    {TSignIn::OAuth2, "oauth2"},
    {TSignIn::Plain, "plain"},
};

// A missing or unknown name is read as Password, which is why the writer can leave the key out for
// that sign-in.
TSignIn ReadSignIn(const IniFile& file, const QString& section)
{
    const QString value = file.ReadString(section, keys::POPSignIn, QString()).trimmed();
    for (const SignInName& name : kSignInNames) {
        if (value.compare(QLatin1String(name.Name), Qt::CaseInsensitive) == 0)
            return name.SignIn;
    }
    return TSignIn::Password;
}

QString SignInText(TSignIn signIn)
{
    for (const SignInName& name : kSignInNames) {
        if (name.SignIn == signIn)
            return QLatin1String(name.Name);
    }
    return QStringLiteral("password");
}

// The scrambler keeps at most a key's length of bytes, and secrets of a
// sign-in are longer: they are scrambled in pieces of that length, each
// piece's hex digits after the last's. Such secrets are ASCII (RFC 6749's
// token characters), so a piece never cuts a character in half.
qsizetype SecretPiece() { return ScrambleKey().size(); }

// The loop steps by the key's length, so the key must not be empty. With a key of 10 characters, a
// secret of 25 is scrambled as 10, 10 and 5.
QString ScrambleSecret(const QString& secret)
{
    QString scrambled;
    for (qsizetype at = 0; at < secret.size(); at += SecretPiece())
        scrambled += ScrambleText(secret.mid(at, SecretPiece()), ScrambleKey());
    return scrambled;
}

// Must cut exactly where ScrambleSecret did. Each character became two hex digits, so with a key
// of 10 characters 50 digits are read as 20, 20 and 10.
QString UnscrambleSecret(const QString& scrambled)
{
    QString secret;
    const qsizetype piece = 2 * SecretPiece();
    for (qsizetype at = 0; at < scrambled.size(); at += piece)
        secret += UnscrambleText(scrambled.mid(at, piece), ScrambleKey());
    return secret;
}

// Without the key, a POP3 section that already holds an account stays in clear text, while an
// empty one starts with SSL/TLS.
TPopSecurity ReadSecurity(const IniFile& file, const QString& section, bool noAccount, TMailProtocol protocol)
{
    // An IMAP account is never older than the choice of security: STARTTLS
    // unless it says otherwise.
    if (file.ReadString(section, keys::POPSecurity, QString()).isEmpty())
        return protocol == TMailProtocol::Imap ? TPopSecurity::Stls
               : noAccount                     ? TPopSecurity::SslTls
                                               : TPopSecurity::None;
    // Any other number, such as 7, ends in the default branch as SSL/TLS, so a wrong value doesn't
    // turn into clear text.
    switch (file.ReadInteger(section, keys::POPSecurity, -1)) {
    case int(TPopSecurity::None):
        return TPopSecurity::None;
    case int(TPopSecurity::Stls):
        return TPopSecurity::Stls;
    default:
        return TPopSecurity::SslTls;
    }
}

} // namespace

QString ScrambleKey() { return QStringLiteral(KORVEL_SCRAMBLE_KEY); }

// Number 1 and anything below it give the general settings section; 3 gives "Account3".
QString AccountSection(int number)
{
    return number <= 1 ? kSettingsSection : kAccountSectionPrefix + QString::number(number);
}

// Account 1 is listed even when the file has no sections. The prefix matches in any case, and the
// contains check keeps "Account3" and "account3" from giving the number twice.
QList<int> AccountNumbers(const IniFile& file)
{
    QList<int> numbers {1};
    for (const QString& name : file.SectionNames()) {
        if (!name.startsWith(kAccountSectionPrefix, Qt::CaseInsensitive))
            continue;
        bool isNumber = false;
        const QString digits = name.mid(kAccountSectionPrefix.size());
        const int number = digits.toInt(&isNumber);
        // "Account02" or "Account+2" is not account 2's section: its keys
        // would be written to another one.
        if (isNumber && number >= 2 && number <= kHighestAccountNumber && QString::number(number) == digits
            && !numbers.contains(number))
            numbers.append(number);
    }
    // Sections come in the order the file gives them; callers get the numbers ascending.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Takes the lowest gap: with 1, 2 and 4 in use it returns 3. 0 means that every number up to the
// highest is taken.
int FreeAccountNumber(const IniFile& file)
{
    const QList<int> taken = AccountNumbers(file);
    for (int number = 2; number <= kHighestAccountNumber; ++number) {
        if (!taken.contains(number))
            return number;
    }
    return 0;
}

// Only the keyring name, in any case, selects the keyring; a missing or unknown value means the
// settings file.
TPasswordPlace ReadPasswordPlace(const IniFile& file, const QString& section)
{
    const QString place = file.ReadString(section, keys::POPPasswordStore, QString());
    return place.compare(kKeyringPlace, Qt::CaseInsensitive) == 0 ? TPasswordPlace::Keyring
                                                                  : TPasswordPlace::SettingsFile;
}

// The order of reading matters: host, user and password decide whether the account is empty, that
// and the protocol decide the default security, and security and protocol decide the default port.
TAccount ReadAccountSettings(const IniFile& file, const QString& section)
{
    // A file edited by hand may hold a CR inside a value; each goes into a
    // POP3 command, so each keeps its first line, as the account dialog does.
    TAccount account;
    account.MailServer = FirstLine(file.ReadString(section, keys::POPHost, QString()));
    account.MailUser = FirstLine(file.ReadString(section, keys::POPUser, QString()));
    // A POPPassword left beside POPPasswordStore=keyring (its removal was
    // refused) is stale: the keyring's password is the one the user saved.
    if (ReadPasswordPlace(file, section) == TPasswordPlace::SettingsFile)
        account.MailPassword
            = FirstLine(UnscrambleText(file.ReadString(section, keys::POPPassword, QString()), ScrambleKey()));
    account.Protocol = file.ReadString(section, keys::MailProtocol, QString()).trimmed().compare(
                           kImapProtocolName, Qt::CaseInsensitive)
                               == 0
                           ? TMailProtocol::Imap
                           : TMailProtocol::Pop3;
    if (account.Protocol == TMailProtocol::Imap)
        account.ImapFolders = ImapFoldersFromText(file.ReadString(section, keys::IMAPFolders, QString()));
    account.MailSecurity = ReadSecurity(file, section, account.isEmpty(), account.Protocol);
    const int usualPort = DefaultPopPort(account.MailSecurity, account.Protocol);
    const int port = file.ReadInteger(section, keys::POPPort, usualPort);
    // A port outside 1 to 65535 gives way to the usual one: 70000 becomes 995 for POP3 over
    // SSL/TLS.
    account.MailPort = (port >= 1 && port <= kHighestPort) ? port : usualPort;
    account.SignIn = ReadSignIn(file, section);
    const auto value = [&file, &section](const QString& key) {
        return FirstLine(file.ReadString(section, key, QString())).trimmed();
    };
    account.OAuth.AuthorizationUrl = value(keys::OAuthAuthorizationUrl);
    account.OAuth.TokenUrl = value(keys::OAuthTokenUrl);
    account.OAuth.Scope = value(keys::OAuthScope);
    account.OAuth.ClientId = value(keys::OAuthClientId);
    account.OAuth.ClientSecret = ReadFileSecret(file, keys::OAuthClientSecret, section);
    account.Name = FirstLine(file.ReadString(section, keys::Name, QString()));
    return account;
}

// For the keyring only the place is written, not account.MailPassword, so the caller has to store
// the password there itself.
Outcome WriteAccountSettings(IniFile& file, const TAccount& account, TPasswordPlace place, const QString& section)
{
    SettingsWriteSequence sequence(file, section);
    if (account.Name.isEmpty())
        sequence.Delete(keys::Name);
    else
        sequence.String(keys::Name, account.Name);
    sequence.String(keys::POPHost, account.MailServer).String(keys::POPUser, account.MailUser);
    if (place == TPasswordPlace::Keyring)
        sequence.String(keys::POPPasswordStore, kKeyringPlace);
    else
        sequence.String(keys::POPPassword, ScrambleText(account.MailPassword, ScrambleKey()));
    sequence.Integer(keys::POPSecurity, int(account.MailSecurity)).Integer(keys::POPPort, account.MailPort);
    // An empty value deletes its key, so a value from an earlier save doesn't live on.
    const auto stringOrNone = [&sequence](const QString& key, const QString& value) {
        if (value.isEmpty())
            sequence.Delete(key);
        else
            sequence.String(key, value);
    };
    // A POP3 account's section stays as it always was.
    const bool imap = account.Protocol == TMailProtocol::Imap;
    stringOrNone(keys::MailProtocol, imap ? kImapProtocolName : QString());
    stringOrNone(keys::IMAPFolders, imap ? ImapFoldersText(account.ImapFolders) : QString());
    stringOrNone(keys::POPSignIn, account.SignIn == TSignIn::Password ? QString() : SignInText(account.SignIn));
    stringOrNone(keys::OAuthAuthorizationUrl, account.OAuth.AuthorizationUrl);
    stringOrNone(keys::OAuthTokenUrl, account.OAuth.TokenUrl);
    stringOrNone(keys::OAuthScope, account.OAuth.Scope);
    stringOrNone(keys::OAuthClientId, account.OAuth.ClientId);
    // A client secret is a few dozen characters; one too long for the file
    // is not kept rather than kept cut.
    const QString& clientSecret = account.OAuth.ClientSecret;
    stringOrNone(keys::OAuthClientSecret,
                 clientSecret.size() > kMaxFileSecretChars ? QString() : ScrambleSecret(clientSecret));
    // The key of the place not chosen goes last, after the chosen one is written. POPPasswordStore
    // must go for the settings file, or the next read would still look to the keyring.
    if (place == TPasswordPlace::Keyring)
        sequence.Delete(keys::POPPassword);
    else
        sequence.Delete(keys::POPPasswordStore);
    return sequence.Result();
}

// Backslashes are doubled before commas are escaped; the other way round, the backslash put before
// a comma would be doubled too. The folders "a,b" and "c\d" become "a\,b,c\\d".
QString ImapFoldersText(const QStringList& folders)
{
    QStringList written;
    for (QString name : folders) {
        name.replace(u'\\', QStringLiteral("\\\\")).replace(u',', QStringLiteral("\\,"));
        written << name;
    }
    return written.join(u',');
}

// Undoes ImapFoldersText and tidies text typed by hand: "a\,b, inbox,INBOX," gives "a,b" and
// "INBOX", as the repeat and the empty last name are dropped.
QStringList ImapFoldersFromText(const QString& text)
{
    QStringList folders;
    QString name;
    const auto take = [&folders, &name] {
        QString folder = FirstLine(name).trimmed();
        // INBOX is one folder however it is spelled; other names are as the server spells them.
        if (folder.compare(kInboxFolder, Qt::CaseInsensitive) == 0)
            folder = kInboxFolder;
        if (!folder.isEmpty() && !folders.contains(folder) && folders.size() < kMaxImapFolders)
            folders << folder;
        name.clear();
    };
    for (qsizetype at = 0; at < text.size(); ++at) {
        // The character after a backslash is taken as it is, comma or backslash alike. A backslash
        // at the very end has nothing to escape and is kept as part of the name.
        if (text[at] == u'\\' && at + 1 < text.size())
            name += text[++at];
        else if (text[at] == u',')
            take();
        else
            name += text[at];
    }
    // No comma follows the last name, so it is taken here.
    take();
    // The result holds at least one folder, even for empty text.
    return folders.isEmpty() ? QStringList {kInboxFolder} : folders;
}

// Blanks are trimmed before unscrambling because pieces are cut by position, and a leading blank
// would shift them all. A missing key gives an empty secret.
QString ReadFileSecret(const IniFile& file, const QString& key, const QString& section)
{
    return FirstLine(UnscrambleSecret(file.ReadString(section, key, QString()).trimmed()));
}

// A secret that is too long is refused before anything is written, so the stored one stays;
// WriteAccountSettings drops a long client secret instead. An empty secret deletes the key.
Outcome WriteFileSecret(IniFile& file, const QString& key, const QString& secret, const QString& section)
{
    if (secret.size() > kMaxFileSecretChars)
        return Outcome::Failure(QString());
    SettingsWriteSequence sequence(file, section);
    if (secret.isEmpty())
        sequence.Delete(key);
    else
        sequence.String(key, ScrambleSecret(secret));
    return sequence.Result();
}

// Account 1 is refused because its section is the general settings section, which DeleteSection
// would remove whole.
Outcome RemoveAccountSettings(IniFile& file, int number)
{
    if (number <= 1)
        return Outcome::Failure(QString());
    if (file.DeleteSection(AccountSection(number)))
        return {};
    return Outcome::Failure(UnableToWriteText(file.Path()));
}

// Copies first and deletes last, so a failed copy leaves the old section in place. The two numbers
// must name different sections, or the deletion would take the copy with it. The refresh token is
// copied on its own because TAccount has no field for it.
Outcome MoveAccountSettings(IniFile& file, int from, int to)
{
    const QString section = AccountSection(from);
    Outcome moved = WriteAccountSettings(file, ReadAccountSettings(file, section), ReadPasswordPlace(file, section),
                                         AccountSection(to));
    if (moved.Succeeded())
        moved = WriteFileSecret(file, keys::OAuthRefreshToken, ReadFileSecret(file, keys::OAuthRefreshToken, section),
                                AccountSection(to));
    if (moved.Succeeded())
        moved = RemoveAccountSettings(file, from);
    return moved;
}

} // namespace korvel
