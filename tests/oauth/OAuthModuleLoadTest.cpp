// Qt Network comes into Korvel with the OAuth2 sign-in's module, the first
// time a sign-in talks to a provider: this program links no Qt Network of
// its own, so /proc/self/maps shows libQt6Network only once a token has
// been asked for from the tests' authorization server. A copy of this
// program without the module beside it fails the sign-in with a sentence
// that names the module. The addresses that may carry the sign-in are told
// apart without the module.

#include "oauth/OAuthSignIn.h"
#include "settings/IniFile.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/OAuthTestServerProcess.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Runs the sign-in against a local provider and watches the process's own memory map to see when
// the network library arrives. One test signs in and then refreshes, checking the map before and
// after; another starts a copy of this program from a folder without the module and expects a
// failure that names it. A loaded library would spoil the check made before the first token
// request, so the failing sign-in runs in a child process. The last test sorts addresses without
// any sign-in.
const QString kClientId = QStringLiteral("korvel-test-client");
// Set in the copy of this program that runs without the module.
const char* const kWithoutModule = "KORVEL_TEST_WITHOUT_OAUTH_MODULE";

// Looks for the name as a part of the text, so "libQt6Network" also matches a file name with a
// version after it. A map that cannot be opened counts as not mapped.
bool Mapped(const QString& library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && QString::fromUtf8(maps.readAll()).contains(library);
}

TAccount OAuthAccount(const QString& authorizationUrl, const QString& tokenUrl)
{
    TAccount account;
    account.MailServer = QStringLiteral("127.0.0.1");
    account.MailUser = QStringLiteral("alice");
    account.SignIn = TSignIn::OAuth2;
    account.OAuth = TOAuthSettings {authorizationUrl, tokenUrl, QStringLiteral("mail"), kClientId, QString()};
    return account;
}

// The outcome starts as Failed and done as false, so a callback that never came cannot pass for a
// granted token.
struct TObtained {
    bool done = false;
    TTokenOutcome outcome = TTokenOutcome::Failed;
    QString text;
};

// Turns the callback into a plain return value by waiting for it. The result of the wait is not
// passed on, so callers must check done before they trust the outcome. The callback writes to a
// local variable, which exists only while this function runs.
TObtained Obtain(OAuthSignIn& signIn, bool refreshNow)
{
    TObtained obtained;
    QObject context;
    signIn.Obtain(&context, refreshNow, [&obtained](TTokenOutcome outcome, const QString& text) {
        obtained = TObtained {true, outcome, text};
    });
    WaitUntil([&obtained] { return obtained.done; });
    return obtained;
}

class OAuthModuleLoad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.IsValid()) << folder_.ErrorText().toStdString(); }

    TempFolder folder_;
    FakeSecretStore store_;
};

TEST_F(OAuthModuleLoad, QtNetworkComesWithTheFirstTokenRequest)
{
    OAuthTestServerProcess provider(kClientId, QStringLiteral("alice"));
    ASSERT_TRUE(provider.Start()) << provider.ErrorText().toStdString();
    OAuthSignIn signIn(IniFile(folder_.FilePath(QStringLiteral("KORVEL.INI"))), store_);
    // The user's browser: it follows the provider's page and its redirect
    // back to Korvel's loopback port.
    QProcess browser;
    signIn.OpenBrowser = [&browser](const QUrl& url) {
        // start() returns without waiting for the page, which leaves this process free to answer
        // the redirect. The empty ProxyHandler keeps a proxy set in the environment from taking
        // the loopback requests.
        browser.start(QStringLiteral("python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sys, urllib.request\n"
                                      "urllib.request.build_opener(urllib.request.ProxyHandler({}))"
                                      ".open(sys.argv[1], timeout=60).read()"),
                       url.toString(QUrl::FullyEncoded)});
    };
    const TAccount account
        = OAuthAccount(provider.Url(QStringLiteral("/authorize")), provider.Url(QStringLiteral("/token")));
    signIn.SetAccount(account);
    EXPECT_TRUE(ProtectedEndpoint(QUrl(account.OAuth.TokenUrl)));
    EXPECT_EQ(RefreshTokenKey(account).User, QStringLiteral("alice"));
    // Placed after the account is set and the two helpers have been called, so it also shows that
    // none of these steps loads the library.
    ASSERT_FALSE(Mapped(QStringLiteral("libQt6Network"))) << "loaded before any token was asked for";

    const TObtained signedIn = Obtain(signIn, false);
    ASSERT_TRUE(signedIn.done);
    EXPECT_EQ(signedIn.outcome, TTokenOutcome::Granted) << signedIn.text.toStdString();
    EXPECT_TRUE(signIn.AccessToken().startsWith(QStringLiteral("at-")));
    EXPECT_TRUE(Mapped(QStringLiteral("libkorvel_oauth.so")));
    EXPECT_TRUE(Mapped(QStringLiteral("libQt6Network")));

    // The module once loaded serves the refresh as well.
    const QString first = signIn.AccessToken();
    // Asks for a refresh although a token was granted a moment ago; the differing token below
    // shows that the old one was not simply handed back.
    const TObtained refreshed = Obtain(signIn, true);
    ASSERT_TRUE(refreshed.done);
    EXPECT_EQ(refreshed.outcome, TTokenOutcome::Granted) << refreshed.text.toStdString();
    EXPECT_NE(signIn.AccessToken(), first);
    // Waits for the browser to end by itself, because destroying a QProcess that is still running
    // kills it.
    EXPECT_TRUE(browser.waitForFinished(60000));
}

