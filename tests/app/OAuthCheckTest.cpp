// OAuth2 sign-in end to end: a real Dovecot that takes bearer tokens
// (XOAUTH2, OAUTHBEARER) and asks the tests' authorization server whether
// they are good, that server issuing short-lived tokens after a PKCE
// check, a stand-in browser that follows the authorization page, and
// GNOME Keyring on a private bus keeping the refresh token. The user signs
// in once; checks go on across an expired token and a restart; a revoked
// sign-in asks once; secrets stay out of KORVEL.INI, KORVEL.LOG and the
// trace.

#include "CheckCycleFixture.h"
#include "config/UserInformationForm.h"
#include "tests/config/UserInformationFormControls.h"
#include "keyring/AccountPassword.h"
#include "keyring/KeychainSecretStore.h"
#include "oauth/OAuthSignIn.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/OAuthTestServer.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/RawMessage.h"
#include "tests/support/WaitUntil.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSpinBox>

namespace korvel::test {
namespace {

// Runs Korvel's mail check against local servers and judges the outcome by counters, log lines and
// error texts instead of looking inside the sign-in. The fixture brings up the authorization
// server and Dovecot, a test writes an account to KORVEL.INI, and StartKorvel builds the sign-in
// and the check cycle from that file. Checks are then started through the scheduler, while
// provider_.Control changes how the authorization server behaves between them. The provider's
// counts, the browser's count and the log add up over a whole test, so expected numbers include
// every earlier step.
const QString kClientId = QStringLiteral("korvel-test-client");
const QString kClientSecret = QStringLiteral("client-Secret-4711");

// Everything the korvel.* categories trace while a test runs.
QStringList traced;
// Stands in for the installed Qt handler and passes nothing on, so messages of other categories
// are dropped while a test runs.
void KeepTrace(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (QByteArray(context.category).startsWith("korvel."))
        traced << text;
}

class OAuthCheck : public CheckCycleFixture {
protected:
    // One keyring serves the whole suite, so what a test stores in it outlives that test; SetUp
    // removes the refresh token for that reason.
    static void SetUpTestSuite() { keyring_ = StartUnlockedKeyring(); }
    static void TearDownTestSuite()
    {
        delete keyring_;
        keyring_ = nullptr;
    }

    void SetUp() override
    {
        // A keyring that failed to start is a null pointer here. Each test then fails at this line
        // and never reaches the code that dereferences it.
        ASSERT_TRUE(keyring_) << "no keyring";
        CheckCycleFixture::SetUp();
        // The order matters: the provider runs before its introspection address is handed to
        // Dovecot, and Dovecot gets that address and its user before it starts.
        ASSERT_TRUE(provider_.Start()) << provider_.ErrorText().toStdString();
        dovecot_.UseOAuth2(provider_.Url(QStringLiteral("/introspect")));
        ASSERT_TRUE(dovecot_.AddUser(QStringLiteral("alice"), QStringLiteral("secret")));
        ASSERT_TRUE(dovecot_.Start()) << dovecot_.ErrorText().toStdString();
        dovecot_.AddMessage(QStringLiteral("alice"),
                            MakeRawMessage(QStringLiteral("Ann <ann@example.org>"), QStringLiteral("alice@example.org"),
                                           QStringLiteral("Hello"), QStringLiteral("<1@example.org>"),
                                           QStringLiteral("Body")));
        // Each test starts as a user who never signed in.
        bool removed = false;
        // A refresh token left by an earlier test would let this one sign in without the browser
        // and upset its counts. The removal reports through a callback, so the wait below keeps
        // the local flag in scope until it has been set.
        store_.Remove(TSecretKey {kRefreshTokenSecret, QStringLiteral("alice"), QStringLiteral("127.0.0.1"), 110},
                      &context_, [&removed](bool) { removed = true; });
        ASSERT_TRUE(WaitUntil([&removed] { return removed; }));
        // The filter rule lets the debug messages through to the handler. The list is shared by
        // all tests in the process, so it is emptied before the handler goes in.
        QLoggingCategory::setFilterRules(QStringLiteral("korvel.*.debug=true"));
        traced.clear();
        previousHandler_ = qInstallMessageHandler(KeepTrace);
    }
    void TearDown() override
    {
        qInstallMessageHandler(previousHandler_);
        QLoggingCategory::setFilterRules(QString());
        // The cycle holds a plain pointer to the sign-in and must go first. It is a member of the
        // base class, so without these resets it would be destroyed after signIn_.
        cycle_.reset();
        signIn_.reset();
        CheckCycleFixture::TearDown();
    }

