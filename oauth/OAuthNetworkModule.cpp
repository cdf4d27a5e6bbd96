// libkorvel_oauth.so: OAuthNetwork on Qt Network. Built as a module and
// loaded by OAuthSignIn on its first use; it links Qt alone.

#include "oauth/LoopbackRedirect.h"
#include "oauth/OAuthNetwork.h"
#include "oauth/ProviderText.h"
#include "oauth/TokenRequest.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QRandomGenerator>

#include <memory>
#include <utility>

namespace korvel {
namespace {

// 32 octets from the system's random source, base64url without padding
// (43 characters): the PKCE verifier (RFC 7636, 4.1) and the state alike.
QString NewSecret()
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

using TFields = QList<QPair<QString, QString>>;

// The client's name (and its secret, when it has one) with a token request.
TFields WithClient(const TOAuthSettings& provider, TFields fields)
{
    fields.append({QStringLiteral("client_id"), provider.ClientId});
    if (!provider.ClientSecret.isEmpty())
        fields.append({QStringLiteral("client_secret"), provider.ClientSecret});
    return fields;
}

TOAuthAnswer Failure(const QString& text)
{
    TOAuthAnswer answer;
    answer.text = text;
    return answer;
}

class QtOAuthNetwork final : public QObject, public OAuthNetwork {
public:
    QtOAuthNetwork(const TOAuthLimits& limits, Answered answered)
        : limits_(limits)
        , answered_(std::move(answered))
    {
        network_.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }

    void Refresh(const TOAuthSettings& provider, const QString& refreshToken) override
    {
        Stop();
        post(provider,
             WithClient(provider,
                        {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                         {QStringLiteral("refresh_token"), refreshToken}}),
             refreshToken);
    }

    void SignInWithBrowser(const TOAuthSettings& provider, std::function<void(const QUrl&)> openBrowser) override
    {
        Stop();
        // The listener of an earlier sign-in may be the caller.
        if (redirect_)
            redirect_.release()->deleteLater();
        redirect_ = std::make_unique<LoopbackRedirect>(limits_.redirectRequestMs);
        const QString state = NewSecret();
        const QString verifier = NewSecret();
        const int generation = generation_;
        const bool listening = redirect_->Listen(state, [=, this](const TRedirectAnswer& heard) {
            if (generation == generation_)
                exchange(provider, verifier, heard);
        });
        if (!listening)
            return answer(Failure(QStringLiteral("Error: Korvel cannot wait for the browser's answer")));
        TFields fields {{QStringLiteral("response_type"), QStringLiteral("code")},
                        {QStringLiteral("client_id"), provider.ClientId},
                        {QStringLiteral("redirect_uri"), redirect_->RedirectUri().toString(QUrl::FullyEncoded)}};
        if (!provider.Scope.isEmpty())
            fields.append({QStringLiteral("scope"), provider.Scope});
        fields.append({{QStringLiteral("state"), state},
                       {QStringLiteral("code_challenge"), CodeChallenge(verifier)},
                       {QStringLiteral("code_challenge_method"), QStringLiteral("S256")}});
        // The provider's own query (a tenant, a prompt) stays in front.
        QUrl page(provider.AuthorizationUrl);
        QByteArray query = page.query(QUrl::FullyEncoded).toLatin1();
        if (!query.isEmpty())
            query += '&';
        page.setQuery(QString::fromLatin1(query + FormEncoded(fields)));
        if (openBrowser)
            openBrowser(page);
    }

    void Stop() override
    {
        ++generation_;
        // The request may be the caller (its answer): it goes once control
        // is back in the event loop, its reply aborted.
        if (request_)
            request_.release()->deleteLater();
        if (redirect_)
            redirect_->Finish(false);
    }

private:
    // The browser came back with the provider's answer: its code is traded
    // for the tokens.
    void exchange(const TOAuthSettings& provider, const QString& verifier, const TRedirectAnswer& heard)
    {
        if (!heard.error.isEmpty())
            return answer(Failure(RefusalSentence(QStringLiteral("Error: The provider refused the sign-in"),
                                                  heard.error, heard.description)));
        if (heard.code.isEmpty())
            return answer(Failure(QStringLiteral("Error: The provider's answer held no authorization code")));
        post(provider,
             WithClient(provider,
                        {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                         {QStringLiteral("code"), heard.code},
                         {QStringLiteral("redirect_uri"), redirect_->RedirectUri().toString(QUrl::FullyEncoded)},
                         {QStringLiteral("code_verifier"), verifier}}),
             QString());
    }

    void post(const TOAuthSettings& provider, const TFields& fields, const QString& refreshToken)
    {
        const int generation = generation_;
        request_ = std::make_unique<TokenRequest>(network_, limits_, QUrl(provider.TokenUrl), FormEncoded(fields),
                                                  refreshToken, [this, generation](const TOAuthAnswer& answered) {
                                                      if (generation == generation_)
                                                          answer(answered);
                                                  });
    }

    // One answer for each request and sign-in; the browser, when it waits,
    // learns how the sign-in ended.
    void answer(const TOAuthAnswer& answer)
    {
        if (redirect_)
            redirect_->Finish(answer.kind == TOAuthAnswer::TKind::Granted);
        Stop();
        answered_(answer);
    }

    TOAuthLimits limits_;
    Answered answered_;
    QNetworkAccessManager network_;
    std::unique_ptr<TokenRequest> request_;
    std::unique_ptr<LoopbackRedirect> redirect_;
    // Bumped whenever the work in flight is dropped: late answers of an
    // older generation are ignored.
    int generation_ = 0;
};

} // namespace
} // namespace korvel

extern "C" __attribute__((visibility("default"))) korvel::OAuthNetwork*
korvel_create_oauth_network(const korvel::TOAuthLimits& limits, korvel::OAuthNetwork::Answered answered)
{
    return new korvel::QtOAuthNetwork(limits, std::move(answered));
}
