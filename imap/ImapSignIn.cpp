/*
 * Turns an account, the server's capabilities and a folder name into the bytes and decisions an
 * IMAP connection needs. ImapQuoted decides whether a string can travel in quotes; the LOGIN
 * builder and the mailbox argument both build on its answer. ChooseImapSignIn gives either a
 * mechanism or a failure text, not both, so the choice comes first and the matching command or
 * exchange after it. Nothing here remembers anything between calls.
 */
#include "imap/ImapSignIn.h"

#include "mail/SaslSignIn.h"
#include "settings/Account.h"

namespace korvel {

std::optional<QByteArray> ImapQuoted(const QByteArray& bytes)
{
    QByteArray quoted = "\"";
    for (const char c : bytes) {
        // Testing the top bit works whether char is signed or not. UTF-8 text outside ASCII has it
        // set in each byte of such a character, so it is turned away here.
        if (c == '\0' || c == '\r' || c == '\n' || (c & 0x80))
            return std::nullopt;
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

QByteArray ImapMailboxName(const QString& folder)
{
    if (folder.compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0)
        return "INBOX";
    QByteArray name;
    QByteArray wide;
    const auto flush = [&] {
        if (wide.isEmpty())
            return;
        // One run becomes one shifted section: for "Café", the unit 00E9 gives the bytes 00 E9,
        // base64 "AOk", and the name "Caf&AOk-".
        name += '&' + wide.toBase64(QByteArray::OmitTrailingEquals).replace('/', ',') + '-';
        wide.clear();
    };
    for (const QChar c : folder) {
        const char16_t u = c.unicode();
        if (u >= 0x20 && u <= 0x7e) {
            flush();
            name += u == u'&' ? QByteArray("&-") : QByteArray(1, char(u));
        } else {
            // High byte first, as the encoding wants big-endian UTF-16. Both halves of a surrogate
            // pair fall in this branch and so stay in one run.
            wide += char(u >> 8);
            wide += char(u & 0xff);
        }
    }
    // A name that ends in a non-ASCII run still has it in wide; without this call it would be
    // lost.
    flush();
    return name;
}

QByteArray ImapMailboxArgument(const QString& folder)
{
    return ImapQuoted(ImapMailboxName(folder)).value_or(QByteArray("\"\""));
}

QString WithSecureConnectionHint(const QString& text, const TAccount& account, const TImapCapabilities& capabilities)
{
    if (account.MailSecurity == TPopSecurity::None && capabilities.StartTls)
        return text + u' ' + QString::fromLatin1(kSecureConnectionOffered);
    return text;
}

TImapSignInChoice ChooseImapSignIn(const TAccount& account, const TImapCapabilities& capabilities)
{
    const auto cannot = [&](const char* text) {
        return TImapSignInChoice {{}, WithSecureConnectionHint(QString::fromLatin1(text), account, capabilities)};
    };
    if (account.SignIn == TSignIn::Password) {
        if (capabilities.LoginDisabled)
            return cannot("Error: The mail server does not take a password on this connection (LOGINDISABLED)");
        return {QStringLiteral("LOGIN"), {}};
    }
    if (account.SignIn == TSignIn::Plain) {
        if (!capabilities.OffersSasl(QStringLiteral("PLAIN")))
            return cannot("Error: The mail server does not offer sign-in with PLAIN (SASL)");
        return {QStringLiteral("PLAIN"), {}};
    }
    // Sign-ins other than Password and Plain end up here. XOAUTH2 wins when the server offers both
    // mechanisms.
    if (capabilities.OffersSasl(QStringLiteral("XOAUTH2")))
        return {QStringLiteral("XOAUTH2"), {}};
    if (capabilities.OffersSasl(QStringLiteral("OAUTHBEARER")))
        return {QStringLiteral("OAUTHBEARER"), {}};
    return cannot("Error: The mail server does not offer sign-in with OAuth2 (SASL XOAUTH2 or OAUTHBEARER)");
}

TImapLogin ImapLoginCommand(const QString& userText, const QString& passwordText)
{
    const QByteArray user = userText.toUtf8();
    const QByteArray password = passwordText.toUtf8();
    const std::optional<QByteArray> quotedUser = ImapQuoted(user);
    const std::optional<QByteArray> quotedPassword = ImapQuoted(password);
    TImapLogin login;
    login.line = "LOGIN ";
    login.traced
        = "LOGIN " + (quotedUser ? *quotedUser : "{" + QByteArray::number(user.size()) + "}") + " ***";
    if (quotedUser) {
        login.line += *quotedUser + ' ';
    } else {
        // The count is of UTF-8 octets, not characters, because the server reads exactly that
        // many: "jö" is announced as {3}.
        login.line += '{' + QByteArray::number(user.size()) + '}';
        login.parts.append(user + ' ');
        login.traces.append(user + ' ');
    }
    // The password follows whatever was written last: the command line, or the user's literal. The
    // reference may point into parts, so it must be used before the append below, which can move
    // the elements. User "bob" with password "pä" gives the line LOGIN "bob" {3} and one part,
    // "pä".
    QByteArray& passwordGoesOn = login.parts.isEmpty() ? login.line : login.parts.last();
    if (quotedPassword) {
        passwordGoesOn += *quotedPassword;
    } else {
        passwordGoesOn += '{' + QByteArray::number(password.size()) + '}';
        login.parts.append(password);
        login.traces.append("***");
    }
    // Added after the counts are written: the line end closes the command line and is not among
    // the announced octets.
    for (QByteArray& part : login.parts)
        part += "\r\n";
    return login;
}

QByteArray SaslErrorReportAnswer(const QString& mechanism)
{
    return mechanism == u"OAUTHBEARER" ? QByteArray("AQ==")
        : mechanism == u"XOAUTH2"      ? QByteArray()
                                       : QByteArray("*");
}

bool RefusedForAnotherReason(const TImapResponse& response)
{
    static const QList<QByteArray> kCodes
        = {"UNAVAILABLE", "INUSE", "SERVERBUG", "CONTACTADMIN", "EXPIRED", "LIMIT", "PRIVACYREQUIRED", "ALERT"};
    // The comparison is exact, so CodeName() has to give the code in upper case.
    return kCodes.contains(response.CodeName());
}

} // namespace korvel