TEST_F(OAuthModuleLoad, WithoutTheModuleTheSignInFailsAndNamesIt)
{
    // The variable tells the two roles apart: the parent makes the copy and starts it, and the
    // child runs the sign-in. Without this check the child would copy and start itself again
    // without end.
    if (!qEnvironmentVariableIsSet(kWithoutModule)) {
        // A copy of this program where its run path leads to no module.
        const QString copy = folder_.FilePath(QStringLiteral("tests/bin/")
                                              + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
        // Writing this file creates the folder, which QFile::copy does not do by itself.
        ASSERT_TRUE(folder_.WriteFile(QStringLiteral("tests/bin/.keep"), {}));
        ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kWithoutModule), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // The child's output goes straight to this program's output, so its failed expectations
        // can be read there.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        // The filter keeps the child to this one test. It must follow the test's name, since by
        // default a filter that matches nothing also ends with exit code 0.
        child.start(copy, {QStringLiteral("--gtest_filter=OAuthModuleLoad.WithoutTheModuleTheSignInFailsAndNamesIt")});
        ASSERT_TRUE(child.waitForFinished(kGenerousWaitMs));
        // Checked first because the exit code means nothing after a crash. Code 0 then says that
        // the child's expectations held.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        return;
    }
    OAuthSignIn signIn(IniFile(folder_.FilePath(QStringLiteral("KORVEL.INI"))), store_);
    int opened = 0;
    signIn.OpenBrowser = [&opened](const QUrl&) { ++opened; };
    signIn.SetAccount(
        OAuthAccount(QStringLiteral("https://login.example/authorize"), QStringLiteral("https://login.example/token")));
    const TObtained obtained = Obtain(signIn, false);
    ASSERT_TRUE(obtained.done);
    EXPECT_EQ(obtained.outcome, TTokenOutcome::Failed);
    // Only the beginning is compared, because the reason given after the colon is not fixed here.
    EXPECT_TRUE(obtained.text.startsWith(QStringLiteral("Error: The part of Korvel in libkorvel_oauth.so could not be "
                                                        "loaded: ")))
        << obtained.text.toStdString();
    // The failure has to come before the browser is opened, so the user is not sent to a page
    // whose answer nobody could receive.
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(Mapped(QStringLiteral("libQt6Network")));
}

TEST(OAuthEndpointsWithoutModule, AnIpAddressIsThisComputersInEveryFormQtReadsIt)
{
    const struct {
        const char* url;
        bool protectedEndpoint;
    } cases[] = {
        {"http://127.1/token", true},
        {"http://2130706433/token", true},
        {"http://0x7f000001/token", true},
        {"http://127.255.255.255/token", true},
        {"http://[0:0:0:0:0:0:0:1]/token", true},
        {"http://[::ffff:127.0.0.1]/token", true},
        {"http://[::1%25lo]/token", true},
        {"http://LOCALHOST/token", true},
        {"http://126.255.255.255/token", false},
        {"http://128.0.0.1/token", false},
        {"http://127.0.0.256/token", false},
        {"http://127.0.0.1./token", false},
        {"http://localhost./token", false},
        {"http://[::127.0.0.1]/token", false},
        {"http://[::ffff:0:127.0.0.1]/token", false},
        {"http://[::]/token", false},
        {"http://0.0.0.0/token", false},
        {"http://127.0.0.1.nip.example/token", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProtectedEndpoint(QUrl(QString::fromLatin1(c.url))), c.protectedEndpoint) << c.url;
}

} // namespace
} // namespace korvel::test