    QString IniPath() const { return folder_.FilePath(QStringLiteral("KORVEL.INI")); }

    // A new user in the account dialog: "Browser (OAuth2)", "Other", the
    // provider's addresses typed in, OK.
    void TypeNewUsersAccountInTheDialog()
    {
        TAccount account;
        AccountPassword password(IniFile(IniPath()), store_, account);
        TUserInformationForm dialog(account, password, [] { return false; });
        dialog.show();
        test::SignInBox(dialog)->setCurrentIndex(int(TSignIn::OAuth2));
        // "Other" is the last entry of the box. Setting the index from code does not emit
        // activated, which Qt keeps for a choice by the user, so the signal is emitted by hand.
        const int other = test::ProviderBox(dialog)->count() - 1;
        test::ProviderBox(dialog)->setCurrentIndex(other);
        emit test::ProviderBox(dialog)->activated(other);
        test::POPHostBox(dialog)->setText(QStringLiteral("127.0.0.1"));
        test::UserNameBox(dialog)->setText(QStringLiteral("alice"));
        test::SecurityBox(dialog)->setCurrentIndex(int(TPopSecurity::None));
        test::PortBox(dialog)->setValue(110);
        test::AuthorizationUrlBox(dialog)->setText(provider_.Url(QStringLiteral("/authorize")));
        test::TokenUrlBox(dialog)->setText(provider_.Url(QStringLiteral("/token")));
        test::ScopeBox(dialog)->setText(QStringLiteral("mail"));
        test::ClientIdBox(dialog)->setText(kClientId);
        test::ClientSecretBox(dialog)->setText(kClientSecret);
        test::OkButton(dialog)->click();
        // The dialog, the account and the password object are locals that refer to one another.
        // Waiting here keeps them alive until the dialog has closed itself after OK.
        ASSERT_TRUE(WaitUntil([&dialog] { return !dialog.isVisible(); }));
    }

    // What the account dialog writes for an account of this sign-in.
    void WriteNewUsersAccount(TSignIn signIn)
    {
        // Only a plain account gets a password. With OAuth2 it stays empty, so a check that
        // succeeds cannot have used it.
        TAccount account {QStringLiteral("127.0.0.1"), QStringLiteral("alice"),
                          signIn == TSignIn::Plain ? QStringLiteral("secret") : QString()};
        account.SignIn = signIn;
        if (signIn == TSignIn::OAuth2)
            account.OAuth
                = TOAuthSettings {provider_.Url(QStringLiteral("/authorize")), provider_.Url(QStringLiteral("/token")),
                                  QStringLiteral("mail"), kClientId, kClientSecret};
        IniFile ini(IniPath());
        ASSERT_TRUE(WriteAccountSettings(ini, account).Succeeded());
    }

    // Korvel as it starts: the account from KORVEL.INI, the sign-in with
    // the keyring, the check cycle wired to both.
    void StartKorvel()
    {
        // Torn down in the reverse of the order they are built in, because the cycle points at the
        // sign-in. Calling this a second time acts as a restart: the new OAuthSignIn starts afresh
        // from KORVEL.INI and store_, while browser_ and provider_ keep their counts.
        scheduler_.reset();
        cycle_.reset();
        signIn_.reset();
        account_ = ReadAccountSettings(IniFile(IniPath()));
        signIn_ = std::make_unique<OAuthSignIn>(IniFile(IniPath()), store_);
        signIn_->OpenBrowser = [this](const QUrl& url) { browser_.Open(url); };
        signIn_->SetAccount(account_);
        cycle_ = std::make_unique<CheckCycle>(view_, options_, dialUp_, account_);
        cycle_->SetClock([] { return kNow; });
        cycle_->SetSignIn(signIn_.get());
        ScheduleCycle();
    }

