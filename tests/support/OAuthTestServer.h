#pragma once
// The tests' own OAuth2 authorization server (tests/support/oauth_server.py)
// on a free loopback port: an authorize endpoint that redirects at once as
// if the user agreed, a token endpoint that checks the PKCE verifier and
// issues short-lived tokens, an introspection endpoint for Dovecot, and
// controls for a test (revoke, expire, spoil the next PKCE check, read what
// was issued). StandInBrowser plays the user's browser: it follows the
// authorization URL and its redirects to the program's loopback page.

#include "tests/support/OAuthTestServerProcess.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

namespace korvel::test {

class OAuthTestServer : public OAuthTestServerProcess {
public:
    using OAuthTestServerProcess::OAuthTestServerProcess;

    // POSTs to /control/<name> (with an optional form); true on 200.
    bool Control(const QString& name, const QString& form = {});
    // What was issued so far: access_tokens, refresh_tokens and counts.
    QJsonObject State();
    int Count(const QString& name) { return State().value(QStringLiteral("counts")).toObject().value(name).toInt(); }

private:
    QByteArray Request(const QString& path, const QByteArray* postBody);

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
