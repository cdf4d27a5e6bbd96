#include "tests/support/OAuthTestServer.h"

#include "tests/support/WaitUntil.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <sys/prctl.h>

#include <csignal>

namespace korvel::test {

OAuthTestServer::OAuthTestServer(const QString& clientId, const QString& user, const QString& clientSecret)
    : clientId_(clientId)
    , user_(user)
    , clientSecret_(clientSecret)
{
}

OAuthTestServer::~OAuthTestServer()
{
    if (process_) {
        process_->terminate();
        process_->waitForFinished(10000);
    }
}

bool OAuthTestServer::Start()
{
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Should the test die, the server goes with it.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    QStringList arguments {qEnvironmentVariable("KORVEL_SOURCE_DIR") + QStringLiteral("/tests/support/oauth_server.py"),
                           QStringLiteral("--client-id"), clientId_, QStringLiteral("--user"), user_};
    if (!clientSecret_.isEmpty())
        arguments << QStringLiteral("--client-secret") << clientSecret_;
    process_->start(QStringLiteral("python3"), arguments);
    if (!process_->waitForStarted(30000)) {
        error_ = QStringLiteral("OAuthTestServer: cannot run python3: ") + process_->errorString();
        return false;
    }
    QByteArray line;
    while (!line.contains('\n') && process_->waitForReadyRead(30000))
        line += process_->readAllStandardOutput();
    if (!line.startsWith("PORT ")) {
        error_ = QStringLiteral("OAuthTestServer: no port announced: ") + QString::fromUtf8(line);
        return false;
    }
    port_ = static_cast<quint16>(line.mid(5).trimmed().toUInt());
    return port_ != 0;
}

QString OAuthTestServer::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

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
