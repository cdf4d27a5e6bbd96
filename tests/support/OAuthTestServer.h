#pragma once
// The tests' own OAuth2 authorization server (tests/support/oauth_server.py)
// on a free loopback port: an authorize endpoint that redirects at once as
// if the user agreed, a token endpoint that checks the PKCE verifier and
// issues short-lived tokens, an introspection endpoint for Dovecot, and
// controls for a test (revoke, expire, spoil the next PKCE check, read what
// was issued). StandInBrowser plays the user's browser: it follows the
// authorization URL and its redirects to the program's loopback page.

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <memory>

namespace korvel::test {

class OAuthTestServer {
public:
    OAuthTestServer(const QString& clientId, const QString& user, const QString& clientSecret = {});
    ~OAuthTestServer();

    // Starts the server; false with ErrorText() when it did not come up.
    bool Start();
    QString Url(const QString& path) const;
    // POSTs to /control/<name> (with an optional form); true on 200.
    bool Control(const QString& name, const QString& form = {});
    // What was issued so far: access_tokens, refresh_tokens and counts.
    QJsonObject State();
    int Count(const QString& name) { return State().value(QStringLiteral("counts")).toObject().value(name).toInt(); }
    QString ErrorText() const { return error_; }

private:
    QByteArray Request(const QString& path, const QByteArray* postBody);

    QString clientId_;
    QString user_;
    QString clientSecret_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
    QString error_;
    QNetworkAccessManager network_;
};

class StandInBrowser {
public:
    // What the program asks the desktop to open.
    void Open(const QUrl& url);
    int Opened() const { return opened_; }
    // The status of the last page it reached (the program's loopback page).
    int LastStatus() const { return lastStatus_; }

private:
    QNetworkAccessManager network_;
    int opened_ = 0;
    int lastStatus_ = 0;
};

} // namespace korvel::test
