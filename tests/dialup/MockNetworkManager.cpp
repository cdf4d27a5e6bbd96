/*
 * Runs a dbus-daemon and python-dbusmock processes as children of the test program and steers the
 * mocks with blocking D-Bus calls. The bus must be set up first, since it puts its address into
 * the environment that both the mocks and Qt's system bus connection read. Starting a mock returns
 * once its bus name has an owner, and stopping it returns once the name is free, so a stop and a
 * start can follow each other directly. In between, each request goes through one helper, which
 * adds a test failure when the reply is not a normal one.
 */
#include "tests/dialup/MockNetworkManager.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>

namespace korvel::test {

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kMockInterface = QStringLiteral("org.freedesktop.DBus.Mock");
constexpr int kGenerousMs = 30000;

using ConnectionSettings = QMap<QString, QVariantMap>;

// Our helpers must not outlive a test program that dies early.
void DieWithParent(QProcess& process)
{
    // The modifier runs in the child before the program is loaded, and the setting survives the
    // exec. It has to be installed before the process is started.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

const QString kLogin = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");

bool HasOwner(const QString& service)
{
    // The bus daemon answers this, not the service, so a mock that is frozen still counts as an
    // owner.
    return QDBusConnection::systemBus().interface()->isServiceRegistered(service);
}

bool ServiceHasOwner() { return HasOwner(kService); }

// Waits, processing events, until done() holds or a generous time passes.
bool WaitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(kGenerousMs);
    // The condition is tested before the deadline, so one that already holds returns true without
    // any wait.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return true;
}

// Starts python-dbusmock with template on the system bus and waits for service.
void StartMock(QProcess& mock, const QString& templateName, const QString& service)
{
    DieWithParent(mock);
    // The mock's Python errors appear in the test's own output, where a failing override can be
    // found.
    mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's python3-dbusmock is installed for the system interpreter only.
    mock.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                QStringLiteral("--template"), templateName});
    // A failed assertion leaves only this function. Tests wrap Start in ASSERT_NO_FATAL_FAILURE to
    // stop there too.
    ASSERT_TRUE(mock.waitForStarted(kGenerousMs)) << "the mock did not start: " << templateName.toStdString();
    // A running process has not necessarily claimed its name yet, and a call sent before that
    // would find no service.
    ASSERT_TRUE(WaitFor([&service] { return HasOwner(service); }))
        << "the mock never took its name: " << service.toStdString();
}

QDBusMessage CallOn(const QString& service, const QString& path, const QString& interface, const QString& method,
                    const QVariantList& arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    // Block waits without running the event loop, so no timer or slot of the test fires in the
    // middle of a call.
    const QDBusMessage reply = QDBusConnection::systemBus().call(message, QDBus::Block, kGenerousMs);
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << qPrintable(method) << ": " << qPrintable(reply.errorMessage());
    return reply;
}

} // namespace

void PrivateSystemBus::SetUp()
{
    DieWithParent(daemon_);
    // The session configuration lets the mocks own system service names without a system policy.
    // Without forking, the daemon stays our child, so TearDown can end it, and it prints its
    // address to standard output.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                   QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon_.waitForStarted(kGenerousMs)) << "dbus-daemon did not start";
    QByteArray address;
    QDeadlineTimer deadline(kGenerousMs);
    // The address may arrive in pieces. The line break marks it as complete.
    while (!address.contains('\n') && !deadline.hasExpired()) {
        daemon_.waitForReadyRead(100);
        address += daemon_.readAllStandardOutput();
    }
    ASSERT_TRUE(address.contains('\n')) << "dbus-daemon printed no address";
    // This must come before the first use of systemBus(), because Qt keeps that connection once it
    // is made. Trimming removes the line break.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.trimmed());
    ASSERT_TRUE(QDBusConnection::systemBus().isConnected()) << "the private bus does not answer";
}

void PrivateSystemBus::TearDown()
{
    daemon_.terminate();
    daemon_.waitForFinished(kGenerousMs);
}

MockNetworkManager::~MockNetworkManager()
{
    Stop();
}

void MockNetworkManager::Start()
{
    // Qt can put the nested map into a message only after its type is registered, and
    // AddConnection sends one.
    qDBusRegisterMetaType<ConnectionSettings>();
    StartMock(mock_, QStringLiteral("networkmanager"), kService);
}

void MockNetworkManager::Stop()
{
    // The destructor calls Stop too, so it must accept a mock that was stopped before or never
    // started.
    if (mock_.state() == QProcess::NotRunning)
        return;
    Thaw(); // a frozen process would not see the signal to end
    mock_.terminate();
    mock_.waitForFinished(kGenerousMs);
    // The bus may notice the lost connection a little after the process has ended, so the name is
    // waited for separately.
    EXPECT_TRUE(WaitFor([] { return !ServiceHasOwner(); })) << "NetworkManager's name stayed taken";
}

void MockNetworkManager::Freeze()
{
    ::kill(static_cast<pid_t>(mock_.processId()), SIGSTOP);
}

void MockNetworkManager::Thaw()
{
    ::kill(static_cast<pid_t>(mock_.processId()), SIGCONT);
}

QDBusMessage MockNetworkManager::Call(const QString& path, const QString& interface,
                                      const QString& method, const QVariantList& arguments)
{
    return CallOn(kService, path, interface, method, arguments);
}

