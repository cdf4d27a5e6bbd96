// libkorvel_oauth.so: OAuthNetwork on Qt Network Authorization. Built as a
// module and loaded by OAuthSignIn on its first use; it links Qt alone.

#include "oauth/OAuthNetwork.h"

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
#include <QTimer>

#include <memory>
#include <utility>

namespace korvel {
namespace {

// Set on a reply cut off for its size.
constexpr const char* kTooLong = "korvelTooLong";

// Every request of the sign-in goes through here: each reply is bounded in
// size and in the time it may stall, whatever the provider sends.
class BoundedNetworkAccess : public QNetworkAccessManager {
public:
    BoundedNetworkAccess(int requestLimitMs, qint64 maxReplyBytes, QObject* parent)
        : QNetworkAccessManager(parent)
        , requestLimitMs_(requestLimitMs)
        , maxReplyBytes_(maxReplyBytes)
    {
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        QNetworkRequest bounded(request);
        bounded.setTransferTimeout(requestLimitMs_);
        QNetworkReply* reply = QNetworkAccessManager::createRequest(op, bounded, data);
        // A reply that ends in the same read as it arrives can no longer be
        // aborted: the mark alone then keeps the sign-in from taking it.
        connect(reply, &QNetworkReply::downloadProgress, reply,
                [reply, limit = maxReplyBytes_](qint64 received, qint64) {
                    if (received > limit && !reply->property(kTooLong).toBool()) {
                        reply->setProperty(kTooLong, true);
                        reply->abort();
                    }
                });
        return reply;
    }

private:
    int requestLimitMs_;
    qint64 maxReplyBytes_;
};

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

TOAuthAnswer Failure(const QString& text)
{
    TOAuthAnswer answer;
    answer.text = text;
    return answer;
}

class QtOAuthNetwork final : public QObject, public OAuthNetwork {
public:
    QtOAuthNetwork(int requestLimitMs, qint64 maxReplyBytes, Answered answered)
        : answered_(std::move(answered))
        , network_(new BoundedNetworkAccess(requestLimitMs, maxReplyBytes, this))
    {
        connect(network_, &QNetworkAccessManager::finished, this, &QtOAuthNetwork::tokenReplyFinished);
    }

    void Refresh(const TOAuthSettings& provider, const QString& refreshToken) override
    {
        flow_ = makeFlow(provider);
        flow_->setReplyHandler(new QOAuthOobReplyHandler(flow_.get()));
        flow_->setRefreshToken(refreshToken);
        flow_->refreshAccessToken();
    }

    void SignInWithBrowser(const TOAuthSettings& provider, std::function<void(const QUrl&)> openBrowser) override
    {
        codeVerifier_ = NewCodeVerifier();
        flow_ = makeFlow(provider);
        // The redirect comes back to this loopback port only, and only while
        // the sign-in waits for it.
        auto* handler = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, flow_.get());
        if (!handler->isListening())
            return answer(Failure(QStringLiteral("Error: Korvel cannot wait for the browser's answer")));
        handler->setCallbackText(QStringLiteral("Korvel is signed in. You may close this page."));
        flow_->setReplyHandler(handler);
        connect(flow_.get(), &QAbstractOAuth::authorizeWithBrowser, this, [openBrowser](const QUrl& url) {
            if (openBrowser)
                openBrowser(url);
        });
        flow_->grant();
    }

    void Stop() override
    {
        ++generation_;
        codeVerifier_.clear();
        // The flow may be the caller (its reply handler, its signal): it
        // goes once control is back in the event loop.
        if (flow_)
            flow_.release()->deleteLater();
    }

private:
    std::unique_ptr<QOAuth2AuthorizationCodeFlow> makeFlow(const TOAuthSettings& provider)
    {
        tokenUrl_ = QUrl(provider.TokenUrl);
        auto flow = std::make_unique<QOAuth2AuthorizationCodeFlow>(network_);
        flow->setAuthorizationUrl(QUrl(provider.AuthorizationUrl));
        flow->setAccessTokenUrl(tokenUrl_);
        flow->setClientIdentifier(provider.ClientId);
        flow->setClientIdentifierSharedKey(provider.ClientSecret);
        flow->setScope(provider.Scope);
        flow->setModifyParametersFunction(
            [this](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
                if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
                    parameters->replace(QStringLiteral("code_challenge"), CodeChallenge(codeVerifier_));
                    parameters->replace(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
                } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
                    parameters->replace(QStringLiteral("code_verifier"), codeVerifier_);
                }
            });
        QOAuth2AuthorizationCodeFlow* current = flow.get();
        connect(current, &QAbstractOAuth::granted, this, [this, current] {
            if (current == flow_.get())
                granted();
        });
        connect(current, &QAbstractOAuth2::error, this,
                [this, current](const QString& error, const QString& description) {
                    if (current == flow_.get())
                        answer(Failure(QStringLiteral("Error: The sign-in was refused: ")
                                       + (error + u' ' + description).trimmed().left(300)));
                });
        return flow;
    }

    void tokenReplyFinished(QNetworkReply* reply)
    {
        if (!flow_ || reply->request().url().adjusted(QUrl::RemoveQuery) != tokenUrl_)
            return;
        // The manager hears of a reply before the flow reads it: a reply past
        // its bound ends the sign-in here, and the flow's later grant is ignored.
        if (reply->property(kTooLong).toBool())
            return answer(Failure(QStringLiteral("Error: The sign-in server's answer was too long")));
        if (reply->error() == QNetworkReply::NoError) {
            // The flow takes the tokens from this reply; one that held none
            // leaves the sign-in waiting, which this ends.
            const int generation = generation_;
            QTimer::singleShot(0, this, [this, generation] {
                if (generation == generation_ && flow_)
                    answer(Failure(QStringLiteral("Error: The sign-in server's answer held no usable access token")));
            });
            return;
        }
        TOAuthAnswer failed;
        failed.kind = TOAuthAnswer::TKind::RequestFailed;
        failed.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QString why = ReplyErrorText(reply, reply->readAll());
        failed.text = failed.httpStatus >= 400 ? QStringLiteral("Error: The sign-in server refused Korvel: ") + why
                                               : QStringLiteral("Error: Cannot reach the sign-in server: ") + why;
        answer(failed);
    }

    void granted()
    {
        TOAuthAnswer grant;
        grant.kind = TOAuthAnswer::TKind::Granted;
        grant.accessToken = flow_->token();
        grant.expiresAt = flow_->expirationAt();
        grant.refreshToken = flow_->refreshToken();
        answer(grant);
    }

    // One answer for each request: the flow in flight ends with it.
    void answer(const TOAuthAnswer& answer)
    {
        Stop();
        answered_(answer);
    }

    Answered answered_;
    BoundedNetworkAccess* network_;
    std::unique_ptr<QOAuth2AuthorizationCodeFlow> flow_;
    QUrl tokenUrl_;
    QString codeVerifier_;
    // Bumped whenever the flow in flight is dropped: late answers of an
    // older generation are ignored.
    int generation_ = 0;
};

} // namespace
} // namespace korvel

extern "C" __attribute__((visibility("default"))) korvel::OAuthNetwork*
korvel_create_oauth_network(int requestLimitMs, qint64 maxReplyBytes, korvel::OAuthNetwork::Answered answered)
{
    return new korvel::QtOAuthNetwork(requestLimitMs, maxReplyBytes, std::move(answered));
}
