/*
 * Sends the test's own HTTP requests to the authorization server and opens the program's
 * authorization URL as a browser would. Control and State go through Request, which blocks until
 * the reply is in. StandInBrowser::Open returns at once and stores the status when its reply
 * finishes, so the event loop has to run before LastStatus changes.
 */
#include "tests/support/OAuthTestServer.h"

#include "tests/support/WaitUntil.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace korvel::test {

QByteArray OAuthTestServer::Request(const QString& path, const QByteArray* postBody)
{
    QNetworkRequest request {QUrl(Url(path))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QPointer<QNetworkReply> reply = postBody ? network_.post(request, *postBody) : network_.get(request);
    WaitUntil([&reply] { return !reply || reply->isFinished(); });
    if (!reply || reply->error() != QNetworkReply::NoError) {
        error_ = reply ? reply->errorString() : QStringLiteral("no reply");
        return {};
    }
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    // Control takes an empty result as failure, so a success without a body becomes "{}", which
    // State would parse to an empty object.
    return body.isEmpty() ? QByteArray("{}") : body;
}

bool OAuthTestServer::Control(const QString& name, const QString& form)
{
    const QByteArray body = form.toUtf8();
    return !Request(QStringLiteral("/control/") + name, &body).isEmpty();
}

QJsonObject OAuthTestServer::State()
{
    return QJsonDocument::fromJson(Request(QStringLiteral("/control/state"), nullptr)).object();
}

void StandInBrowser::Open(const QUrl& url)
{
    ++opened_;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_.get(request);
    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
        lastStatus_ = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
    });
}

} // namespace korvel::test
