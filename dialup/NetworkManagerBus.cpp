/*
 * Talks to NetworkManager over the system bus in two ways. The listing, ping and Deactivate
 * methods block until the answer or the timeout; the methods ending in Later return at once, and
 * two of them report through a callback run from the event loop. Both ways build their message
 * with MethodCall and turn failures into text with ErrorText. The object keeps nothing between
 * calls but the timeout, so each answer reflects the service at that moment.
 */
#include "dialup/NetworkManagerBus.h"

#include "base/Logging.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QMap>
#include <QVariantMap>

namespace korvel {

namespace {

using ConnectionSettings = QMap<QString, QVariantMap>; // a{sa{sv}}

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kManagerInterface = QStringLiteral("org.freedesktop.NetworkManager");
const QString kSettingsPath = QStringLiteral("/org/freedesktop/NetworkManager/Settings");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings");
const QString kProfileInterface = QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kActiveInterface = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
// The standard D-Bus interface through which the properties of the manager and of active
// connections are read.
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

void RegisterTypes()
{
    // The static's initializer runs once, however many bus objects are created.
    static const bool registered = [] {
        qDBusRegisterMetaType<ConnectionSettings>();
        return true;
    }();
    (void)registered;
}

QDBusMessage MethodCall(const QString& path, const QString& interface, const QString& method,
                        const QVariantList& arguments = {})
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    // Asking must not start NetworkManager: "installed" means it runs now.
    message.setAutoStartService(false);
    return message;
}

// The two overloads serve blocking replies and pending calls. Neither returns an empty text, which
// matters because callers read an empty error as success.
QString ErrorText(const QDBusMessage& reply)
{
    return DialUpErrorText(reply.errorName(), reply.errorMessage());
}

QString ErrorText(const QDBusError& error)
{
    return DialUpErrorText(error.name(), error.message());
}

QString Describe(const QDBusMessage& call)
{
    // Gives the path, then interface and member, as in "/org/freedesktop/NetworkManager
    // org.freedesktop.NetworkManager.ActivateConnection". The arguments are left out.
    return call.path() + u' ' + call.interface() + u'.' + call.member();
}

// A blocking call to NetworkManager, with its answer on the diagnostics channel.
QDBusMessage Call(const QDBusMessage& call, int timeoutMs)
{
    qCDebug(lcDialUp).noquote() << "call" << Describe(call);
    // A timeout or an absent service also comes back as a message, of error type, so callers need
    // to test just the reply's type.
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        qCDebug(lcDialUp).noquote() << "answer" << Describe(call) << reply.arguments();
    else
        qCDebug(lcDialUp).noquote() << "error" << Describe(call) << reply.errorName() << reply.errorMessage();
    return reply;
}

// An asynchronous call to NetworkManager, noted on the diagnostics channel.
QDBusPendingCall CallLater(const QDBusMessage& call, int timeoutMs)
{
    qCDebug(lcDialUp).noquote() << "call (answer later)" << Describe(call);
    return QDBusConnection::systemBus().asyncCall(call, timeoutMs);
}

void NoteAnswer(const QDBusPendingCallWatcher& finished)
{
    if (finished.isError())
        qCDebug(lcDialUp).noquote() << "error" << finished.error().name() << finished.error().message();
    else
        qCDebug(lcDialUp).noquote() << "answer" << finished.reply().arguments();
}

// Runs answered(const QDBusPendingCallWatcher&) once call has its answer
// (noted on the diagnostics channel), unless context is gone by then.
template <typename Answered>
void WhenAnswered(const QDBusPendingCall& call, QObject* context, Answered answered)
{
    // The watcher is a child of context and is destroyed with it, so a callback that captured
    // context cannot run after context is gone.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [answered = std::move(answered)](QDBusPendingCallWatcher* finished) {
                         // Deletion is deferred because the watcher is still emitting its signal
                         // and is read by the two calls below.
                         finished->deleteLater();
                         NoteAnswer(*finished);
                         answered(*finished);
                     });
}

QList<QDBusObjectPath> ObjectPaths(const QVariant& value)
{
    // A missing argument arrives as an invalid QVariant and gives an empty list.
    return qdbus_cast<QList<QDBusObjectPath>>(value);
}

} // namespace

NetworkManagerBus::NetworkManagerBus(int callTimeoutMs) : callTimeoutMs_(callTimeoutMs)
{
    RegisterTypes();
}

