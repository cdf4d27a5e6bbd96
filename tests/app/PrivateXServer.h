#pragma once
// The installed-program tests start Korvel on an X server of their own and
// drive it with xdotool.

#include "tests/support/WaitUntil.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace korvel::test {

// A private X server (no access control) for a program run as another user.
class XServer {
public:
    ~XServer()
    {
        server_.terminate();
        server_.waitForFinished(kGenerousWaitMs);
    }
    bool Start()
    {
        server_.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-ac"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1024x768x24") });
        if (!server_.waitForStarted() || !WaitUntil([this] { return server_.canReadLine(); }))
            return false;
        display_ = u':' + QString::fromLatin1(server_.readLine().trimmed());
        return true;
    }
    const QString& Display() const { return display_; }
    // Runs xdotool on this display; true when it succeeded.
    bool Xdotool(const QStringList& arguments) const
    {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), display_);
        tool.setProcessEnvironment(environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        return tool.waitForFinished(kGenerousWaitMs) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    }

private:
    QProcess server_;
    QString display_;
};

} // namespace korvel::test
