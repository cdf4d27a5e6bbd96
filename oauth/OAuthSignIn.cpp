/*
 * Gets a mail account its OAuth2 access token, with one piece of work in flight at a time and its
 * callers queued in waiters_. Obtain answers at once while the token is fresh; otherwise
 * loadRefreshToken runs first, then refresh or signInWithBrowser. The provider's answer comes back
 * through answered and granted, and finish closes the work and calls the waiters. busy_ marks work
 * in flight, and generation_ tells a late keyring answer from a current one. SetAccount must come
 * before Obtain, since the endpoints and the keyring key are taken from account_.
 */
#include "oauth/OAuthSignIn.h"

#include "base/Logging.h"
#include "base/OptionalModule.h"
#include "oauth/OAuthNetwork.h"
#include "settings/AccountSettings.h"
#include "settings/SettingsKeys.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace korvel {

namespace {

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

// QUrl holds an IP address as a host in one form: IPv4 as four decimal
// octets, IPv6 compressed in lower case with its zone after '%'.
bool LoopbackAddress(const QString& host)
{
    QString address = host;
    if (host.contains(u':')) {
        address = host.section(u'%', 0, 0);
        if (address == QLatin1String("::1"))
            return true;
        // An IPv4 address written as IPv6.
        const QLatin1String mapped("::ffff:");
        if (!address.startsWith(mapped))
            return false;
        address = address.mid(mapped.size());
    }
    const QStringList octets = address.split(u'.');
    if (octets.size() != 4)
        return false;
    // The digit test keeps out host names shaped like an address: 127.0.0.com has four pieces, but
    // the last is no number. Three digits at most also keep toUInt from overflowing.
    for (const QString& octet : octets) {
        if (octet.isEmpty() || octet.size() > 3
            || !std::all_of(octet.begin(), octet.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })
            || octet.toUInt() > 255)
            return false;
    }
    return octets.first() == QLatin1String("127");
}

// These fields decide whose tokens are held. A field of the account that is missing here can
// change without the user having to sign in again.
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
{
    browserLimit_.setSingleShot(true);
    browserLimit_.setInterval(kBrowserSignInLimitMs);
    connect(&browserLimit_, &QTimer::timeout, this, [this] {
        finish(TTokenOutcome::Failed, QStringLiteral("Error: The sign-in in the browser did not finish"));
    });
}

OAuthSignIn::~OAuthSignIn() = default;

void OAuthSignIn::SetAccount(const TAccount& account)
{
    // Compared before account_ is overwritten, or the two would always match.
    const bool same = SameProvider(account, account_);
    account_ = account;
    if (same)
        return;
    // Cancel also raises generation_, so a keyring read begun for the old account cannot fill in
    // its token after the switch. Clearing loaded_ makes the next Obtain look under the new
    // account's key.
    Cancel();
    loaded_ = false;
    refreshToken_.clear();
    accessToken_.clear();
    expiresAt_ = {};
}

bool OAuthSignIn::TokenFresh() const
{
    // The comparison is strict: with the margin of 60 seconds, a token that expires at 12:01:00 is
    // no longer fresh at 12:00:00.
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
    // A caller that arrives while work is in flight only joins the list and shares its outcome,
    // whatever its refreshNow says.
    waiters_.append(Waiter {context, std::move(done)});
    if (busy_)
        return;
    // Set before loading, which may go on at once and reach finish within this call: finish does
    // nothing unless busy_ is set, and the waiters would never be answered.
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
    if (network_)
        network_->Stop();
}

void OAuthSignIn::loadRefreshToken(std::function<void()> then)
{
    // loaded_ is also true when the search found nothing, so then must cope with an empty
    // refreshToken_. It may run inside this call or later, from the keyring's answer.
    if (loaded_)
        return then();
    // The file is asked before the keyring; saveRefreshToken empties this entry when the keyring
    // has taken the token.
    const QString inFile = ReadFileSecret(settings_, keys::OAuthRefreshToken, section_);
    if (UsableToken(inFile)) {
        refreshToken_ = inFile;
        loaded_ = true;
        return then();
    }
    const int generation = generation_;
    store_.Read(RefreshTokenKey(account_), this, [this, generation, then](const std::optional<QString>& secret) {
        // After Cancel or finish the answer is dropped with loaded_ still false, so the next
        // Obtain reads the keyring again.
        if (generation != generation_)
            return;
        loaded_ = true;
        refreshToken_ = secret && UsableToken(*secret) ? *secret : QString();
        then();
    });
}

void OAuthSignIn::saveRefreshToken()
{
    // The callback holds its own copy: refreshToken_ may have changed by the time the keyring
    // answers.
    const QString token = refreshToken_;
    store_.Write(RefreshTokenKey(account_), token, this, [this, token](bool stored) {
        // In the keyring: no copy stays in the file. Else scrambled in it;
        // a token too long for the file lasts until Korvel closes.
        const Outcome written = WriteFileSecret(settings_, keys::OAuthRefreshToken, stored ? QString() : token, section_);
        if (written.Succeeded())
            return;
        qCDebug(lcOAuth, "the refresh token is kept for this run only");
        tellRefused(written);
    });
}