    // Counts log lines that equal this text exactly. It relies on the mailbox holding just the one
    // message SetUp put there; with a second message no line would match and the waits would run
    // out.
    int ChecksDone() const { return LogLines().count(QStringLiteral("TotalMessages : 1")); }

    // One check by the timer, waited for until its mailbox has been read.
    void Check()
    {
        // The count is taken before the timer fires, so that an earlier check's line cannot end
        // the wait. An error text ends it too, which makes a failed check report its text at once.
        // The log line appears while the check is still running, hence the last wait: the next
        // call must not meet a busy cycle.
        const int before = ChecksDone();
        scheduler_->MailCheckTimerTimer();
        ASSERT_TRUE(WaitUntil([&] { return ChecksDone() > before || !view_.errorTexts.isEmpty(); }));
        ASSERT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(QLatin1Char('|')).toStdString();
        ASSERT_TRUE(WaitUntil([&] { return !cycle_->Checking(); }));
    }

    // The client secret followed by the access and refresh tokens the provider lists in its state,
    // for searching Korvel's output.
    QStringList IssuedSecrets()
    {
        QStringList secrets {kClientSecret};
        const QJsonObject state = provider_.State();
        for (const QString& name : {QStringLiteral("access_tokens"), QStringLiteral("refresh_tokens")}) {
            for (const QJsonValue& token : state.value(name).toArray())
                secrets << token.toString();
        }
        return secrets;
    }

    static inline PrivateKeyring* keyring_ = nullptr;
    // Declared before dovecot_ and so destroyed after it: the server that answers Dovecot's token
    // questions outlasts Dovecot.
    OAuthTestServer provider_ {kClientId, QStringLiteral("alice"), kClientSecret};
    DovecotServer dovecot_;
    KeychainSecretStore store_;
    StandInBrowser browser_;
    std::unique_ptr<OAuthSignIn> signIn_;
    QtMessageHandler previousHandler_ = nullptr;
    QObject context_;
};

// Five checks share one set of counters. Check 1 uses the code grant, check 2 makes refresh 1
// after a refusal, check 3 makes refresh 2, check 4 makes refresh 3 before connecting, and check
// 5, after the restart, makes refresh 4.
TEST_F(OAuthCheck, ANewUserSignsInOnceAndChecksGoOnAcrossTokenExpiryAndARestart)
{
    TypeNewUsersAccountInTheDialog();
    StartKorvel();
    scheduler_->StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return ChecksDone() == 1 || !view_.errorTexts.isEmpty(); }));
    ASSERT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(browser_.Opened(), 1);
    EXPECT_EQ(provider_.Count(QStringLiteral("code_grants")), 1);
    EXPECT_TRUE(dovecot_.Log().contains("method=XOAUTH2"));
    ASSERT_TRUE(WaitUntil([&] { return !cycle_->Checking(); }));

    // The provider ends the token early: the server refuses it, a refreshed
    // one is taken and the same check completes, with no word to the user.
    ASSERT_TRUE(provider_.Control(QStringLiteral("expire-access")));
    Check();
    EXPECT_EQ(provider_.Count(QStringLiteral("refresh_grants")), 1);

    // Tokens that run out within the refresh margin are renewed before a
    // check, without a refusal first.
    ASSERT_TRUE(provider_.Control(QStringLiteral("expires-in"), QStringLiteral("seconds=5")));
    ASSERT_TRUE(provider_.Control(QStringLiteral("expire-access")));
    Check();
    EXPECT_EQ(provider_.Count(QStringLiteral("refresh_grants")), 2);
    // Taken only now because the check above was itself refused once. From here the number of
    // failures must stay the same while the refresh count goes from 2 to 3.
    const QByteArray refusedBefore = dovecot_.Log();
    Check();
    EXPECT_EQ(provider_.Count(QStringLiteral("refresh_grants")), 3);
    EXPECT_EQ(dovecot_.Log().count("auth failed"), refusedBefore.count("auth failed"));

    // A restart: the refresh token comes from the keyring, no browser.
    ASSERT_TRUE(provider_.Control(QStringLiteral("expires-in"), QStringLiteral("seconds=3600")));
    cycle_->Shutdown();
    StartKorvel();
    scheduler_->StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return ChecksDone() == 5 || !view_.errorTexts.isEmpty(); }));
    ASSERT_TRUE(view_.errorTexts.isEmpty()) << view_.errorTexts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(browser_.Opened(), 1);
    EXPECT_EQ(provider_.Count(QStringLiteral("refresh_grants")), 4);

    // No token or secret in the clear anywhere Korvel writes or traces.
    QFile ini(IniPath());
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString iniText = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(iniText.contains(QStringLiteral("POPSignIn=oauth2")));
    EXPECT_FALSE(iniText.contains(QStringLiteral("OAuthRefreshToken")));
    // The keyring names the entry by what it holds.
    const QByteArray entry = keyring_
                                 ->SecretTool({QStringLiteral("search"), QStringLiteral("server"), kKeyringService,
                                               QStringLiteral("user"), QStringLiteral("refresh-token:alice@127.0.0.1:110")})
                                 .value_or(QByteArray());
    // The line break pins the end of the label: the port is part of the user attribute searched
    // for, but not of the label. A failed search gives an empty array and fails here as well.
    EXPECT_TRUE(entry.contains("label = Korvel sign-in token for alice@127.0.0.1\n")) << entry.constData();
    const QString logText = LogLines().join(u'\n');
    const QString traceText = traced.join(u'\n');
    // Shows that the trace was really captured; without this, the searches for secrets below could
    // pass on an empty text.
    EXPECT_TRUE(traceText.contains(QStringLiteral("C: AUTH XOAUTH2 ***")));
    const QStringList secrets = IssuedSecrets();
    // One code grant and four refreshes issue five access tokens, which with the client secret
    // makes 6 even before a refresh token is counted. The floor stops the loop from passing on a
    // nearly empty list.
    ASSERT_GE(secrets.size(), 6);
    for (const QString& secret : secrets) {
        EXPECT_FALSE(iniText.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(logText.contains(secret)) << secret.toStdString();
        EXPECT_FALSE(traceText.contains(secret)) << secret.toStdString();
    }
}

