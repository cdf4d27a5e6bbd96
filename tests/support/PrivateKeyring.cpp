/*
 * Gives a test its own D-Bus session bus and a gnome-keyring-daemon on it, with the keyring's data
 * under home_. StartBus comes first: it puts the bus address into address_ and this process's
 * environment, where the later children and QDBusConnection::sessionBus() find it. StartKeyring
 * succeeds only once the Secret Service name is registered on that bus, and StopKeyring waits for
 * the name to go. SecretTool runs against the same bus and folders.
 */
#include "tests/support/PrivateKeyring.h"

#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <csignal>
#include <memory>
#include <sys/prctl.h>

namespace korvel::test {

namespace {

constexpr int kGenerousMs = 60000;

// Allows everything on the bus and has no service folders: nothing is
// started by the bus itself, not even the machine's keyring or prompter.
const QByteArray kBusConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Takes effect only for a start() that follows, since the modifier runs in the child just before
// the program is executed.
void DieWithParent(QProcess& process)
{
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Needs a connected session bus, as interface() is null without one; StartBus checks the
// connection.
bool SecretServiceRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
}

} // namespace

PrivateKeyring::~PrivateKeyring()
{
    // The keyring goes first, because StopKeyring still asks the bus whether the name is gone.
    StopKeyring();
    bus_.terminate();
    bus_.waitForFinished(kGenerousMs);
}

bool PrivateKeyring::StartBus()
{
    const QString config = home_.FilePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(kBusConfig) != kBusConfig.size()) {
        error_ = QStringLiteral("cannot write ") + config;
        return false;
    }
    // Flushes the buffered configuration before dbus-daemon reads it.
    file.close();
    DieWithParent(bus_);
    bus_.start(QStringLiteral("dbus-daemon"),
               {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                QStringLiteral("--print-address=1")});
    QByteArray address;
    QDeadlineTimer deadline(kGenerousMs);
    // Waits in steps of 100 ms, so a daemon that exits early ends the loop long before the
    // deadline. The line end shows that the address is complete.
    while (!address.contains('\n') && !deadline.hasExpired() && bus_.state() != QProcess::NotRunning) {
        bus_.waitForReadyRead(100);
        address += bus_.readAllStandardOutput();
    }
    if (!address.contains('\n')) {
        error_
            = QStringLiteral("dbus-daemon printed no address: ") + QString::fromLocal8Bit(bus_.readAllStandardError());
        return false;
    }
    address_ = QString::fromUtf8(address.trimmed());
    // Has to come before the first sessionBus() call in the process: Qt connects once and keeps
    // that connection, so an address set later would go unnoticed.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    if (!QDBusConnection::sessionBus().isConnected()) {
        error_ = QStringLiteral("the private bus does not answer");
        return false;
    }
    return true;
}

QProcessEnvironment PrivateKeyring::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home_.Path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home_.Path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home_.FilePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    environment.remove(QStringLiteral("DISPLAY"));
    return environment;
}

bool PrivateKeyring::StartKeyring(bool unlocked)
{
    // A QProcess cannot start again while it runs, and a name left from the old daemon would
    // satisfy the wait below too early.
    StopKeyring();
    DieWithParent(keyring_);
    keyring_.setProcessEnvironment(environment());
    keyring_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList arguments {QStringLiteral("--foreground"), QStringLiteral("--components=secrets")};
    if (unlocked)
        arguments << QStringLiteral("--unlock");
    keyring_.start(QStringLiteral("gnome-keyring-daemon"), arguments);
    if (!keyring_.waitForStarted(kGenerousMs)) {
        error_ = QStringLiteral("gnome-keyring-daemon did not start");
        return false;
    }
    if (unlocked)
        keyring_.write(kUnlockPassword + '\n');
    // With --unlock the daemon reads the password from its standard input until that closes.
    keyring_.closeWriteChannel();
    // A started process is not yet a usable service; clients find it only under its bus name.
    if (!WaitUntil([] { return SecretServiceRegistered(); }, kGenerousMs)) {
        error_ = QStringLiteral("the keyring's Secret Service did not come up on the bus");
        return false;
    }
    return true;
}

bool PrivateKeyring::StartKeyringWithoutKeyrings()
{
    StopKeyring();
    // The same folder that XDG_DATA_HOME in environment() leads the daemon to, removed only after
    // the daemon has stopped using it.
    QDir keyrings(home_.FilePath(QStringLiteral("data/keyrings")));
    if (keyrings.exists() && !keyrings.removeRecursively()) {
        error_ = QStringLiteral("cannot remove ") + keyrings.path();
        return false;
    }
    return StartKeyring(false);
}

void PrivateKeyring::StopKeyring()
{
    if (keyring_.state() == QProcess::NotRunning)
        return;
    keyring_.terminate();
    keyring_.waitForFinished(kGenerousMs);
    WaitUntil([] { return !SecretServiceRegistered(); }, kGenerousMs);
}

// Gives nullopt when the tool cannot run, times out or exits with a code other than 0; an empty
// array is a success without output. The channels are merged, so the result also holds what the
// tool wrote to standard error.
std::optional<QByteArray> PrivateKeyring::SecretTool(const QStringList& arguments, const QByteArray& input) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForStarted(kGenerousMs))
        return std::nullopt;
    tool.write(input);
    tool.closeWriteChannel();
    if (!tool.waitForFinished(kGenerousMs) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

// The caller owns the returned object. On failure the test is marked as failed, the result is
// nullptr, and the unique_ptr ends whatever had already started.
PrivateKeyring* StartUnlockedKeyring()
{
    auto keyring = std::make_unique<PrivateKeyring>();
    if (!keyring->StartBus() || !keyring->StartKeyring(true)) {
        ADD_FAILURE() << keyring->ErrorText().toStdString();
        return nullptr;
    }
    return keyring.release();
}

} // namespace korvel::test
