#pragma once
// The OAuth2 sign-in of an account: the authorization code flow with PKCE
// (RFC 7636) in the user's browser, back to Korvel through a loopback
// redirect (RFC 8252), on Qt Network; the access token
// refreshed before it runs out; the refresh token kept where the password
// is kept (the keyring as the account's secret "refresh-token", else
// scrambled in KORVEL.INI as OAuthRefreshToken). Access tokens live in
// memory only. The client secret of a program installed on a desktop is
// the same in every copy and protects nothing (RFC 8252, 8.5): it stays
// scrambled in KORVEL.INI with the rest of the provider's settings.
//
// A check asks Obtain for a token. With a fresh one at hand it gets it at
// once; else the refresh token is used; with none (never signed in, or the
// provider refused it) the browser opens the provider's page and the sign-in
// waits for the redirect. A refused refresh token is forgotten and reported
// as SignInAgain: the next Obtain signs in in the browser. QtCore only: the
// talk with the provider is OAuthNetwork's, in a module loaded the first
// time a sign-in needs it. The main window hands in how a page is opened.

#include "keyring/SecretStore.h"
#include "settings/Account.h"
#include "settings/IniFile.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

namespace korvel {

class OAuthNetwork;
struct TOAuthAnswer;

// Where the account's refresh token is kept in the keyring.
TSecretKey RefreshTokenKey(const TAccount& account);

// Shown once when the provider no longer takes the saved sign-in.
inline const QString kSignInAgainText
    = QStringLiteral("The mail provider no longer accepts Korvel's sign-in. Choose Continue to sign in again in your "
                     "browser at the next check.");

// The authorization code, the client secret and the tokens travel to the
// provider's addresses: only over TLS, or to this computer itself (a
// provider of one's own on the loopback, which never leaves the machine).
bool ProtectedEndpoint(const QUrl& url);
inline const QString kUnprotectedEndpointText
    = QStringLiteral("Error: The sign-in addresses must begin with https:// (only this computer's own may use "
                     "http://): choose them under Change User Information");

enum class TTokenOutcome {
    Granted, // AccessToken() holds a token
    SignInAgain, // the provider refused the saved sign-in: the user signs in again
    Failed, // the provider could not be reached or refused; the text says why
};

class OAuthSignIn : public QObject {
    Q_OBJECT

public:
    // A token with less than this left is refreshed before a check uses it.
    static constexpr int kRefreshMarginSeconds = 60;
    // A token request (the provider answers in a second or two) is given
    // up after this long with no data.
    static constexpr int kTokenRequestLimitMs = 60 * 1000;
    // However it trickles, a token request ends after this long: far above
    // the second or two a provider takes, and the check it holds up fails
    // with a sentence instead of waiting for ever.
    static constexpr int kTokenRequestDeadlineMs = 90 * 1000;
    // A token reply is a JSON object of a few kilobytes at most.
    static constexpr qint64 kMaxTokenReplyBytes = 64 * 1024;
    // The browser sends its redirect to the loopback port in one go, at
    // once: a connection that has not sent its request by then is dropped,
    // so the next one is heard.
    static constexpr int kRedirectRequestLimitMs = 10 * 1000;
    // The user has this long to finish signing in in the browser; the
    // check then fails instead of waiting for ever.
    static constexpr int kBrowserSignInLimitMs = 15 * 60 * 1000;

    using Done = std::function<void(TTokenOutcome outcome, const QString& text)>;

    // section is where the account's keys live in the file (AccountSection).
    OAuthSignIn(IniFile settings, SecretStore& store, QObject* parent = nullptr, QString section = kSettingsSection);
    ~OAuthSignIn() override;

    // Opens the provider's page in the user's browser.
    std::function<void(const QUrl&)> OpenBrowser;

    // The account as loaded or saved. A different mailbox, provider or client
    // drops the tokens held for the old one (and the sign-in in flight).
    void SetAccount(const TAccount& account);

    // done(Granted) with a token fresh for at least kRefreshMarginSeconds
    // (a new one when refreshNow: the server refused the one at hand).
    // Runs on this thread, not at all once context has gone or Cancel ran.
    void Obtain(QObject* context, bool refreshNow, Done done);
    // The sign-in in flight stops answering its callers.
    void Cancel();

    QString AccessToken() const { return accessToken_; }
    bool TokenFresh() const;
    // The sign-in waits for the user in the browser.
    bool InBrowser() const { return browserLimit_.isActive(); }

signals:
    // The file refused to take or drop the refresh token; text says so
    // ("Unable to write to ..."). The owner decides how the user hears of it.
    void SettingsWriteRefused(const QString& text);

private:
    struct Waiter {
        QPointer<QObject> context;
        Done done;
    };

    void loadRefreshToken(std::function<void()> then);
    void saveRefreshToken();
    void forgetRefreshToken();
    void tellRefused(const Outcome& written);
    // The talk with the provider, its module loaded on the first call;
    // nullptr once the sign-in has finished as Failed for want of it.
    OAuthNetwork* network();
    void refresh();
    void signInWithBrowser();
    void answered(const TOAuthAnswer& answer);
    void granted(const TOAuthAnswer& answer);
    void finish(TTokenOutcome outcome, const QString& text = {});

    IniFile settings_;
    QString section_;
    SecretStore& store_;
    TAccount account_;
    QList<Waiter> waiters_;
    bool busy_ = false;
    bool refreshing_ = false; // the request in flight uses the refresh token
    bool loaded_ = false; // the refresh token has been looked for
    QString refreshToken_;
    QString accessToken_;
    QDateTime expiresAt_;
    QTimer browserLimit_;
    // Bumped whenever the work in flight is dropped: late answers of an
    // older generation are ignored.
    int generation_ = 0;
    // Made on the first sign-in that needs the network; it answers this
    // object, so it goes first.
    std::unique_ptr<OAuthNetwork> network_;
};

} // namespace korvel
