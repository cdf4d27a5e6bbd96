// The sign-in module's talk with the provider and the browser, both played
// by the test: a scripted token endpoint (a reply of every kind, one that
// trickles, a redirect to a second listener) and raw connections to the
// loopback redirect port (forged answers, refusals, an endless request line,
// a silent connection). Each request and sign-in ends with one answer and a
// sentence for the user, and no token reaches the message handler.

#include "oauth/OAuthNetwork.h"
#include "oauth/OAuthSignIn.h"
#include "base/OptionalModule.h"
#include "settings/IniFile.h"
#include "tests/support/FakeSecretStore.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::test {
namespace {

const QString kClientId = QStringLiteral("korvel-test-client");
const QString kClientSecret = QStringLiteral("client-Secret-4711");
// The endpoint's reply unless a test scripts another one; a grant must hand on at-good unchanged.
const QByteArray kGoodToken = R"({"access_token":"at-good","token_type":"Bearer","expires_in":3600})";

// The limits of a real sign-in, but for the one a test shortens.
TOAuthLimits Limits()
{
    // The values go in by position, so their order must follow the members of TOAuthLimits. A test
    // changes a copy by member name afterwards.
    return TOAuthLimits {OAuthSignIn::kTokenRequestLimitMs, OAuthSignIn::kTokenRequestDeadlineMs,
                         OAuthSignIn::kMaxTokenReplyBytes, OAuthSignIn::kRedirectRequestLimitMs};
}

// Only the token address differs between tests. The same settings serve a bare OAuthNetwork and
// the account given to OAuthSignIn.
TOAuthSettings Provider(const QString& tokenUrl)
{
    // The browser is the test: nothing ever reaches the authorization page.
    return TOAuthSettings {QStringLiteral("http://127.0.0.1:9/authorize"), tokenUrl, QStringLiteral("mail"), kClientId,
                           kClientSecret};
}

// What the loopback port answers bytes sent as a browser would send them:
// everything until the port closes the connection.
QByteArray Visit(quint16 port, const QByteArray& request)
{
    // The socket lives on the test's own thread, so its signals arrive only while WaitUntil lets
    // events run. A blocking wait here would hold them up.
    QTcpSocket socket;
    QByteArray received;
    // Either signal ends the wait: a refused connection reports an error without ever being
    // connected, so waiting for disconnected alone would run into the time limit.
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&] { closed = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Written before the connection stands; QTcpSocket keeps the bytes and sends them once it is
    // connected.
    socket.write(request);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(WaitUntil([&] { return closed; }))
        << "the loopback port kept the connection: " << request.left(80).toStdString();
    // Bytes may still be buffered when the close is noticed, so the rest is read here and added to
    // what readyRead collected.
    return received + socket.readAll();
}

// The target must already be percent-encoded. The request ends in an empty line; the overlong case
// cuts off those last two bytes to append one more header.
QByteArray Get(const QString& target) { return "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// The module's OAuthNetwork and every answer it gives.
class OAuthNetworkTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test calls a null factory or
    // talks to an endpoint that does not listen.
    void SetUp() override
    {
        QString error;
        // The module hands out an untyped entry point. Nothing checks the cast, so
        // OAuthNetworkFactory must match the signature the module exports under this name.
        create_ = reinterpret_cast<OAuthNetworkFactory*>(ModuleEntry(kOAuthModuleFile, kOAuthModuleFactory, &error));
        ASSERT_TRUE(create_) << error.toStdString();
        ASSERT_TRUE(tokenEndpoint_.Listen());
        tokenEndpoint_.Answer(ScriptedHttpServer::Reply(200, kGoodToken));
    }

    void Start(const TOAuthLimits& limits = Limits())
    {
        // Cleared first, or Answered() would return at once on an answer left from the round
        // before.
        answers_.clear();
        // The new network is created before reset() destroys the old one, so for a moment both
        // exist. Answers pile up in a list, which is how a second one gets noticed.
        network_.reset(create_(limits, [this](const TOAuthAnswer& answer) { answers_.append(answer); }));
    }

    // Starts the sign-in and reads what it hands the browser.
    void SignIn()
    {
        // An empty QUrl is not valid, so the wait below ends only with the address of this sign-in
        // and not with that of an earlier one.
        opened_ = QUrl();
        network_->SignInWithBrowser(Provider(tokenEndpoint_.Url(QStringLiteral("/token"))),
                                    [this](const QUrl& url) { opened_ = url; });
        ASSERT_TRUE(WaitUntil([this] { return opened_.isValid(); })) << "no page for the browser";
        const QUrlQuery query(opened_);
        // Taken fully decoded so that it can be compared and altered as plain text; WithState()
        // encodes it again for the request line.
        state_ = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
        // The redirect address is itself a URL packed into a query value, so it has to be decoded
        // before it can be split into host, port and path.
        redirect_ = QUrl(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
        // Visit() connects to the IPv4 loopback address, so the module must name exactly that host
        // and not a host name that could resolve otherwise.
        ASSERT_EQ(redirect_.host(), QStringLiteral("127.0.0.1"));
    }
    // Valid only after SignIn(), as the port comes from the redirect address of the current
    // sign-in.
    quint16 Port() const { return static_cast<quint16>(redirect_.port()); }
    QString Path() const { return redirect_.path().isEmpty() ? QStringLiteral("/") : redirect_.path(); }
    // Builds the answer the provider would send through the browser: for code=c1 and the path / it
    // gives /?code=c1&state= and the state of the last SignIn(). The query is passed on as it is,
    // so callers encode it themselves.
    QString WithState(const QString& query) const
    {
        return Path() + u'?' + query + QStringLiteral("&state=") + QString::fromLatin1(QUrl::toPercentEncoding(state_));
    }

    // Returns the result instead of asserting, so that a caller can tidy up before it fails.
    bool Answered()
    {
        return WaitUntil([this] { return !answers_.isEmpty(); });
    }
    // No second answer follows the first.
    void ExpectOneAnswer()
    {
        // A late second answer needs running events to show itself. A size of zero fails here too.
        ProcessEventsFor(200);
        EXPECT_EQ(answers_.size(), 1);
    }

    OAuthNetworkFactory* create_ = nullptr;
    // Shared by all rounds of a test: its list of requests is not emptied by Start(), so counts go
    // on from one part to the next.
    ScriptedHttpServer tokenEndpoint_;
    std::unique_ptr<OAuthNetwork> network_;
    // What the current network_ has answered so far, in order of arrival.
    QList<TOAuthAnswer> answers_;
    // This and the two members below belong to the latest SignIn() and stay at their old values
    // until the next one.
    QUrl opened_;
    QString state_;
    QUrl redirect_;
};

TEST_F(OAuthNetworkTest, ATrickledTokenReplyEndsAtTheDeadlineAndItsConnectionCloses)
{
    TOAuthLimits limits = Limits();
    // Only the deadline is shortened. The reply keeps coming in small pieces, so what must end the
    // request is the total time and not a pause.
    limits.tokenDeadlineMs = 300;
    tokenEndpoint_.Trickle(50);
    // Both ways to ask for a token run into the same trickle: a refresh, and the exchange of a
    // code the browser brought. Each round gets a new network with the same limits.
    for (const bool codeExchange : {false, true}) {
        SCOPED_TRACE(codeExchange ? "code exchange" : "refresh");
        Start(limits);
        QByteArray page;
        if (codeExchange) {
            SignIn();
            // Visit() returns once the port closes, and the page tells how the exchange ended. The
            // browser's connection is therefore held open until the token request is over, here
            // until the deadline.
            page = Visit(Port(), Get(WithState(QStringLiteral("code=c1"))));
        } else {
            network_->Refresh(Provider(tokenEndpoint_.Url(QStringLiteral("/token"))), QStringLiteral("rt-1"));
        }
        ASSERT_TRUE(Answered());
        EXPECT_NE(answers_.first().kind, TOAuthAnswer::TKind::Granted);
        EXPECT_EQ(answers_.first().text, QStringLiteral("Error: The sign-in server did not answer in time"));
        // The endpoint would go on trickling, so its connections fall to zero only if the module
        // closes its own end.
        EXPECT_TRUE(WaitUntil([this] { return tokenEndpoint_.OpenConnections() == 0; }));
        ExpectOneAnswer();
        if (codeExchange) {
            EXPECT_TRUE(page.contains("did not succeed")) << page.toStdString();
        }
    }
}

TEST_F(OAuthNetworkTest, StopAndCancelLetGoOfAStalledRequest)
{
    tokenEndpoint_.Trickle(50);
    Start();
    network_->Refresh(Provider(tokenEndpoint_.Url(QStringLiteral("/token"))), QStringLiteral("rt-1"));
    // The request has to be under way first; stopping before it reached the endpoint would prove
    // nothing about a stalled one.
    ASSERT_TRUE(WaitUntil([this] { return tokenEndpoint_.Requests().size() == 1; }));
    network_->Stop();
    EXPECT_TRUE(WaitUntil([this] { return tokenEndpoint_.OpenConnections() == 0; }));
    // Stop() must stay silent: time is given for an answer that should not come, not even one
    // about the interruption.
    ProcessEventsFor(200);
    EXPECT_TRUE(answers_.isEmpty());

    // The second half does the same one level up, where OAuthSignIn takes the refresh token from
    // the store and Cancel() ends the request.
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    FakeSecretStore store;
    TAccount account;
    account.MailServer = QStringLiteral("127.0.0.1");
    account.MailUser = QStringLiteral("alice");
    account.SignIn = TSignIn::OAuth2;
    account.OAuth = Provider(tokenEndpoint_.Url(QStringLiteral("/token")));
    // The key is made from the account, so the account's fields are filled in before the token is
    // stored under it.
    store.Entries.insert(KeyringEntryName(RefreshTokenKey(account)), QStringLiteral("rt-1"));
    OAuthSignIn signIn(IniFile(folder.FilePath(QStringLiteral("KORVEL.INI"))), store);
    signIn.SetAccount(account);
    QObject context;
    int done = 0;
    signIn.Obtain(&context, false, [&done](TTokenOutcome, const QString&) { ++done; });
    // Two, because the request from the first half is still in the list.
    ASSERT_TRUE(WaitUntil([this] { return tokenEndpoint_.Requests().size() == 2; }));
    signIn.Cancel();
    EXPECT_TRUE(WaitUntil([this] { return tokenEndpoint_.OpenConnections() == 0; }));
    ProcessEventsFor(200);
    EXPECT_EQ(done, 0);
}

// A refresh through OAuthSignIn, its token address with a query string, as
// a provider of one tenant among many has it.
TEST_F(OAuthNetworkTest, EveryTokenReplyEndsTheRefreshWithOneSentence)
{
    // A 307 asks for the same method and body again, so following it would send the refresh token
    // to this second listener. It would answer with a good token, which would turn the case into a
    // grant.
    ScriptedHttpServer elsewhere;
    ASSERT_TRUE(elsewhere.Listen());
    elsewhere.Answer(ScriptedHttpServer::Reply(200, kGoodToken));
    // Well-formed JSON with an access token, but the padding alone fills the allowed size. Only
    // the length check can refuse it.
    const QByteArray tooLong
        = R"({"access_token":"at-long","padding":")" + QByteArray(OAuthSignIn::kMaxTokenReplyBytes, 'p') + "\"}";
    // The text is compared by its beginning, as the sentence for a closed connection goes on after
    // its colon. In the 500 case the raw literal leaves the escapes to the JSON parser; the bell
    // is dropped and the line feed becomes a space, giving "Try again later". Only invalid_grant
    // asks for a new sign-in, the other failures are plain ones.
    const struct {
        const char* name;
        QByteArray reply;
        TTokenOutcome outcome;
        QString textStart;
    } cases[] = {
        {"redirect",
         ScriptedHttpServer::Reply(307, "", "Location: " + elsewhere.Url(QStringLiteral("/token")).toUtf8() + "\r\n"),
         TTokenOutcome::Failed,
         QStringLiteral("Error: The sign-in server answered with a redirect, which Korvel does not follow")},
        {"server error with JSON",
         ScriptedHttpServer::Reply(500, R"({"error":"server_error","error_description":"Try\u0007 again\nlater"})"),
         TTokenOutcome::Failed,
         QStringLiteral("Error: The sign-in server refused Korvel: Try again later (server_error).")},
        {"refused refresh token", ScriptedHttpServer::Reply(400, R"({"error":"invalid_grant"})"),
         TTokenOutcome::SignInAgain, kSignInAgainText},
        {"server error without JSON", ScriptedHttpServer::Reply(503, "<html>busy</html>"), TTokenOutcome::Failed,
         QStringLiteral("Error: The sign-in server refused Korvel (HTTP 503).")},
        {"too long", ScriptedHttpServer::Reply(200, tooLong), TTokenOutcome::Failed,
         QStringLiteral("Error: The sign-in server's answer was too long")},
        {"not JSON", ScriptedHttpServer::Reply(200, "at-plain"), TTokenOutcome::Failed,
         QStringLiteral("Error: The sign-in server's answer held no usable access token")},
        {"no access token", ScriptedHttpServer::Reply(200, R"({"token_type":"Bearer"})"), TTokenOutcome::Failed,
         QStringLiteral("Error: The sign-in server's answer held no usable access token")},
        {"closed without an answer", QByteArray(), TTokenOutcome::Failed,
         QStringLiteral("Error: Cannot reach the sign-in server: ")},
        {"granted", ScriptedHttpServer::Reply(200, kGoodToken), TTokenOutcome::Granted, QString()},
    };
    TempFolder folder;
    ASSERT_TRUE(folder.IsValid());
    const QString tokenUrl = tokenEndpoint_.Url(QStringLiteral("/tenant/token?x=y&tenant=korvel"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tokenEndpoint_.Answer(c.reply);
        // Store, account and sign-in are new in each case, so a token refused in one case cannot
        // influence the next.
        FakeSecretStore store;
        TAccount account;
        account.MailServer = QStringLiteral("127.0.0.1");
        account.MailUser = QStringLiteral("alice");
        account.SignIn = TSignIn::OAuth2;
        account.OAuth = Provider(tokenUrl);
        store.Entries.insert(KeyringEntryName(RefreshTokenKey(account)), QStringLiteral("rt-1"));
        OAuthSignIn signIn(IniFile(folder.FilePath(QStringLiteral("KORVEL.INI"))), store);
        signIn.SetAccount(account);
        QObject context;
        QList<QPair<TTokenOutcome, QString>> done;
        signIn.Obtain(&context, false, [&done](TTokenOutcome outcome, const QString& text) {
            done.append({outcome, text});
        });
        ASSERT_TRUE(WaitUntil([&done] { return !done.isEmpty(); }));
        ProcessEventsFor(200);
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(done.first().first, c.outcome) << done.first().second.toStdString();
        EXPECT_TRUE(done.first().second.startsWith(c.textStart)) << done.first().second.toStdString();
        // The query string of the token address must reach the server whole; losing it would ask
        // the wrong tenant.
        EXPECT_EQ(tokenEndpoint_.Requests().last().target, QByteArray("/tenant/token?x=y&tenant=korvel"));
    }
    EXPECT_TRUE(elsewhere.Requests().isEmpty()) << "the refresh token followed the redirect";
}

TEST_F(OAuthNetworkTest, TheLoopbackPortTakesAnAnswerOnlyWithKorvelsState)
{
    Start();
    SignIn();
    // 32 random octets, base64url: the state and the PKCE verifier alike.
    EXPECT_EQ(state_.size(), 43) << state_.toStdString();
    // Kept from the authorization page, to be checked against the verifier that appears only in
    // the exchange.
    const QString challenge = QUrlQuery(opened_).queryItemValue(QStringLiteral("code_challenge"));
    // As long as the real state and different in its first character alone: A becomes B, and
    // anything else becomes A, so the two can never be equal.
    const QString wrongState = QString(state_).replace(0, 1, state_.startsWith(u'A') ? u'B' : u'A');
    // No state, an empty one, a wrong one, the first 8 characters of the right one, and the right
    // one on another path. A refusal needs the state as much as a code does.
    const QString forged[] = {
        Path() + QStringLiteral("?error=access_denied&error_description=Forged+by+another+program"),
        Path() + QStringLiteral("?error=access_denied&error_description=Forged&state="),
        Path() + QStringLiteral("?error=access_denied&error_description=Forged&state=") + wrongState,
        Path() + QStringLiteral("?code=forged&state=") + state_.left(8),
        Path() + QStringLiteral("?code=forged&state=") + wrongState,
        QStringLiteral("/elsewhere?code=forged&state=") + state_,
    };
    for (const QString& target : forged) {
        SCOPED_TRACE(target.toStdString());
        const QByteArray page = Visit(Port(), Get(target));
        EXPECT_TRUE(page.startsWith("HTTP/1.1 4")) << page.toStdString();
        // The port must not repeat a stranger's text on its page.
        EXPECT_FALSE(page.contains("Forged")) << page.toStdString();
    }
    // Path and state are right here, so the method is the only reason to turn the request down.
    const QByteArray post = "POST " + WithState(QStringLiteral("code=forged")).toUtf8()
        + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    EXPECT_TRUE(Visit(Port(), post).startsWith("HTTP/1.1 4"));
    ProcessEventsFor(200);
    EXPECT_TRUE(answers_.isEmpty());
    // None of the forged codes may be tried at the token endpoint.
    EXPECT_TRUE(tokenEndpoint_.Requests().isEmpty());

    // The sign-in outlives all the rejected requests: the same port still takes the genuine
    // answer.
    const QByteArray page = Visit(Port(), Get(WithState(QStringLiteral("code=good-code"))));
    ASSERT_TRUE(Answered());
    EXPECT_EQ(answers_.first().kind, TOAuthAnswer::TKind::Granted) << answers_.first().text.toStdString();
    EXPECT_EQ(answers_.first().accessToken, QStringLiteral("at-good"));
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200")) << page.toStdString();
    EXPECT_TRUE(page.contains("signed in")) << page.toStdString();
    ASSERT_EQ(tokenEndpoint_.Requests().size(), 1);
    const QUrlQuery exchange(QString::fromUtf8(tokenEndpoint_.Requests().first().body));
    EXPECT_EQ(exchange.queryItemValue(QStringLiteral("code")), QStringLiteral("good-code"));
    // OAuth wants the exchange to name the same redirect address as the authorization request.
    EXPECT_EQ(QUrl(exchange.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded)), redirect_);
    // PKCE: the challenge is the SHA-256 of the verifier's characters in base64url without
    // padding. Recomputing it shows that the page and the exchange belong together.
    const QString verifier = exchange.queryItemValue(QStringLiteral("code_verifier"));
    // 32 octets are 256 bits; at 6 bits a character that makes 43 once the padding is left off.
    EXPECT_EQ(verifier.size(), 43);
    EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)),
              challenge);
    ExpectOneAnswer();

    // The next sign-in has a state of its own.
    const QString first = state_;
    Start();
    SignIn();
    EXPECT_NE(state_, first);
}