TEST_F(OAuthCheck, ARevokedSignInAsksOnceAndTheUserSignsInAgain)
{
    WriteNewUsersAccount(TSignIn::OAuth2);
    StartKorvel();
    Check();
    ASSERT_TRUE(provider_.Control(QStringLiteral("revoke-refresh")));
    // Both controls are needed: with the access token still good no refresh would be tried, and
    // with the refresh token still good the refresh would succeed silently.
    ASSERT_TRUE(provider_.Control(QStringLiteral("expire-access")));

    // The server refuses the token, the refresh is refused: one dialog.
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([&] { return !view_.errorTexts.isEmpty(); }));
    EXPECT_EQ(view_.errorTexts, QStringList {kSignInAgainText});
    EXPECT_EQ(provider_.Count(QStringLiteral("refused")), 1);
    // A text left here would end the wait in Check() at once and fail it.
    view_.errorTexts.clear();

    // The next checks open the browser once, the user signs in, and checking
    // goes on with no further word.
    Check();
    // The second check shows that the new sign-in is kept: the browser count stays at 2, one for
    // the first sign-in and one for this.
    Check();
    EXPECT_EQ(browser_.Opened(), 2);
    EXPECT_EQ(provider_.Count(QStringLiteral("code_grants")), 2);
}

TEST_F(OAuthCheck, AWrongPkceVerifierIsRefusedAndTheUserIsTold)
{
    WriteNewUsersAccount(TSignIn::OAuth2);
    StartKorvel();
    ASSERT_TRUE(provider_.Control(QStringLiteral("spoil-pkce")));
    // With this answer to the error, checking is switched off, which the last expectation tests.
    view_.continueChecking = false;
    scheduler_->StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return !view_.errorTexts.isEmpty(); }));
    EXPECT_TRUE(view_.errorTexts.first().startsWith(QStringLiteral("Error: The sign-in server refused Korvel: "
                                                                   "PKCE verification failed (invalid_grant).")))
        << view_.errorTexts.first().toStdString();
    EXPECT_EQ(provider_.Count(QStringLiteral("pkce_refused")), 1);
    EXPECT_EQ(provider_.Count(QStringLiteral("code_grants")), 0);
    EXPECT_FALSE(scheduler_->CheckingIsOn());
}

