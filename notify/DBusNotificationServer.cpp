/*
 * Talks to the desktop's notification service over D-Bus: requests go out as blocking calls, and
 * the service's signals come back through two slots to handlers. The constructor subscribes to the
 * signals, but they are dropped until SetHandlers has supplied someone to hear them. Capabilities
 * and Notify both check the connection, call with a time limit, and read the reply only once its
 * type and signature fit.
 */
#include "notify/DBusNotificationServer.h"

#include <QDBusMessage>

namespace korvel {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

// Let the server decide how long the notification stays.
constexpr int kServerDefaultTimeout = -1;

} // namespace

DBusNotificationServer::DBusNotificationServer(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , bus_(bus)
{
    // Naming the service makes the bus deliver only what its owner sends.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnNotificationClosed(uint, uint)));
}

std::optional<QStringList> DBusNotificationServer::Capabilities()
{
    if (!bus_.isConnected())
        return std::nullopt;
    const QDBusMessage call
        = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    // A timeout or a missing service also arrives here, as an error message. No value means no
    // usable answer, while an empty list means a server that answered and offers nothing extra.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QStringLiteral("as"))
        return std::nullopt;
    return reply.arguments().value(0).toStringList();
}

uint DBusNotificationServer::Notify(const NotificationRequest& request)
{
    if (!bus_.isConnected())
        return 0;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The interface fixes the order and types of these eight arguments. A nonzero replacesId
    // updates that notification in place.
    call.setArguments({request.appName, request.replacesId, request.appIcon, request.summary, request.body,
                       request.actions, request.hints, kServerDefaultTimeout});
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
    // 0 can stand for failure because servers never hand it out as an id.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QStringLiteral("u"))
        return 0;
    return reply.arguments().value(0).toUInt();
}

void DBusNotificationServer::SetHandlers(ActionHandler actionInvoked, ClosedHandler closed)
{
    actionInvoked_ = std::move(actionInvoked);
    closed_ = std::move(closed);
}

void DBusNotificationServer::OnActionInvoked(uint id, const QString& key)
{
    if (actionInvoked_)
        actionInvoked_(id, key);
}

// The unnamed reason must stay in the signature, which the string-based connect in the constructor
// matches.
void DBusNotificationServer::OnNotificationClosed(uint id, uint)
{
    if (closed_)
        closed_(id);
}

} // namespace korvel