void OAuthSignIn::tellRefused(const Outcome& written)
{
    if (!written.Text().isEmpty())
        emit SettingsWriteRefused(written.Text());
}

void OAuthSignIn::forgetRefreshToken()
{
    // loaded_ stays true, so the next Obtain finds the empty token without a new search and goes
    // to the browser.
    refreshToken_.clear();
    store_.Remove(RefreshTokenKey(account_), this, [](bool) {});
    tellRefused(WriteFileSecret(settings_, keys::OAuthRefreshToken, QString(), section_));
}

OAuthNetwork* OAuthSignIn::network()
{
    if (network_)
        return network_.get();
    QString error;
    auto* create = reinterpret_cast<OAuthNetworkFactory*>(ModuleEntry(kOAuthModuleFile, kOAuthModuleFactory, &error));
    if (!create) {
        // finish has already answered the waiters here, so a caller that gets nullptr just
        // returns.
        finish(TTokenOutcome::Failed, QStringLiteral("Error: ") + error);
        return nullptr;
    }
    const TOAuthLimits limits {kTokenRequestLimitMs, kTokenRequestDeadlineMs, kMaxTokenReplyBytes,
                               kRedirectRequestLimitMs};
    network_.reset(create(limits, [this](const TOAuthAnswer& answer) { answered(answer); }));
    return network_.get();
}

void OAuthSignIn::refresh()
{
    // answered reads this flag: a 400 means a refused refresh token only when one was sent.
    refreshing_ = true;
    if (!ProtectedEndpoint(QUrl(account_.OAuth.TokenUrl)))
        return finish(TTokenOutcome::Failed, kUnprotectedEndpointText);
    if (OAuthNetwork* network = this->network())
        network->Refresh(account_.OAuth, refreshToken_);
}

void OAuthSignIn::signInWithBrowser()
{
    refreshing_ = false;
    const QUrl authorization(account_.OAuth.AuthorizationUrl);
    const QUrl token(account_.OAuth.TokenUrl);
    // Tested before the https rule, so an account without a provider is told to choose one instead
    // of being told about its addresses.
    if (!authorization.isValid() || authorization.scheme().isEmpty() || !token.isValid() || token.scheme().isEmpty()
        || account_.OAuth.ClientId.isEmpty())
        return finish(TTokenOutcome::Failed,
                      QStringLiteral("Error: The account has no complete OAuth2 provider: choose one under Change "
                                     "User Information"));
    if (!ProtectedEndpoint(authorization) || !ProtectedEndpoint(token))
        return finish(TTokenOutcome::Failed, kUnprotectedEndpointText);
    OAuthNetwork* network = this->network();
    if (!network)
        return;
    // Started before the request: should that fail at once, finish stops the timer, and InBrowser
    // does not go on reporting a sign-in that has ended.
    browserLimit_.start();
    network->SignInWithBrowser(account_.OAuth, [this](const QUrl& url) {
        if (OpenBrowser)
            OpenBrowser(url);
    });
}

void OAuthSignIn::answered(const TOAuthAnswer& answer)
{
    if (!busy_)
        return;
    switch (answer.kind) {
    case TOAuthAnswer::TKind::Granted:
        return granted(answer);
    case TOAuthAnswer::TKind::RequestFailed:
        qCDebug(lcOAuth, "the token request failed: HTTP %d", answer.httpStatus);
        // A provider that refuses the refresh token (400 invalid_grant, 401)
        // has ended this sign-in: the user signs in again.
        if (refreshing_ && (answer.httpStatus == 400 || answer.httpStatus == 401)) {
            forgetRefreshToken();
            return finish(TTokenOutcome::SignInAgain, kSignInAgainText);
        }
        return finish(TTokenOutcome::Failed, answer.text);
    case TOAuthAnswer::TKind::Failed:
        return finish(TTokenOutcome::Failed, answer.text);
    }
}

void OAuthSignIn::granted(const TOAuthAnswer& answer)
{
    if (!UsableToken(answer.accessToken))
        return finish(TTokenOutcome::Failed,
                      QStringLiteral("Error: The sign-in server's answer held no usable access token"));
    accessToken_ = answer.accessToken;
    // A provider that gives no lifetime gets its token tried until refused.
    expiresAt_ = answer.expiresAt.isValid() ? answer.expiresAt.toUTC() : QDateTime::currentDateTimeUtc().addDays(1);
    // A provider that sends no new refresh token leaves the old one in the answer
    // (TokenRequest::answerOf), so an unchanged token is not written again.
    if (UsableToken(answer.refreshToken) && answer.refreshToken != refreshToken_) {
        refreshToken_ = answer.refreshToken;
        loaded_ = true;
        saveRefreshToken();
    }
    finish(TTokenOutcome::Granted);
}

void OAuthSignIn::finish(TTokenOutcome outcome, const QString& text)
{
    if (!busy_)
        return;
    // The state is reset and the list taken over before any waiter runs: a waiter may call Obtain
    // again, which must start new work and not append to the list being walked.
    busy_ = false;
    ++generation_;
    browserLimit_.stop();
    if (network_)
        network_->Stop();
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
    // The whole host is compared, so a longer name that merely begins with localhost does not
    // pass.
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    return LoopbackAddress(url.host());
}

} // namespace korvel
