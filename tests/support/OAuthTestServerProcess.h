#pragma once
// The tests' own OAuth2 authorization server (oauth_server.py) as a process
// on a free loopback port, QtCore only: for a test that must not link Qt
// Network itself. OAuthTestServer adds the controls a test sends it.

#include <QProcess>
#include <QString>

#include <memory>

namespace korvel::test {

class OAuthTestServerProcess {
public:
    OAuthTestServerProcess(const QString& clientId, const QString& user, const QString& clientSecret = {});
    ~OAuthTestServerProcess();

    // Starts the server; false with ErrorText() when it did not come up.
    bool Start();
    QString Url(const QString& path) const;
    QString ErrorText() const { return error_; }

protected:
    QString error_;

private:
    QString clientId_;
    QString user_;
    QString clientSecret_;
    std::unique_ptr<QProcess> process_;
    quint16 port_ = 0;
};

} // namespace korvel::test
