/*
 * Lays out the user name and password or token as the chosen mechanism wants them and returns the
 * result as one line of base64.
 */
#include "mail/SaslSignIn.h"

namespace korvel {

namespace {

// A SASL name of RFC 5801's GS2 header: "," and "=" written as =2C and =3D.
QByteArray Gs2Name(const QString& name)
{
    QByteArray bytes = name.toUtf8();
    // The equals signs go first, or the one in =2C would itself be escaped: "a,b" must become
    // "a=2Cb", not "a=3D2Cb".
    bytes.replace("=", "=3D").replace(",", "=2C");
    return bytes;
}

} // namespace

QByteArray SaslInitialResponse(const QString& mechanism, const QString& user, const QString& password,
                               const QString& accessToken)
{
    const QByteArray userBytes = user.toUtf8();
    QByteArray response;
    if (mechanism == u"PLAIN") {
        response = '\0' + userBytes + '\0' + password.toUtf8();
    } else {
        const QByteArray bearer = "auth=Bearer " + accessToken.toLatin1() + "\x01\x01";
        // Any name other than PLAIN and XOAUTH2 gets the GS2 form.
        if (mechanism == u"XOAUTH2")
            response = "user=" + userBytes + '\x01' + bearer;
        else
            response = "n,a=" + Gs2Name(user) + ",\x01" + bearer;
    }
    return response.toBase64();
}

} // namespace korvel
