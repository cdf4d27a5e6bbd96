// Secure checks: TLS from the first byte (port 995) and STLS (port 110),
// for IMAP TLS from the first byte (993) and STARTTLS (143), against a real
// Dovecot with "ssl = required" and a certificate of the test CA; a server
// reached by name, which picks its certificate by the name the client sends
// (SNI); certificates that fail their check, and servers that refuse or
// break STLS, end in the error dialog before the account goes out.

#include "CheckCycleFixture.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/RawMessage.h"
#include "tests/support/ScriptedPop3Server.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WaitUntil.h"

namespace korvel::test {
namespace {

const char* SecurityName(TPopSecurity security)
{
    return security == TPopSecurity::Stls ? "Stls" : "SslTls";
}

class SecureCheck : public CheckCycleFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Certificates().Made()) << Certificates().ErrorText().toStdString();
        CheckCycleFixture::SetUp();
    }

    // Dovecot serving the given certificate, alice's mailbox holding two
    // messages; with a name, a client that sends it by SNI gets the
    // certificate made out to localhost instead.
    void StartDovecot(TestCertificates::Kind kind, const QString& sniName = {})
    {
        const TestCertificates::Pair pair = Certificates().Server(kind);
        dovecot_.UseTls(pair.certificate, pair.key);
        if (!sniName.isEmpty()) {
            const TestCertificates::Pair named = Certificates().Server(TestCertificates::Localhost);
            dovecot_.UseTlsFor(sniName, named.certificate, named.key);
        }
        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        for (int n = 1; n <= 2; ++n)
            dovecot_.AddMessage(QStringLiteral("alice"),
                                MakeRawMessage(QStringLiteral("Ann <ann@example.org>"),
                                               QStringLiteral("alice@example.org"), QStringLiteral("Subject %1").arg(n),
                                               QStringLiteral("<%1@example.org>").arg(n), QStringLiteral("Body")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
    }

    void UseSecurity(TPopSecurity security)
    {
        account_.MailSecurity = security;
        account_.MailPort = security == TPopSecurity::SslTls ? dovecot_.TlsPort() : 110;
    }

    void CheckToItsEnd()
    {
        scheduler_->MailCheckTimerTimer();
        ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
    }

    static TestCertificates& Certificates() { return TestCertificates::ForThisProgram(); }
    DovecotServer dovecot_;
};

class TrustedServer : public SecureCheck, public ::testing::WithParamInterface<TPopSecurity> {};

TEST_P(TrustedServer, ACheckCountsTheMessagesAndTellsTheConnectionIsSecure)
{
    StartDovecot(TestCertificates::Good);
    UseSecurity(GetParam());
    CheckToItsEnd();

    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 2);
    ASSERT_EQ(cycle_->Mail().AllMessages.size(), 2);
    EXPECT_EQ(cycle_->Mail().AllMessages[1].Subject, QStringLiteral("Subject 2"));

    const QStringList secureLines = LogLines().filter(QStringLiteral("Secure Connection : "));
    ASSERT_EQ(secureLines.size(), 1) << LogLines().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(secureLines[0].startsWith(QStringLiteral("Secure Connection : TLSv1.")))
        << secureLines[0].toStdString();
    EXPECT_TRUE(view_.statusLines.contains(secureLines[0]));
    // Dovecot saw the login over TLS.
    EXPECT_TRUE(dovecot_.Log().contains("Login: user=<alice>")) << dovecot_.Log().toStdString();
    EXPECT_TRUE(dovecot_.Log().contains(", TLS")) << dovecot_.Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Securities, TrustedServer, ::testing::Values(TPopSecurity::SslTls, TPopSecurity::Stls),
                         [](const auto& info) { return std::string(SecurityName(info.param)); });

