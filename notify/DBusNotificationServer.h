#pragma once
// The notification server on the session bus (org.freedesktop.Notifications).
// Every call has a time limit, so a server that hangs costs a wait, never a
// frozen program; a bus without a server answers at once and nothing is
// reported. Actions and closings are taken only from the server itself: a
// signal of the same name from any other sender is not heard.

#include "notify/NotificationServer.h"

#include <QDBusConnection>
#include <QObject>

namespace korvel {

class DBusNotificationServer final : public QObject, public NotificationServer {
    Q_OBJECT
public:
    // A local server answers within milliseconds; one that takes longer
    // than this is treated as absent for that call.
    static constexpr int kCallTimeoutMs = 5000;

    explicit DBusNotificationServer(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                                    QObject* parent = nullptr);

    std::optional<QStringList> Capabilities() override;
    uint Notify(const NotificationRequest& request) override;
    void SetHandlers(ActionHandler actionInvoked, ClosedHandler closed) override;

private slots:
    void OnActionInvoked(uint id, const QString& key);
    void OnNotificationClosed(uint id, uint reason);

private:
    QDBusConnection bus_;
    ActionHandler actionInvoked_;
    ClosedHandler closed_;
};

} // namespace korvel