TEST_F(OAuthNetworkTest, ARefusalOrAFailedExchangeReadsAsOneSentenceAndTheBrowserIsTold)
{
    // Longer than the sentence allows: 300 of the 1000 characters remain, followed by three dots.
    const QByteArray longDescription(1000, 'x');
    // In a query a plus reads as a space, %0A as a line feed and %07 as a bell, so
    // Line%0Abreak%07+and becomes "Line break and". The last case gets past the provider and fails
    // at the token endpoint instead.
    const struct {
        QString query;
        QString text;
    } cases[] = {
        {QStringLiteral("error=access_denied&error_description=The+user+denied+access%21"),
         QStringLiteral("Error: The provider refused the sign-in: The user denied access! (access_denied).")},
        {QStringLiteral("error=access_denied"),
         QStringLiteral("Error: The provider refused the sign-in (access_denied).")},
        {QStringLiteral("error=access_denied&error_description=Line%0Abreak%07+and+%3Cb%3Ebold%3C%2Fb%3E"),
         QStringLiteral("Error: The provider refused the sign-in: Line break and <b>bold</b> (access_denied).")},
        {QStringLiteral("error=invalid_scope&error_description=") + QString::fromLatin1(longDescription),
         QStringLiteral("Error: The provider refused the sign-in: ") + QString(300, u'x')
             + QStringLiteral("... (invalid_scope).")},
        {QStringLiteral("code=refused-code"),
         QStringLiteral("Error: The sign-in server refused Korvel: The code is spent (invalid_grant).")},
    };
    tokenEndpoint_.Answer(
        ScriptedHttpServer::Reply(400, R"({"error":"invalid_grant","error_description":"The code is spent"})"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        Start();
        SignIn();
        const QByteArray page = Visit(Port(), Get(WithState(c.query)));
        ASSERT_TRUE(Answered());
        EXPECT_NE(answers_.first().kind, TOAuthAnswer::TKind::Granted);
        EXPECT_EQ(answers_.first().text, c.text);
        EXPECT_TRUE(page.startsWith("HTTP/1.1 ")) << page.toStdString();
        EXPECT_TRUE(page.contains("did not succeed")) << page.toStdString();
        EXPECT_FALSE(page.contains("signed in")) << page.toStdString();
        // The sentence for the user keeps the tag as text, while the page, being HTML, must not
        // contain it as markup.
        EXPECT_FALSE(page.contains("<b>")) << page.toStdString();
        ExpectOneAnswer();
    }
}

TEST_F(OAuthNetworkTest, TheLoopbackPortDropsAnOverlongOrSilentConnectionAndKeepsWaiting)
{
    TOAuthLimits limits = Limits();
    limits.redirectRequestMs = 300;
    Start(limits);
    SignIn();
    // The first never finishes its request line: 6 + 9216 bytes without a line break. The second
    // has a good code and state, but a header of over 9 KB behind them, so the limit must cover
    // the headers as well.
    const QByteArray overlong[] = {
        "GET /?" + QByteArray(9 * 1024, 'a'),
        Get(WithState(QStringLiteral("code=c1"))).chopped(2) + "X-Padding: " + QByteArray(9 * 1024, 'p') + "\r\n\r\n",
    };
    for (const QByteArray& request : overlong) {
        const QByteArray page = Visit(Port(), request);
        EXPECT_FALSE(page.contains("signed in")) << page.left(200).toStdString();
    }
    ProcessEventsFor(200);
    // Dropping a connection is no outcome of the sign-in, so no answer may come of it.
    EXPECT_TRUE(answers_.isEmpty());

    // A connection that sends nothing is dropped; the browser's, made
    // while it waits, is heard.
    QTcpSocket silent;
    bool silentClosed = false;
    QObject::connect(&silent, &QTcpSocket::disconnected, [&] { silentClosed = true; });
    silent.connectToHost(QHostAddress::LocalHost, Port());
    // The silent connection must stand before the browser's is made, or the two would not be open
    // together.
    ASSERT_TRUE(WaitUntil([&] { return silent.state() == QAbstractSocket::ConnectedState; }));
    const QByteArray page = Visit(Port(), Get(WithState(QStringLiteral("code=c1"))));
    EXPECT_TRUE(page.contains("signed in")) << page.toStdString();
    EXPECT_TRUE(WaitUntil([&] { return silentClosed; }));
    ASSERT_TRUE(Answered());
    EXPECT_EQ(answers_.first().kind, TOAuthAnswer::TKind::Granted) << answers_.first().text.toStdString();
    ExpectOneAnswer();
}

// Everything Qt's and Korvel's categories print while a test runs.
QStringList printed;
// Qt takes a plain function as handler, which cannot capture anything; hence the list outside the
// fixture. The category may be null.
void KeepPrinted(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    printed << QString::fromLatin1(context.category ? context.category : "") + u' ' + text;
}

TEST_F(OAuthNetworkTest, NoTokenOfAnUnreadableReplyReachesTheMessageHandler)
{
    // Drops filter rules set by an earlier call, which could hide the very output this test looks
    // for.
    QLoggingCategory::setFilterRules(QString());
    printed.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepPrinted);
    // The bytes after the object make the whole reply invalid JSON, though both tokens stand in it
    // readably. Code that prints what it failed to parse would give them away.
    tokenEndpoint_.Answer(ScriptedHttpServer::Reply(
        200,
        R"({"access_token":"at-stray-4711","refresh_token":"rt-stray-4711","expires_in":3600})"
        "\r\nxx"));
    Start();
    network_->Refresh(Provider(tokenEndpoint_.Url(QStringLiteral("/token"))), QStringLiteral("rt-1"));
    // Kept in a variable, because a failed ASSERT leaves the test at once and the handler would
    // stay installed for the tests after it.
    const bool answered = Answered();
    ProcessEventsFor(200);
    qInstallMessageHandler(previous);
    ASSERT_TRUE(answered);
    EXPECT_NE(answers_.first().kind, TOAuthAnswer::TKind::Granted);
    EXPECT_EQ(answers_.first().text, QStringLiteral("Error: The sign-in server's answer held no usable access token"));
    // Both tokens share the ending stray-4711, so one search finds either.
    for (const QString& line : printed)
        EXPECT_FALSE(line.contains(QStringLiteral("stray-4711"))) << line.toStdString();
}

} // namespace
} // namespace korvel::test
