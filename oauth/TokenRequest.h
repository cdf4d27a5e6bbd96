#pragma once
// One POST to the provider's token address and its answer (RFC 6749, 4.1.3
// and 6): bounded in size, in the time it may stall and in the time it may
// take in all, never redirected (a redirect would carry the refresh token
// and the client secret elsewhere). The reply is read here and nowhere
// else, so its body reaches no message handler. In the module
// libkorvel_oauth.so (Qt only).

#include "oauth/OAuthNetwork.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace korvel {

class TokenRequest : public QObject {
public:
    // Posts form to url; done gets exactly one answer, unless the request
    // is destroyed first. refreshToken is what the answer keeps when the
    // provider sends no new one.
    TokenRequest(QNetworkAccessManager& network, const TOAuthLimits& limits, const QUrl& url, const QByteArray& form,
                 const QString& refreshToken, OAuthNetwork::Answered done);
    // A request still running is aborted: the provider sees the connection close.
    ~TokenRequest() override;

private:
    void finished();
    void end(const TOAuthAnswer& answer);
    TOAuthAnswer answerOf(const QByteArray& body) const;

    qint64 maxReplyBytes_;
    QString refreshToken_;
    OAuthNetwork::Answered done_;
    QPointer<QNetworkReply> reply_;
    QTimer deadline_;
    bool tooLong_ = false;
};

} // namespace korvel