void MockNetworkManager::SetGlobalState(unsigned state)
{
    // Wrapping the unsigned value keeps its type, so it travels as a D-Bus uint32 and not as a
    // signed number.
    Call(kManagerPath, kMockInterface, QStringLiteral("SetGlobalConnectionState"), {QVariant::fromValue(state)});
}

QString MockNetworkManager::AddConnection(const QString& id, const QString& type)
{
    ConnectionSettings settings;
    settings[QStringLiteral("connection")] = {{QStringLiteral("id"), id}, {QStringLiteral("type"), type}};
    const QDBusMessage reply =
        Call(kManagerPath + QStringLiteral("/Settings"), QStringLiteral("org.freedesktop.NetworkManager.Settings"),
             QStringLiteral("AddConnection"), {QVariant::fromValue(settings)});
    return qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
}

QString MockNetworkManager::Activate(const QString& profilePath)
{
    // The path "/" is NetworkManager's way to say that no device and no specific object is given,
    // which leaves the choice to it.
    const auto none = QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    const QDBusMessage reply = Call(kManagerPath, QStringLiteral("org.freedesktop.NetworkManager"),
                                    QStringLiteral("ActivateConnection"),
                                    {QVariant::fromValue(QDBusObjectPath(profilePath)), none, none});
    return qdbus_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
}

void MockNetworkManager::SetState(const QString& activePath, unsigned state)
{
    const QVariantMap properties{{QStringLiteral("State"), QVariant::fromValue(state)}};
    Call(activePath, kMockInterface, QStringLiteral("UpdateProperties"),
         {QStringLiteral("org.freedesktop.NetworkManager.Connection.Active"), properties});
}

QStringList MockNetworkManager::ActiveConnectionPaths()
{
    const QDBusMessage reply =
        Call(kManagerPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {QStringLiteral("org.freedesktop.NetworkManager"), QStringLiteral("ActiveConnections")});
    // Properties.Get wraps its answer in a variant, so the value is unwrapped first and then read
    // as an array of object paths.
    const QVariant value = qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant();
    QStringList paths;
    for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(value))
        paths.append(path.path());
    return paths;
}

void MockNetworkManager::OverrideManagerMethod(const QString& name, const QString& inSignature,
                                               const QString& outSignature, const QString& code)
{
    // The method goes in under the interface and name of the template's own, so it takes that
    // one's place until the mock is restarted.
    Call(kManagerPath, kMockInterface, QStringLiteral("AddMethod"),
         {QStringLiteral("org.freedesktop.NetworkManager"), name, inSignature, outSignature, code});
}

QStringList MockNetworkManager::ManagerCalls(const QString& method)
{
    const QDBusMessage reply = Call(kManagerPath, kMockInterface, QStringLiteral("GetMethodCalls"), {method});
    // The reply is an array of pairs, a time stamp and the list of arguments. It must be read in
    // just that order.
    const auto calls = reply.arguments().value(0).value<QDBusArgument>();
    QStringList firstArguments;
    calls.beginArray();
    while (!calls.atEnd()) {
        qulonglong when = 0;
        QVariantList arguments;
        calls.beginStructure();
        calls >> when >> arguments;
        calls.endStructure();
        // A call without arguments gives an invalid variant here and so an empty string in the
        // result, which keeps one entry per call.
        const QVariant first = arguments.value(0);
        // An object path does not turn into text through toString(), so it is unpacked by its own
        // type.
        firstArguments.append(first.metaType() == QMetaType::fromType<QDBusObjectPath>()
                                  ? first.value<QDBusObjectPath>().path()
                                                                  : first.toString());
    }
    calls.endArray();
    return firstArguments;
}

void MockNetworkManager::ClearManagerCalls()
{
    Call(kManagerPath, kMockInterface, QStringLiteral("ClearCalls"));
}

MockLogind::~MockLogind()
{
    Stop();
}

void MockLogind::Start()
{
    StartMock(mock_, QStringLiteral("logind"), kLogin);
}

void MockLogind::Stop()
{
    if (mock_.state() == QProcess::NotRunning)
        return;
    mock_.terminate();
    mock_.waitForFinished(kGenerousMs);
    EXPECT_TRUE(WaitFor([] { return !HasOwner(kLogin); })) << "logind's name stayed taken";
}

void MockLogind::EmitPrepareForSleep(bool sleeping)
{
    // The signature "b" goes with the one boolean in the list; the mock builds the signal from the
    // two together.
    CallOn(kLogin, kLoginPath, kMockInterface, QStringLiteral("EmitSignal"),
           {QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), QStringLiteral("b"),
            QVariantList {QVariant(sleeping)}});
}

int MockLogind::Inhibitors(const QString& who, const QString& mode)
{
    const QDBusMessage reply = CallOn(kLogin, kLoginPath, QStringLiteral("org.freedesktop.login1.Manager"),
                                      QStringLiteral("ListInhibitors"), {});
    const auto locks = reply.arguments().value(0).value<QDBusArgument>();
    int count = 0;
    locks.beginArray();
    while (!locks.atEnd()) {
        QString what, lockWho, why, lockMode;
        uint uid = 0, pid = 0;
        locks.beginStructure();
        // The fields come in logind's order, four strings and two numbers, and are read as a whole
        // although only three are compared.
        locks >> what >> lockWho >> why >> lockMode >> uid >> pid;
        locks.endStructure();
        // The lock must be for "sleep" alone: one held for "sleep:shutdown" would not be counted.
        if (lockWho == who && lockMode == mode && what == QStringLiteral("sleep"))
            ++count;
    }
    locks.endArray();
    return count;
}

} // namespace korvel::test