// An IMAP account as users set one up: TLS from the first byte on the IMAPS
// port, or STARTTLS on 143, the server's certificate from the test CA.
TEST_P(TrustedServer, AnImapAccountIsCheckedOverTlsWithItsCertificateChecked)
{
    if (!DovecotServer::HasImap())
        GTEST_SKIP() << "Dovecot's IMAP (package dovecot-imapd) is not installed";
    StartDovecot(TestCertificates::Good);
    UseSecurity(GetParam());
    account_.Protocol = TMailProtocol::Imap;
    account_.MailPort = GetParam() == TPopSecurity::SslTls ? dovecot_.ImapTlsPort() : dovecot_.ImapPort();
    CheckToItsEnd();

    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 2);
    ASSERT_EQ(cycle_->Mail().AllMessages.size(), 2);
    EXPECT_EQ(cycle_->Mail().AllMessages[1].Subject, QStringLiteral("Subject 2"));
    EXPECT_EQ(LogLines().filter(QStringLiteral("Secure Connection : TLSv1.")).size(), 1)
        << LogLines().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(dovecot_.Log().contains("imap-login: Info: Login: user=<alice>")) << dovecot_.Log().toStdString();
    EXPECT_TRUE(dovecot_.Log().contains(", TLS")) << dovecot_.Log().toStdString();
}

// Dovecot's own certificate names other.example; only a client that says
// "localhost" by SNI gets the one made out to localhost, so a check that
// passes shows that the name went out and was checked.
TEST_P(TrustedServer, AServerReachedByNameGetsTheNameBySniAndItsCertificateIsCheckedAgainstIt)
{
    StartDovecot(TestCertificates::OtherName, QStringLiteral("localhost"));
    UseSecurity(GetParam());
    account_.MailServer = QStringLiteral("localhost");
    CheckToItsEnd();

    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 2);
    EXPECT_TRUE(dovecot_.Log().contains("Login: user=<alice>")) << dovecot_.Log().toStdString();
}

struct RefusedCase {
    TestCertificates::Kind kind;
    TPopSecurity security;
    const char* errorText;
    const char* host = "127.0.0.1";
};

std::string RefusedCaseName(const ::testing::TestParamInfo<RefusedCase>& info)
{
    static const char* kinds[] = { "Good", "OtherHost", "Expired", "SelfSigned", "Localhost", "Wildcard", "OtherName" };
    return std::string(kinds[info.param.kind]) + SecurityName(info.param.security);
}

class RefusedCertificate : public SecureCheck, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedCertificate, EndsInTheErrorDialogWithItsReasonBeforeTheLogin)
{
    StartDovecot(GetParam().kind);
    UseSecurity(GetParam().security);
    account_.MailServer = QString::fromLatin1(GetParam().host);
    CheckToItsEnd();

    EXPECT_EQ(view_.errorTexts, QStringList { QString::fromUtf8(GetParam().errorText) });
    EXPECT_TRUE(scheduler_->MailCheckTimer().isActive()); // "Continue Checking"
    EXPECT_TRUE(LogLines().filter(QStringLiteral("Secure Connection")).isEmpty());
    // Nothing about the account reached the server.
    ASSERT_TRUE(WaitUntil([this] { return dovecot_.Log().contains("Disconnected"); })) << dovecot_.Log().toStdString();
    EXPECT_FALSE(dovecot_.Log().contains("user=<alice>")) << dovecot_.Log().toStdString();
    EXPECT_TRUE(dovecot_.Log().contains("no auth attempts")) << dovecot_.Log().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCertificate,
    ::testing::Values(
        RefusedCase { TestCertificates::SelfSigned, TPopSecurity::SslTls,
                      "Error: The mail server's certificate is not trusted: self-signed certificate" },
        RefusedCase { TestCertificates::OtherHost, TPopSecurity::SslTls,
                      "Error: The mail server's certificate is not made out to 127.0.0.1: IP address mismatch" },
        RefusedCase { TestCertificates::Expired, TPopSecurity::SslTls,
                      "Error: The mail server's certificate is out of date: certificate has expired" },
        RefusedCase { TestCertificates::SelfSigned, TPopSecurity::Stls,
                      "Error: The mail server's certificate is not trusted: self-signed certificate" },
        // Reached by name, the server shows a certificate for another name.
        RefusedCase { TestCertificates::OtherName, TPopSecurity::SslTls,
                      "Error: The mail server's certificate is not made out to localhost: hostname mismatch",
                      "localhost" },
        RefusedCase { TestCertificates::OtherName, TPopSecurity::Stls,
                      "Error: The mail server's certificate is not made out to localhost: hostname mismatch",
                      "localhost" }),
    RefusedCaseName);

