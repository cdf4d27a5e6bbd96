// Signing in with AUTH: the mechanism the account's sign-in and the
// server's SASL list choose, the initial response on the AUTH line or after
// a continuation, OAuth2's error report answered with an empty line, the
// refusals, the limits on continuations, and the secrets kept out of the
// trace.

#include "RecordingHost.h"

namespace korvel::test {
namespace {

QByteArray Base64(const QByteArray& bytes) { return bytes.toBase64(); }

// The fixture keeps one session for the whole test, so ResetForConnection followed by
// ConnectionMade begins each further check. Account changes made before Offer apply to the sign-in
// that follows, because the AUTH or USER line is written only once the CAPA reply is in.
class SaslDialogue : public Pop3Dialogue {
protected:
    void SetUp() override
    {
        account.SignIn = TSignIn::OAuth2;
        account.AccessToken = QStringLiteral("ya29.token");
        Pop3Dialogue::SetUp();
    }
    // Greeting and CAPA with this SASL line.
    void Offer(const QByteArray& saslLine, bool takeEvents = true)
    {
        // Leaves the client's sign-in line unread in host.written for the caller to check.
        // saslLine may hold several capability lines joined by CR LF, such as "STLS\r\nSASL
        // PLAIN". With takeEvents the greeting's status and log entries are dropped, so a later
        // TakeEvents sees only what the sign-in caused.
        S("+OK ready\r\n");
        C("CAPA\r\n");
        S("+OK\r\n" + saslLine + "\r\n.\r\n");
        if (takeEvents)
            TakeEvents();
    }
    static QByteArray XOAuth2(const QByteArray& token)
    {
        // The literal is split after \x01 because a hex escape takes every hex digit that follows:
        // written in one piece, the a of auth would become part of the escape. The user is fixed,
        // so this fits only while MailUser is alice.
        return Base64("user=alice\x01"
                      "auth=Bearer "
                      + token + "\x01\x01");
    }
};

TEST_F(SaslDialogue, OAuth2TakesXOAuth2FirstAndOAuthBearerElse)
{
    // The lower-case xoauth2 shows that mechanism names match in any case, and PLAIN standing
    // first shows that the account's sign-in decides, not the server's order.
    Offer("SASL PLAIN xoauth2 OAUTHBEARER");
    C("AUTH XOAUTH2 " + XOAuth2("ya29.token") + "\r\n");
    S("+OK Logged in.\r\n");
    C("STAT\r\n");

    session.ResetForConnection();
    session.ConnectionMade();
    // Comma and equals sign delimit fields in the OAUTHBEARER header, so the user name must carry
    // them escaped: the comma as =2C and the equals sign as =3D, which turns a,b=c into a=2Cb=3Dc.
    account.MailUser = QStringLiteral("a,b=c");
    Offer("SASL PLAIN OAUTHBEARER");
    C("AUTH OAUTHBEARER "
      + Base64("n,a=a=2Cb=3Dc,\x01"
               "auth=Bearer ya29.token\x01\x01")
      + "\r\n");
    S("+OK\r\n");
    C("STAT\r\n");
}

TEST_F(SaslDialogue, PlainSendsTheUserAndPasswordAndPasswordSignInStaysWithUser)
{
    account.SignIn = TSignIn::Plain;
    Offer("SASL PLAIN XOAUTH2");
    // The length is given because the data starts with a NUL, at which a plain C string would end:
    // 1 + 5 + 1 + 6 = 13 bytes. Nothing stands before the first NUL, so no separate authorization
    // identity is sent.
    C("AUTH PLAIN " + Base64(QByteArray("\0alice\0secret", 13)) + "\r\n");
    S("+OK\r\n");
    C("STAT\r\n");

    session.ResetForConnection();
    session.ConnectionMade();
    // A listed PLAIN does not move a Password account to AUTH; it still goes through USER and
    // PASS.
    account.SignIn = TSignIn::Password;
    Offer("SASL PLAIN XOAUTH2");
    C("USER alice\r\n");
    S("+OK\r\n");
    C("PASS secret\r\n");
    S("+OK\r\n");
    C("STAT\r\n");
}

TEST_F(SaslDialogue, AMechanismTheServerDoesNotListFailsTheCheckSayingSo)
{
    const QString noOAuth2
        = QStringLiteral("Error: The mail server does not offer sign-in with OAuth2 (SASL XOAUTH2 or OAUTHBEARER)");
    const QString noPlain = QStringLiteral("Error: The mail server does not offer sign-in with PLAIN (SASL)");
    // The hint is appended to the message after one space, and only for a connection in clear text
    // whose server lists STLS, in either case of letters.
    const QString secureOffered = u' ' + QString::fromLatin1(Pop3Session::kSecureConnectionOffered);
    const struct {
        TSignIn signIn;
        TPopSecurity security;
        QByteArray capabilities;
        QString shown;
    } cases[] = {
        {TSignIn::OAuth2, TPopSecurity::None, "SASL PLAIN LOGIN", noOAuth2},
        {TSignIn::Plain, TPopSecurity::None, "TOP", noPlain},
        // Servers list their sign-ins only once the connection is secure:
        // in clear text, a listed STLS is the way to them.
        {TSignIn::OAuth2, TPopSecurity::None, "STLS\r\nSASL PLAIN", noOAuth2 + secureOffered},
        {TSignIn::Plain, TPopSecurity::None, "stls", noPlain + secureOffered},
        // Already on TLS from the first byte: a listed STLS is no way forward.
        {TSignIn::OAuth2, TPopSecurity::SslTls, "STLS\r\nSASL PLAIN", noOAuth2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities.toStdString());
        account.SignIn = c.signIn;
        account.MailSecurity = c.security;
        session.ResetForConnection();
        session.ConnectionMade();
        // The events are kept this time, because the abort comes while the CAPA reply is being
        // read, inside Offer itself.
        Offer(c.capabilities, false);
        // There is no fallback to USER and PASS or to another listed mechanism: the check ends
        // without a further byte to the server.
        C("");
        EXPECT_EQ(TakeEvents().last(), QStringLiteral("abort: ") + c.shown);
    }
}

TEST_F(SaslDialogue, AResponseTooLongForTheAuthLineWaitsForTheContinuation)
{
    // "AUTH XOAUTH2 " + base64 + CR LF at 255 octets fits; one more does not.
    const qsizetype room = Pop3Session::kMaxAuthCommandOctets - 15;
    // Base64 turns 3 bytes into 4 characters. With a limit of 255, room is 240 characters, which
    // carry 180 bytes; the fixed parts take 25 of them, so a token of 155 characters fills the
    // line exactly.
    const qsizetype fits = room / 4 * 3
        - QByteArray("user=alice\x01"
                     "auth=Bearer \x01\x01")
              .size();
    account.AccessToken = QString(fits, u't');
    // Guards the sum above: it holds only while room is a multiple of four.
    ASSERT_EQ(XOAuth2(account.AccessToken.toLatin1()).size(), room);
    Offer("SASL XOAUTH2");
    C("AUTH XOAUTH2 " + XOAuth2(account.AccessToken.toLatin1()) + "\r\n");
    S("+OK\r\n");
    C("STAT\r\n");

    session.ResetForConnection();
    session.ConnectionMade();
    // One character more makes 181 bytes, which pad out to 244 Base64 characters and a line of 259
    // octets. The mechanism then goes out alone, and the response follows on a line of its own.
    account.AccessToken = QString(fits + 1, u't');
    Offer("SASL XOAUTH2");
    C("AUTH XOAUTH2\r\n");
    S("+ \r\n");
    C(XOAuth2(account.AccessToken.toLatin1()) + "\r\n");
    S("+OK\r\n");
    C("STAT\r\n");
}

TEST_F(SaslDialogue, TheErrorReportIsAnsweredWithAnEmptyLineAndTheRefusalGoesToTheHost)
{
    Offer("SASL XOAUTH2");
    C("AUTH XOAUTH2 " + XOAuth2("ya29.token") + "\r\n");
    // With the response already sent, this continuation is the server's error report and no
    // request for the token. The server gives its final -ERR only after the client has answered.
    S("+ " + Base64(R"({"status":"401","schemes":"bearer","scope":"mail"})") + "\r\n");
    C("\r\n");
    // The report by itself shows the user nothing; the abort waits for the -ERR line.
    EXPECT_TRUE(TakeEvents().isEmpty());
    S("-ERR [AUTH] Authentication failed.\r\n");
    EXPECT_EQ(TakeEvents(), (QStringList {"abort: -ERR [AUTH] Authentication failed."}));
    // Nothing more is read once the sign-in has failed.
    S("+OK\r\n");
    // A late +OK must not pass for a successful sign-in, which would bring STAT.
    C("");
}

TEST_F(SaslDialogue, RefusalsShowTheServersLineOrPasswordNotRecognized)
{
    struct Case {
        TSignIn signIn;
        QByteArray refusal;
        QString shown;
    };
    // A refusal with no words of its own, bare or with just a response code and spaces, gets the
    // general text. One that has words is shown whole, its code included.
    const Case cases[] = {
        {TSignIn::OAuth2, "-ERR", "Password not recognized"},
        {TSignIn::Plain, "-ERR [AUTH]  ", "Password not recognized"},
        {TSignIn::Plain, "-ERR [AUTH] Authentication failed.", "-ERR [AUTH] Authentication failed."},
        {TSignIn::OAuth2, "-ERR [IN-USE] Mailbox locked", "-ERR [IN-USE] Mailbox locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal.toStdString());
        account.SignIn = c.signIn;
        session.ResetForConnection();
        session.ConnectionMade();
        Offer("SASL PLAIN XOAUTH2");
        // The AUTH line differs by mechanism and is checked in other tests; dropping it keeps
        // TearDown from reporting it as unread.
        host.written.clear();
        S(c.refusal + "\r\n");
        EXPECT_EQ(TakeEvents(), (QStringList {"abort: " + c.shown}));
    }
}

TEST_F(SaslDialogue, AContinuationToPlainAfterItsResponseCancelsTheExchange)
{
    account.SignIn = TSignIn::Plain;
    Offer("SASL PLAIN");
    host.written.clear();
    S("+ \r\n");
    // PLAIN has a single client message, already sent on the AUTH line, so nothing is left to
    // answer with. A lone asterisk is the SASL way to cancel; the server's -ERR then ends the
    // check like any refusal.
    C("*\r\n");
    S("-ERR Authentication aborted\r\n");
    EXPECT_EQ(TakeEvents(), (QStringList {"abort: -ERR Authentication aborted"}));
}

TEST_F(SaslDialogue, ContinuationsPastTheirLimitsEndTheCheckAsInterrupted)
{
    // Count: the response asked for, one error report, then one too many.
    account.AccessToken = QString(300, u't');
    // A token of 300 characters is too long for the AUTH line, so the first continuation asks for
    // the response and does not yet count as an error report.
    Offer("SASL XOAUTH2");
    C("AUTH XOAUTH2\r\n");
    S("+ \r\n");
    host.written.clear();
    S("+ e30=\r\n");
    C("\r\n");
    EXPECT_TRUE(TakeEvents().isEmpty());
    S("+ e30=\r\n");
    C("");
    // The socket is closed with no abort text, since the server has refused nothing.
    EXPECT_EQ(TakeEvents(), (QStringList {"close"}));

    // Size: a continuation of the limit's length is read, one longer is not.
    account.AccessToken = QStringLiteral("ya29.token");
    for (const qsizetype size : {Pop3Session::kMaxContinuationChars, Pop3Session::kMaxContinuationChars + 1}) {
        session.ResetForConnection();
        session.ConnectionMade();
        Offer("SASL XOAUTH2");
        host.written.clear();
        // The limit counts the whole line with its leading "+ " but without CR LF, hence the two
        // characters taken off.
        S("+ " + QByteArray(size - 2, 'A') + "\r\n");
        if (size == Pop3Session::kMaxContinuationChars) {
            C("\r\n");
            EXPECT_TRUE(TakeEvents().isEmpty());
        } else {
            C("");
            EXPECT_EQ(TakeEvents(), (QStringList {"close"}));
        }
    }
}

TEST_F(SaslDialogue, ASaslListIsBounded)
{
    TServerCapabilities capabilities;
    // The first name is exactly as long as allowed, the second one character longer. The longer
    // name is left out altogether, not cut to length.
    capabilities.AddLine(QStringLiteral("SASL ") + QString(TServerCapabilities::kMaxSaslNameChars, u'A') + u' '
                         + QString(TServerCapabilities::kMaxSaslNameChars + 1, u'B'));
    EXPECT_EQ(capabilities.SaslMechanisms, QStringList {QString(TServerCapabilities::kMaxSaslNameChars, u'A')});
    QString many = QStringLiteral("SASL");
    // The loop includes its bound, so the line offers one name more than may be kept.
    for (int i = 0; i <= TServerCapabilities::kMaxSaslMechanisms; ++i)
        many += QStringLiteral(" M%1").arg(i);
    capabilities.AddLine(many);
    EXPECT_EQ(capabilities.SaslMechanisms.size(), TServerCapabilities::kMaxSaslMechanisms);
}

TEST_F(SaslDialogue, TheTraceMasksTheTokenAndThePassword)
{
    // Three sign-ins run under the trace: the token on the AUTH line, a long token on a line of
    // its own, and PLAIN with the password.
    const QStringList traced = Pop3TraceOf([this] {
        Offer("SASL XOAUTH2 PLAIN");
        C("AUTH XOAUTH2 " + XOAuth2("ya29.token") + "\r\n");
        S("+OK\r\n");
        C("STAT\r\n");
        session.ResetForConnection();
        session.ConnectionMade();
        account.AccessToken = QString(300, u't');
        Offer("SASL XOAUTH2 PLAIN");
        C("AUTH XOAUTH2\r\n");
        S("+ \r\n");
        host.written.clear();
        session.ResetForConnection();
        session.ConnectionMade();
        account.SignIn = TSignIn::Plain;
        Offer("SASL XOAUTH2 PLAIN");
        host.written.clear();
    });

    // The mechanism stays readable while its response is masked; a response on its own line is
    // masked whole. Finding these lines also proves that the trace was recorded, as the loop below
    // would pass on an empty one.
    EXPECT_TRUE(traced.contains(QStringLiteral("C: AUTH XOAUTH2 ***")));
    EXPECT_TRUE(traced.contains(QStringLiteral("C: ***")));
    EXPECT_TRUE(traced.contains(QStringLiteral("C: AUTH PLAIN ***")));
    // Responses travel as Base64, where a search for the clear token finds nothing, so encoded
    // forms are looked for too.
    const QStringList secrets {"ya29.token", QString(300, u't'), QString::fromLatin1(XOAuth2("ya29.token")),
                               QString::fromLatin1(Base64(QByteArray("\0alice\0secret", 13)))};
    for (const QString& line : traced) {
        for (const QString& secret : secrets)
            EXPECT_FALSE(line.contains(secret)) << line.toStdString();
    }
}

} // namespace
} // namespace korvel::test
