#include "oauth/OAuthSignIn.h"

#include "base/Logging.h"
#include "settings/AccountSettings.h"
#include "settings/SettingsKeys.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QOAuthOobReplyHandler>
#include <QRandomGenerator>

#include <utility>

namespace korvel {

// Set on a reply cut off for its size.
constexpr const char* kTooLong = "korvelTooLong";

// Every request of the sign-in goes through here: each reply is bounded in
// size and in the time it may stall, whatever the provider sends.
class BoundedNetworkAccess : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        QNetworkRequest bounded(request);
        bounded.setTransferTimeout(OAuthSignIn::kTokenRequestLimitMs);
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, bounded, data);
        // A reply that ends in the same read as it arrives can no longer be
        // aborted: the mark alone then keeps the sign-in from taking it.
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
            if (received > OAuthSignIn::kMaxTokenReplyBytes && !reply->property(kTooLong).toBool()) {
                reply->setProperty(kTooLong, true);
                reply->abort();
            }
        });
        return reply;
    }
};

namespace {

// RFC 7636: 32 random octets, base64url without padding (43 characters).
QString NewCodeVerifier()
{
    QByteArray bytes(32, '\0');
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString CodeChallenge(const QString& verifier)
{
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A token goes into a SASL message and a keyring entry: RFC 6749's visible
// ASCII only, and no longer than any store takes.
bool UsableToken(const QString& token)
{
    if (token.isEmpty() || token.size() > kMaxSignInSecretChars)
        return false;
    for (const QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// What the provider's error reply says, for the user: its error code and
// description, bounded, or the network's reason.
QString ReplyErrorText(QNetworkReply* reply, const QByteArray& body)
{
    constexpr qsizetype kMaxShown = 300;
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    QString text = json.value(QStringLiteral("error")).toString();
    const QString description = json.value(QStringLiteral("error_description")).toString();
    if (!description.isEmpty())
        text += QStringLiteral(" (") + description + u')';
    if (text.isEmpty())
        text = reply->errorString();
    return text.left(kMaxShown);
}

bool SameProvider(const TAccount& a, const TAccount& b)
{
    return a.MailUser == b.MailUser && a.MailServer == b.MailServer && a.MailPort == b.MailPort && a.SignIn == b.SignIn
        && a.OAuth == b.OAuth;
}

} // namespace

OAuthSignIn::OAuthSignIn(IniFile settings, SecretStore& store, QObject* parent, QString section)
    : QObject(parent)
    , settings_(std::move(settings))
    , section_(std::move(section))
    , store_(store)
    , network_(new BoundedNetworkAccess(this))
{
    connect(network_, &QNetworkAccessManager::finished, this, &OAuthSignIn::tokenReplyFinished);
    browserLimit_.setSingleShot(true);
    browserLimit_.setInterval(kBrowserSignInLimitMs);
    connect(&browserLimit_, &QTimer::timeout, this, [this] {
        finish(TTokenOutcome::Failed, QStringLiteral("Error: The sign-in in the browser did not finish"));
    });
}

OAuthSignIn::~OAuthSignIn() = default;

void OAuthSignIn::SetAccount(const TAccount& account)
{
    const bool same = SameProvider(account, account_);
    account_ = account;
    if (same)
        return;
    Cancel();
    loaded_ = false;
    refreshToken_.clear();
    accessToken_.clear();
    expiresAt_ = {};
}

bool OAuthSignIn::TokenFresh() const
{
    return !accessToken_.isEmpty() && expiresAt_.isValid()
        && QDateTime::currentDateTimeUtc().addSecs(kRefreshMarginSeconds) < expiresAt_;
}

TSecretKey RefreshTokenKey(const TAccount& account)
{
    return TSecretKey {kRefreshTokenSecret, account.MailUser, account.MailServer, account.MailPort};
}

void OAuthSignIn::Obtain(QObject* context, bool refreshNow, Done done)
{
    if (!refreshNow && TokenFresh()) {
        done(TTokenOutcome::Granted, {});
        return;
    }
    waiters_.append(Waiter {context, std::move(done)});
    if (busy_)
        return;
    busy_ = true;
    accessToken_.clear();
    loadRefreshToken([this] {
        if (refreshToken_.isEmpty())
            signInWithBrowser();
        else
            refresh();
    });
}

void OAuthSignIn::Cancel()
{
    ++generation_;
    waiters_.clear();
    busy_ = false;
    browserLimit_.stop();
    flow_.reset();
}

void OAuthSignIn::loadRefreshToken(std::function<void()> then)
{
    if (loaded_)
        return then();
    const QString inFile = ReadFileSecret(settings_, keys::OAuthRefreshToken, section_);
    if (UsableToken(inFile)) {
        refreshToken_ = inFile;
        loaded_ = true;
        return then();
    }
    const int generation = generation_;
    store_.Read(RefreshTokenKey(account_), this, [this, generation, then](const std::optional<QString>& secret) {
        if (generation != generation_)
            return;
        loaded_ = true;
        refreshToken_ = secret && UsableToken(*secret) ? *secret : QString();
        then();
    });
}

void OAuthSignIn::saveRefreshToken()
{
    const QString token = refreshToken_;
    store_.Write(RefreshTokenKey(account_), token, this, [this, token](bool stored) {
        // In the keyring: no copy stays in the file. Else scrambled in it;
        // a token too long for the file lasts until Korvel closes.
        if (!WriteFileSecret(settings_, keys::OAuthRefreshToken, stored ? QString() : token, section_))
            qCDebug(lcOAuth, "the refresh token is kept for this run only");
    });
}

void OAuthSignIn::forgetRefreshToken()
{
    refreshToken_.clear();
    store_.Remove(RefreshTokenKey(account_), this, [](bool) {});
    WriteFileSecret(settings_, keys::OAuthRefreshToken, QString(), section_);
}

std::unique_ptr<QOAuth2AuthorizationCodeFlow> OAuthSignIn::makeFlow()
{
    auto flow = std::make_unique<QOAuth2AuthorizationCodeFlow>(network_);
    flow->setAuthorizationUrl(QUrl(account_.OAuth.AuthorizationUrl));
    flow->setAccessTokenUrl(QUrl(account_.OAuth.TokenUrl));
    flow->setClientIdentifier(account_.OAuth.ClientId);
    flow->setClientIdentifierSharedKey(account_.OAuth.ClientSecret);
    flow->setScope(account_.OAuth.Scope);
    flow->setModifyParametersFunction([this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            parameters->replace(QStringLiteral("code_challenge"), CodeChallenge(codeVerifier_));
            parameters->replace(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            parameters->replace(QStringLiteral("code_verifier"), codeVerifier_);
        }
    });
    connect(flow.get(), &QAbstractOAuth::granted, this, &OAuthSignIn::granted);
    connect(flow.get(), &QAbstractOAuth2::error, this, [this](const QString& error, const QString& description) {
        finish(TTokenOutcome::Failed,
               QStringLiteral("Error: The sign-in was refused: ") + (error + u' ' + description).trimmed().left(300));
    });
    return flow;
}

void OAuthSignIn::refresh()
{
    refreshing_ = true;
    if (!ProtectedEndpoint(QUrl(account_.OAuth.TokenUrl)))
        return finish(TTokenOutcome::Failed, kUnprotectedEndpointText);
    flow_ = makeFlow();
    flow_->setReplyHandler(new QOAuthOobReplyHandler(flow_.get()));
    flow_->setRefreshToken(refreshToken_);
    flow_->refreshAccessToken();
}

void OAuthSignIn::signInWithBrowser()
{
    refreshing_ = false;
    const QUrl authorization(account_.OAuth.AuthorizationUrl);
    const QUrl token(account_.OAuth.TokenUrl);
    if (!authorization.isValid() || authorization.scheme().isEmpty() || !token.isValid() || token.scheme().isEmpty()
        || account_.OAuth.ClientId.isEmpty())
        return finish(TTokenOutcome::Failed,
                      QStringLiteral("Error: The account has no complete OAuth2 provider: choose one under Change "
                                     "User Information"));
    if (!ProtectedEndpoint(authorization) || !ProtectedEndpoint(token))
        return finish(TTokenOutcome::Failed, kUnprotectedEndpointText);
    codeVerifier_ = NewCodeVerifier();
    flow_ = makeFlow();
    // The redirect comes back to this loopback port only, and only while
    // the sign-in waits for it.
    auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, flow_.get());
    if (!handler->isListening())
        return finish(TTokenOutcome::Failed, QStringLiteral("Error: Korvel cannot wait for the browser's answer"));
    handler->setCallbackText(QStringLiteral("Korvel is signed in. You may close this page."));
    flow_->setReplyHandler(handler);
    connect(flow_.get(), &QAbstractOAuth::authorizeWithBrowser, this, [this](const QUrl& url) {
        if (OpenBrowser)
            OpenBrowser(url);
    });
    browserLimit_.start();
    flow_->grant();
}

void OAuthSignIn::tokenReplyFinished(QNetworkReply* reply)
{
    if (!busy_ || reply->request().url().adjusted(QUrl::RemoveQuery) != QUrl(account_.OAuth.TokenUrl))
        return;
    // The manager hears of a reply before the flow reads it: a reply past
    // its bound ends the sign-in here, and the flow's later grant is ignored.
    if (reply->property(kTooLong).toBool())
        return finish(TTokenOutcome::Failed, QStringLiteral("Error: The sign-in server's answer was too long"));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError) {
        // The flow takes the tokens from this reply; one that held none
        // leaves the sign-in waiting, which this ends.
        const int generation = generation_;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == generation_ && busy_)
                finish(TTokenOutcome::Failed,
                       QStringLiteral("Error: The sign-in server's answer held no usable access token"));
        });
        return;
    }
    const QString why = ReplyErrorText(reply, reply->readAll());
    qCDebug(lcOAuth, "the token request failed: HTTP %d", status);
    // A provider that refuses the refresh token (400 invalid_grant, 401) has
    // ended this sign-in: the user signs in again.
    if (refreshing_ && (status == 400 || status == 401)) {
        forgetRefreshToken();
        return finish(TTokenOutcome::SignInAgain, kSignInAgainText);
    }
    if (status >= 400)
        return finish(TTokenOutcome::Failed, QStringLiteral("Error: The sign-in server refused Korvel: ") + why);
    finish(TTokenOutcome::Failed, QStringLiteral("Error: Cannot reach the sign-in server: ") + why);
}

