/*
 * Runs the Python authorization server as a child process and learns its port from the first line
 * it prints. Start has to succeed before Url gives a usable address, as the port is 0 until then.
 * The destructor sends SIGTERM and waits up to ten seconds for the child to end.
 */
#include "tests/support/OAuthTestServerProcess.h"

#include <sys/prctl.h>

#include <csignal>

namespace korvel::test {

OAuthTestServerProcess::OAuthTestServerProcess(const QString& clientId, const QString& user,
                                               const QString& clientSecret)
    : clientId_(clientId)
    , user_(user)
    , clientSecret_(clientSecret)
{
}

OAuthTestServerProcess::~OAuthTestServerProcess()
{
    if (process_) {
        process_->terminate();
        process_->waitForFinished(10000);
    }
}

bool OAuthTestServerProcess::Start()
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
    // The line may arrive in pieces; each wait gets its own 30 seconds, and silence or the child's
    // exit ends the loop.
    while (!line.contains('\n') && process_->waitForReadyRead(30000))
        line += process_->readAllStandardOutput();
    if (!line.startsWith("PORT ")) {
        error_ = QStringLiteral("OAuthTestServer: no port announced: ") + QString::fromUtf8(line);
        return false;
    }
    // "PORT 40123" without its first five characters gives 40123; text that is no number gives 0,
    // which counts as failure.
    port_ = static_cast<quint16>(line.mid(5).trimmed().toUInt());
    return port_ != 0;
}

QString OAuthTestServerProcess::Url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

} // namespace korvel::test
