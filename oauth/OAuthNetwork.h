#pragma once
// The part of the OAuth2 sign-in that talks to the provider, on Qt Network:
// the token requests, bounded in size, in the time they may stall and in
// the time they take in all, never redirected; and the browser's
// authorization code flow with PKCE back through Korvel's own loopback
// listener, which takes only the answer that carries the sign-in's state. It lives in the module
// libkorvel_oauth.so, which OAuthSignIn loads the first time a sign-in
// needs the network (base/OptionalModule.h), so a Korvel that never signs
// in with OAuth2 does not carry Qt Network in memory. Only Qt types and
// plain settings cross this line: the module links no Korvel library, and
// the refresh token's storage stays with OAuthSignIn.

#include "settings/Account.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <functional>

namespace korvel {

struct TOAuthAnswer {
    enum class TKind {
        Granted, // accessToken holds the provider's token
        RequestFailed, // the token request failed: httpStatus (0 without an HTTP answer) and text
        Failed, // the sign-in could not go on; text says why
    };
    TKind kind = TKind::Failed;
    QString accessToken;
    QDateTime expiresAt; // invalid when the provider gave no lifetime
    QString refreshToken; // the provider's new one, else the one handed in (empty: none)
    int httpStatus = 0;
    QString text; // for the user
};

class OAuthNetwork {
public:
    // Each request and sign-in ends with exactly one answer, unless Stop
    // ran first; it may come before the call that started it returns.
    using Answered = std::function<void(const TOAuthAnswer& answer)>;

    virtual ~OAuthNetwork() = default;

    // Trades refreshToken for an access token at provider.TokenUrl.
    virtual void Refresh(const TOAuthSettings& provider, const QString& refreshToken) = 0;
    // Hands the provider's authorization page to openBrowser and waits on a
    // loopback port for the browser to come back with the code.
    virtual void SignInWithBrowser(const TOAuthSettings& provider, std::function<void(const QUrl&)> openBrowser) = 0;
    // The request or sign-in in flight no longer answers.
    virtual void Stop() = 0;
};

// How far the provider and the browser may go, chosen by OAuthSignIn.
struct TOAuthLimits {
    int tokenStallMs = 0; // a token request with no data for this long is given up
    int tokenDeadlineMs = 0; // a token request is given up after this long, however it trickles
    qint64 maxTokenReplyBytes = 0; // a longer token reply is cut off
    int redirectRequestMs = 0; // a connection to the loopback port has this long to send its request
};

// The module's entry. The caller owns the object.
using OAuthNetworkFactory = OAuthNetwork*(const TOAuthLimits& limits, OAuthNetwork::Answered answered);
inline constexpr const char* kOAuthModuleFile = "libkorvel_oauth.so";
inline constexpr const char* kOAuthModuleFactory = "korvel_create_oauth_network";

} // namespace korvel