// Servers that break STLS or do not speak TLS, played by the scripted server.
struct BrokenCase {
    const char* name;
    TPopSecurity security;
    quint16 port;
    const char* script;
    const char* errorStart;
};

class BrokenSecurity : public SecureCheck, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenSecurity, EndsInTheErrorDialogAndTheAccountNeverGoesOut)
{
    ScriptedPop3Server server(GetParam().port);
    server.AddScript(QString::fromUtf8(GetParam().script));
    ASSERT_TRUE(server.Listen()) << server.ErrorText().toStdString();
    account_.MailSecurity = GetParam().security;
    account_.MailPort = GetParam().port;
    CheckToItsEnd();

    ASSERT_EQ(view_.errorTexts.size(), 1);
    EXPECT_TRUE(view_.errorTexts[0].startsWith(QString::fromUtf8(GetParam().errorStart)))
        << view_.errorTexts[0].toStdString();
    ASSERT_TRUE(WaitUntil([&server] { return !server.IsClientConnected(); }));
    EXPECT_FALSE(server.Transcript().contains("USER")) << server.Report().toStdString();
    EXPECT_FALSE(server.Transcript().contains("secret")) << server.Report().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSecurity,
    ::testing::Values(
        BrokenCase { "StlsRefused", TPopSecurity::Stls, 110,
                     "S: +OK ready\nC: STLS\nS: -ERR Unknown command\nCLIENT-CLOSES",
                     "Error: The mail server does not offer a secure connection (STLS): -ERR Unknown command" },
        BrokenCase { "ClosedAfterStls", TPopSecurity::Stls, 110, "S: +OK ready\nC: STLS\nCLOSE",
                     "Error: The connection to the mail server ended before it was secure" },
        BrokenCase { "ClosedBeforeTheGreeting", TPopSecurity::Stls, 110, "CLOSE",
                     "Error: The connection to the mail server ended before it was secure" },
        // The yes to STLS is followed by clear text and then the end: the
        // clear text is not taken as the server's, the handshake fails.
        BrokenCase { "ClearTextAfterTheYes", TPopSecurity::Stls, 110,
                     "S: +OK ready\nC: STLS\nS: +OK Begin TLS\nS: +OK\nCLOSE",
                     "Error: The secure connection to the mail server failed" },
        // A clear-text server on the port where TLS was chosen.
        BrokenCase { "ClearTextServerOnTheTlsPort", TPopSecurity::SslTls, 995, "S: +OK ready\nSILENT",
                     "Error: The secure connection to the mail server failed" }),
    [](const auto& info) { return std::string(info.param.name); });

// The account dialog rewrites the account while a check runs: that check
// ends on the account it started with, over the connection it chose, and the
// next check takes the new account (played by a scripted server).
struct ChangedAccountCase {
    const char* name;
    TPopSecurity oldSecurity; // against Dovecot
    TAccount newAccount;
    const char* nextCheckScript;
    const char* nextCheckError; // empty: none
};

class AccountChangedDuringACheck : public SecureCheck, public ::testing::WithParamInterface<ChangedAccountCase> {};