void OAuthSignIn::granted()
{
    if (!busy_ || !flow_)
        return;
    const QString token = flow_->token();
    if (!UsableToken(token))
        return finish(TTokenOutcome::Failed,
                      QStringLiteral("Error: The sign-in server's answer held no usable access token"));
    accessToken_ = token;
    // A provider that gives no lifetime gets its token tried until refused.
    expiresAt_
        = flow_->expirationAt().isValid() ? flow_->expirationAt().toUTC() : QDateTime::currentDateTimeUtc().addDays(1);
    const QString refreshToken = flow_->refreshToken();
    if (UsableToken(refreshToken) && refreshToken != refreshToken_) {
        refreshToken_ = refreshToken;
        loaded_ = true;
        saveRefreshToken();
    }
    finish(TTokenOutcome::Granted);
}

void OAuthSignIn::finish(TTokenOutcome outcome, const QString& text)
{
    if (!busy_)
        return;
    busy_ = false;
    ++generation_;
    browserLimit_.stop();
    // The flow may be the caller (its reply handler, its signal): it goes
    // once control is back in the event loop.
    if (flow_)
        flow_.release()->deleteLater();
    codeVerifier_.clear();
    const QList<Waiter> waiters = std::exchange(waiters_, {});
    for (const Waiter& waiter : waiters) {
        if (waiter.context)
            waiter.done(outcome, text);
    }
}

bool ProtectedEndpoint(const QUrl& url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return !url.host().isEmpty();
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0)
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace korvel
