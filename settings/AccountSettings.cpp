#include "settings/AccountSettings.h"

#include "base/Scrambler.h"
#include "base/Util.h"
#include "settings/SettingsKeys.h"

namespace korvel {

namespace {

constexpr int kHighestPort = 65535;

const QString kKeyringPlace = QStringLiteral("keyring");

struct SignInName {
    TSignIn SignIn;
    const char* Name;
};
constexpr SignInName kSignInNames[] = {
    {TSignIn::Password, "password"},
    {TSignIn::OAuth2, "oauth2"},
    {TSignIn::Plain, "plain"},
};

TSignIn ReadSignIn(const IniFile& file)
{
    const QString value = file.ReadString(kSettingsSection, keys::POPSignIn, QString()).trimmed();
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

QString ScrambleSecret(const QString& secret)
{
    QString scrambled;
    for (qsizetype at = 0; at < secret.size(); at += SecretPiece())
        scrambled += ScrambleText(secret.mid(at, SecretPiece()), ScrambleKey());
    return scrambled;
}

QString UnscrambleSecret(const QString& scrambled)
{
    QString secret;
    const qsizetype piece = 2 * SecretPiece();
    for (qsizetype at = 0; at < scrambled.size(); at += piece)
        secret += UnscrambleText(scrambled.mid(at, piece), ScrambleKey());
    return secret;
}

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

QString ScrambleKey() { return QStringLiteral(KORVEL_SCRAMBLE_KEY); }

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
    account.SignIn = ReadSignIn(file);
    const auto value = [&file](const QString& key) {
        return FirstLine(file.ReadString(kSettingsSection, key, QString())).trimmed();
    };
    account.OAuth.AuthorizationUrl = value(keys::OAuthAuthorizationUrl);
    account.OAuth.TokenUrl = value(keys::OAuthTokenUrl);
    account.OAuth.Scope = value(keys::OAuthScope);
    account.OAuth.ClientId = value(keys::OAuthClientId);
    account.OAuth.ClientSecret = ReadFileSecret(file, keys::OAuthClientSecret);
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
    const auto stringOrNone = [&sequence](const QString& key, const QString& value) {
        if (value.isEmpty())
            sequence.Delete(key);
        else
            sequence.String(key, value);
    };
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
    if (place == TPasswordPlace::Keyring)
        sequence.Delete(keys::POPPassword);
    else
        sequence.Delete(keys::POPPasswordStore);
    return sequence.Succeeded();
}

QString ReadFileSecret(const IniFile& file, const QString& key)
{
    return FirstLine(UnscrambleSecret(file.ReadString(kSettingsSection, key, QString()).trimmed()));
}

bool WriteFileSecret(IniFile& file, const QString& key, const QString& secret)
{
    if (secret.size() > kMaxFileSecretChars)
        return false;
    SettingsWriteSequence sequence(file);
    if (secret.isEmpty())
        sequence.Delete(key);
    else
        sequence.String(key, ScrambleSecret(secret));
    return sequence.Succeeded();
}

} // namespace korvel
