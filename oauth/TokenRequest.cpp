/*
 * Sends a form to the token address and turns every way the exchange can end into one
 * TOAuthAnswer. The constructor posts the form and starts the deadline; finished judges the reply,
 * answerOf reads a successful body, and the deadline goes straight to end. Both paths meet in end,
 * which empties done_ before calling it, so the owner hears once.
 */
#include "oauth/TokenRequest.h"

#include "oauth/ProviderText.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <utility>

namespace korvel {

namespace {

// A lifetime past a year is taken as a year: QDateTime stays in range and a
// token is refreshed at least that often.
constexpr qint64 kMaxLifetimeSeconds = 366LL * 24 * 60 * 60;
// The network's own reason for a failure, as the user sees it.
constexpr qsizetype kMaxReasonChars = 300;

const QString kTooLate = QStringLiteral("Error: The sign-in server did not answer in time");
const QString kNoToken = QStringLiteral("Error: The sign-in server's answer held no usable access token");

// A status of 0 stands for no HTTP answer at all. OAuthSignIn gives up a refresh token on 400 or
// 401 alone, so the status passed here decides whether the user must sign in again.
TOAuthAnswer Failure(int httpStatus, const QString& text)
{
    TOAuthAnswer answer;
    answer.kind = TOAuthAnswer::TKind::RequestFailed;
    answer.httpStatus = httpStatus;
    answer.text = text;
    return answer;
}

} // namespace

TokenRequest::TokenRequest(QNetworkAccessManager& network, const TOAuthLimits& limits, const QUrl& url,
                           const QByteArray& form, const QString& refreshToken, OAuthNetwork::Answered done)
    : maxReplyBytes_(limits.maxTokenReplyBytes)
    , refreshToken_(refreshToken)
    , done_(std::move(done))
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    // With this policy a 3xx comes back as an ordinary reply, which finished then refuses.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // This limit starts anew whenever data moves, so a slow trickle could outlast it; deadline_
    // bounds the whole request.
    request.setTransferTimeout(limits.tokenStallMs);
    reply_ = network.post(request, form);
    // A reply that ends in the same read as it arrives can no longer be
    // aborted: the mark alone then keeps its body from being read.
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > maxReplyBytes_ && !tooLong_) {
            // Set before abort, which emits finished from within the call: finished must already
            // see the mark to report the length.
            tooLong_ = true;
            reply_->abort();
        }
    });
    connect(reply_, &QNetworkReply::finished, this, &TokenRequest::finished);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] { end(Failure(0, kTooLate)); });
    deadline_.start(limits.tokenDeadlineMs);
}

TokenRequest::~TokenRequest()
{
    done_ = nullptr;
    if (reply_) {
        // Disconnected before the abort, whose finished signal would otherwise reach an object
        // being destroyed.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

void TokenRequest::finished()
{
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = reply_->error();
    // Comes first because the abort for length also leaves OperationCanceledError, which could
    // read as a timeout below.
    if (tooLong_)
        return end(Failure(status, QStringLiteral("Error: The sign-in server's answer was too long")));
    if (status >= 300 && status < 400)
        return end(Failure(status,
                           QStringLiteral("Error: The sign-in server answered with a redirect, which Korvel "
                                          "does not follow")));
    if (status == 0 && (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError))
        return end(Failure(0, kTooLate));
    if (status == 0)
        return end(Failure(0,
                           QStringLiteral("Error: Cannot reach the sign-in server: ")
                               + PlainLine(reply_->errorString(), kMaxReasonChars)));
    // One byte past the bound tells a reply cut short from one that fits.
    const QByteArray body = reply_->read(maxReplyBytes_ + 1);
    if (body.size() > maxReplyBytes_)
        return end(Failure(status, QStringLiteral("Error: The sign-in server's answer was too long")));
    if (status >= 400) {
        // A body that is not JSON gives an empty object and so an empty code: an HTML page sent
        // with 503 ends as "refused Korvel (HTTP 503)."
        const QJsonObject json = QJsonDocument::fromJson(body).object();
        const QString code = json.value(QStringLiteral("error")).toString();
        return end(Failure(status,
                           RefusalSentence(QStringLiteral("Error: The sign-in server refused Korvel"),
                                           code.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : code,
                                           json.value(QStringLiteral("error_description")).toString())));
    }
    end(answerOf(body));
}

TOAuthAnswer TokenRequest::answerOf(const QByteArray& body) const
{
    QJsonParseError parsed;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parsed);
    const QJsonObject json = document.object();
    const QString accessToken = json.value(QStringLiteral("access_token")).toString();
    if (parsed.error != QJsonParseError::NoError || accessToken.isEmpty())
        return Failure(200, kNoToken);
    TOAuthAnswer granted;
    granted.kind = TOAuthAnswer::TKind::Granted;
    granted.accessToken = accessToken;
    // RFC 6749 has a number; some providers send it as a string.
    const QJsonValue expiresIn = json.value(QStringLiteral("expires_in"));
    // 3600 and "3600" both give 3600. Text that is no number gives 0, which leaves expiresAt
    // invalid, and OAuthSignIn::granted then assumes one day.
    const qint64 seconds = expiresIn.isString() ? expiresIn.toString().toLongLong() : qint64(expiresIn.toDouble());
    if (seconds > 0)
        granted.expiresAt = QDateTime::currentDateTimeUtc().addSecs(std::min(seconds, kMaxLifetimeSeconds));
    const QString refreshToken = json.value(QStringLiteral("refresh_token")).toString();
    // Without this fallback a provider that does not renew the refresh token would seem to have
    // sent none.
    granted.refreshToken = refreshToken.isEmpty() ? refreshToken_ : refreshToken;
    return granted;
}

void TokenRequest::end(const TOAuthAnswer& answer)
{
    deadline_.stop();
    if (reply_) {
        // Keeps the abort from entering finished again. deleteLater is needed because this may be
        // running inside one of the reply's own signals.
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
        reply_ = nullptr;
    }
    // The answer may destroy this request: nothing here runs after it.
    if (auto done = std::exchange(done_, nullptr))
        done(answer);
}

} // namespace korvel