TEST(OAuthEndpoints, OnlyTlsOrThisComputerCarriesTheSignIn)
{
    // The cases fix the edges of the rule. TLS needs a host name and its scheme may be in
    // capitals; plain http passes for all of 127.x.x.x, ::1 and the exact name localhost, but not
    // for a private network address or a name that merely begins with localhost. An address
    // without a scheme, or an empty one, is refused.
    const struct {
        const char* url;
        bool protectedEndpoint;
    } cases[] = {
        {"https://accounts.example/o/oauth2/auth", true},
        {"HTTPS://login.example:8443/token", true},
        {"http://127.0.0.1:8080/token", true},
        {"http://127.8.9.10/token", true},
        {"http://[::1]:8080/token", true},
        {"http://localhost:8080/token", true},
        {"http://login.example/token", false},
        {"http://192.168.1.2/token", false},
        {"http://localhost.example/token", false},
        {"ftp://login.example/token", false},
        {"https:///token", false},
        {"login.example/token", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtectedEndpoint(QUrl(QString::fromLatin1(c.url))), c.protectedEndpoint) << c.url;
}

TEST_F(OAuthCheck, AProviderAddressInClearTextIsRefusedBeforeAnythingIsSent)
{
    WriteNewUsersAccount(TSignIn::OAuth2);
    IniFile ini(IniPath());
    // Only the token address is replaced, after the account is written and before StartKorvel
    // reads the file. The authorization address stays acceptable, so a browser count of 0 shows
    // that the token address is judged before the sign-in begins.
    ASSERT_TRUE(ini.WriteString(kSettingsSection, QStringLiteral("OAuthTokenUrl"),
                                QStringLiteral("http://sign-in.example/token")));
    StartKorvel();
    view_.continueChecking = false;
    scheduler_->StartCheckingButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return !view_.errorTexts.isEmpty(); }));
    EXPECT_EQ(view_.errorTexts, QStringList {kUnprotectedEndpointText});
    EXPECT_EQ(browser_.Opened(), 0);
    EXPECT_EQ(provider_.Count(QStringLiteral("code_grants")), 0);
}

TEST_F(OAuthCheck, ATokenReplyIsReadUpToItsLimitAndNoFurther)
{
    WriteNewUsersAccount(TSignIn::OAuth2);
    StartKorvel();
    // Set before the first check, so the reply to the code grant is exactly as long as the limit
    // and must be accepted; one byte more must be refused below.
    ASSERT_TRUE(provider_.Control(QStringLiteral("token-reply-bytes"),
                                  QStringLiteral("bytes=%1").arg(OAuthSignIn::kMaxTokenReplyBytes)));
    Check();
    ASSERT_TRUE(provider_.Control(QStringLiteral("token-reply-bytes"),
                                  QStringLiteral("bytes=%1").arg(OAuthSignIn::kMaxTokenReplyBytes + 1)));
    // Forces another token request; with a token still good the longer reply would never be
    // fetched.
    ASSERT_TRUE(provider_.Control(QStringLiteral("expire-access")));
    scheduler_->MailCheckTimerTimer();
    ASSERT_TRUE(WaitUntil([&] { return !view_.errorTexts.isEmpty(); }));
    EXPECT_EQ(view_.errorTexts, QStringList {QStringLiteral("Error: The sign-in server's answer was too long")});
    // Still the one check from before: the refused reply kept the second from reading the mailbox.
    EXPECT_EQ(ChecksDone(), 1);
}

TEST_F(OAuthCheck, PlainSignsInThroughDovecotsSasl)
{
    WriteNewUsersAccount(TSignIn::Plain);
    StartKorvel();
    Check();
    EXPECT_TRUE(dovecot_.Log().contains("method=PLAIN"));
    EXPECT_EQ(browser_.Opened(), 0);
    // Compares whole trace entries, so the line must end in the mask with nothing after it.
    EXPECT_TRUE(traced.contains(QStringLiteral("C: AUTH PLAIN ***")));
}

} // namespace
} // namespace korvel::test