TEST_P(AccountChangedDuringACheck, TheCheckEndsOnTheOldAccountAndTheNextUsesTheNew)
{
    StartDovecot(TestCertificates::Good);
    UseSecurity(GetParam().oldSecurity);
    ScriptedPop3Server newServer(static_cast<quint16>(GetParam().newAccount.MailPort));
    newServer.AddScript(QString::fromUtf8(GetParam().nextCheckScript));
    ASSERT_TRUE(newServer.Listen()) << newServer.ErrorText().toStdString();

    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(cycle_->Checking());
    account_ = GetParam().newAccount;
    ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));

    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(cycle_->Mail().NewMessageCount, 2);
    EXPECT_TRUE(view_.statusLines.contains(QStringLiteral("Disconnecting from 127.0.0.1")));
    // One login went to Dovecot, as alice and over TLS (a clear-text one
    // from 127.0.0.1 would be logged as "secured").
    const QByteArray log = dovecot_.Log();
    QList<QByteArray> logins;
    for (const QByteArray& line : log.split('\n')) {
        if (line.contains("Login: "))
            logins << line;
    }
    ASSERT_EQ(logins.size(), 1) << log.toStdString();
    EXPECT_TRUE(logins[0].contains("user=<alice>")) << log.toStdString();
    EXPECT_TRUE(logins[0].contains(", TLS,")) << log.toStdString();
    EXPECT_FALSE(log.contains("bob")) << log.toStdString();
    EXPECT_EQ(newServer.ConnectionCount(), 0);

    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
    EXPECT_TRUE(newServer.WaitForScriptEnd()) << newServer.Report().toStdString();
    const QString nextError = QString::fromUtf8(GetParam().nextCheckError);
    EXPECT_EQ(view_.errorTexts, nextError.isEmpty() ? QStringList {} : QStringList {nextError});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AccountChangedDuringACheck,
    ::testing::Values(
        ChangedAccountCase {"StlsToNone", TPopSecurity::Stls,
                            TAccount {"127.0.0.1", "alice", "secret", TPopSecurity::None, 1110},
                            "S: +OK ready\nC: CAPA\nS: -ERR\nC: USER alice\nS: +OK\nC: PASS secret\nS: +OK\n"
                            "C: STAT\nS: +OK 0 0\nC: QUIT\nS: +OK\nCLIENT-CLOSES",
                            ""},
        ChangedAccountCase {"SslTlsToStls", TPopSecurity::SslTls,
                            TAccount {"127.0.0.1", "alice", "secret", TPopSecurity::Stls, 1110},
                            "S: +OK ready\nC: STLS\nS: -ERR not here\nCLIENT-CLOSES",
                            "Error: The mail server does not offer a secure connection (STLS): -ERR not here"},
        ChangedAccountCase {"NewServerUserAndPassword", TPopSecurity::SslTls,
                            TAccount {"localhost", "bob", "hunter2", TPopSecurity::None, 1110},
                            "S: +OK ready\nC: CAPA\nS: -ERR\nC: USER bob\nS: +OK\nC: PASS hunter2\nS: +OK\n"
                            "C: STAT\nS: +OK 0 0\nC: QUIT\nS: +OK\nCLIENT-CLOSES",
                            ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A server that takes the connection and never answers the handshake.
class SilentTlsServer : public SecureCheck {
protected:
    void StartCheckThatHangsInTheHandshake()
    {
        server_.AddScript(QStringLiteral("SILENT"));
        ASSERT_TRUE(server_.Listen()) << server_.ErrorText().toStdString();
        account_.MailSecurity = TPopSecurity::SslTls;
        account_.MailPort = 995;
        scheduler_->MailCheckTimerTimer();
        ASSERT_TRUE(WaitUntil([this] { return server_.IsClientConnected(); }));
    }

    ScriptedPop3Server server_ { 995 };
};

TEST_F(SilentTlsServer, StopCheckingDuringTheHandshakeAsksNothing)
{
    StartCheckThatHangsInTheHandshake();
    scheduler_->StopCheckingButtonClick();
    EXPECT_FALSE(cycle_->Checking());
    EXPECT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(view_.idleLook);
}

TEST_F(SilentTlsServer, AHandshakeThatHearsNothingEndsInTheErrorDialog)
{
    cycle_->SetSilenceLimit(200);
    StartCheckThatHangsInTheHandshake();
    ASSERT_TRUE(WaitUntil([this] { return !cycle_->Checking(); }));
    EXPECT_EQ(view_.errorTexts,
              QStringList { QStringLiteral("Error: The connection to the mail server ended before it was secure") });
}

} // namespace
} // namespace korvel::test