bool NetworkManagerBus::Answers() const
{
    // Ping belongs to the standard Peer interface and changes nothing in the service. Since the
    // message forbids auto-start, a stopped NetworkManager gives an error and so false.
    const QDBusMessage reply = Call(
        MethodCall(kManagerPath, QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")), callTimeoutMs_);
    return reply.type() == QDBusMessage::ReplyMessage;
}

// One call lists the paths and one more per profile reads its settings, so five profiles take six
// blocking calls, each with its own timeout. The result is all or nothing: a single failed read
// returns false with error set and leaves profiles untouched.
bool NetworkManagerBus::ListProfiles(QList<ConnectionProfile>& profiles, QString& error) const
{
    const QDBusMessage listed = Call(
        MethodCall(kSettingsPath, kSettingsInterface, QStringLiteral("ListConnections")), callTimeoutMs_);
    if (listed.type() != QDBusMessage::ReplyMessage) {
        error = ErrorText(listed);
        return false;
    }
    QList<ConnectionProfile> found;
    for (const QDBusObjectPath& path : ObjectPaths(listed.arguments().value(0))) {
        const QDBusMessage settings = Call(
            MethodCall(path.path(), kProfileInterface, QStringLiteral("GetSettings")), callTimeoutMs_);
        if (settings.type() != QDBusMessage::ReplyMessage) {
            error = ErrorText(settings);
            return false;
        }
        const auto sections = qdbus_cast<ConnectionSettings>(settings.arguments().value(0));
        // A missing section or key yields empty strings rather than a failure; a profile with an
        // empty type then does not pass IsDialUpConnectionType.
        const QVariantMap connection = sections.value(QStringLiteral("connection"));
        found.append({path.path(), connection.value(QStringLiteral("id")).toString(),
                      connection.value(QStringLiteral("type")).toString()});
    }
    profiles = found;
    return true;
}

// Unlike ListProfiles, a failed read of one entry does not fail the list: active connections come
// and go, so that entry is skipped. If the listing itself fails, connections stays as it was.
bool NetworkManagerBus::ListActiveConnections(QList<ActiveConnection>& connections,
                                              QString& error) const
{
    const QDBusMessage listed = Call(
        MethodCall(kManagerPath, kPropertiesInterface, QStringLiteral("Get"),
                   {kManagerInterface, QStringLiteral("ActiveConnections")}),
        callTimeoutMs_);
    if (listed.type() != QDBusMessage::ReplyMessage) {
        error = ErrorText(listed);
        return false;
    }
    // Get wraps the property in a D-Bus variant, which has to be opened before the path array
    // inside can be read. GetAll below returns a plain map instead.
    const QVariant paths = qdbus_cast<QDBusVariant>(listed.arguments().value(0)).variant();
    QList<ActiveConnection> found;
    for (const QDBusObjectPath& path : ObjectPaths(paths)) {
        const QDBusMessage read = Call(
            MethodCall(path.path(), kPropertiesInterface, QStringLiteral("GetAll"), {kActiveInterface}),
            callTimeoutMs_);
        if (read.type() != QDBusMessage::ReplyMessage)
            continue; // gone between the listing and the read
        const auto properties = qdbus_cast<QVariantMap>(read.arguments().value(0));
        // A missing State reads as 0, which maps to ConnectionState::Other, neither connected nor
        // disconnected.
        found.append({path.path(), properties.value(QStringLiteral("Id")).toString(),
                      ConnectionStateFromNetworkManager(properties.value(QStringLiteral("State")).toUInt()),
                      properties.value(QStringLiteral("Type")).toString()});
    }
    connections = found;
    return true;
}

QString NetworkManagerBus::Deactivate(const QString& handle) const
{
    const QDBusMessage reply = Call(
        MethodCall(kManagerPath, kManagerInterface, QStringLiteral("DeactivateConnection"),
                   {QVariant::fromValue(QDBusObjectPath(handle))}),
        callTimeoutMs_);
    // Empty means success, as the Deactivator type expects. The reply says that the request was
    // accepted, with no state read afterwards.
    return reply.type() == QDBusMessage::ReplyMessage ? QString() : ErrorText(reply);
}

void NetworkManagerBus::ActivateLater(const QString& profilePath, QObject* context,
                                      ActivateDone done) const
{
    // D-Bus has no null object path, so "/" stands for none. Here it leaves the choice of device
    // and of the specific object to NetworkManager.
    const QDBusObjectPath none(QStringLiteral("/"));
    const QDBusPendingCall call = CallLater(
        MethodCall(kManagerPath, kManagerInterface, QStringLiteral("ActivateConnection"),
                   {QVariant::fromValue(QDBusObjectPath(profilePath)), QVariant::fromValue(none),
                    QVariant::fromValue(none)}),
        callTimeoutMs_);
    WhenAnswered(call, context, [done = std::move(done)](const QDBusPendingCallWatcher& finished) {
        if (finished.isError()) {
            // The callback gets either an empty path with an error text or a path with an empty
            // error. DialAttempt relies on this: an empty path means there is nothing to
            // deactivate.
            done(QString(), ErrorText(finished.error()));
            return;
        }
        const QVariant path = finished.reply().arguments().value(0);
        done(qdbus_cast<QDBusObjectPath>(path).path(), QString());
    });
}

void NetworkManagerBus::ReadStateLater(const QString& activePath, QObject* context,
                                       StateDone done) const
{
    const QDBusPendingCall call = CallLater(
        MethodCall(activePath, kPropertiesInterface, QStringLiteral("Get"),
                   {kActiveInterface, QStringLiteral("State")}),
        callTimeoutMs_);
    WhenAnswered(call, context, [done = std::move(done)](const QDBusPendingCallWatcher& finished) {
        if (finished.isError()) {
            // No value means that the read failed, for instance because the active connection's
            // object is gone. It is kept apart from state 0, which is a real answer.
            done(std::nullopt);
            return;
        }
        const QVariant value = finished.reply().arguments().value(0);
        done(qdbus_cast<QDBusVariant>(value).variant().toUInt());
    });
}

void NetworkManagerBus::DeactivateLater(const QString& handle) const
{
    // The pending call is dropped on purpose of its signature: the request is already sent, no
    // context has to outlive it, and its outcome is not reported. Use Deactivate where the error
    // text is needed.
    CallLater(
        MethodCall(kManagerPath, kManagerInterface, QStringLiteral("DeactivateConnection"),
                   {QVariant::fromValue(QDBusObjectPath(handle))}),
        callTimeoutMs_);
}

} // namespace korvel
