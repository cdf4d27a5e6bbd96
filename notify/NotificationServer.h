#pragma once
// The desktop's notification server as Korvel uses it: ask what it offers,
// show a notification, hear which action the user chose. The session bus
// answers for real (DBusNotificationServer); tests answer with a fake.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace korvel {

struct NotificationRequest {
    QString appName;
    // The notification this one takes the place of; 0 for a new one.
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    // Pairs of key and label.
    QStringList actions;
    QVariantMap hints;
};

class NotificationServer {
public:
    virtual ~NotificationServer() = default;

    // What the server offers ("actions", "body-markup", ...); nullopt when
    // no server answers.
    virtual std::optional<QStringList> Capabilities() = 0;
    // Shows a notification; the server's id for it, 0 when none answered.
    virtual uint Notify(const NotificationRequest& request) = 0;

    // What the server reports, and only the server: the user chose the
    // action key on notification id; notification id was closed.
    using ActionHandler = std::function<void(uint id, const QString& key)>;
    using ClosedHandler = std::function<void(uint id)>;
    virtual void SetHandlers(ActionHandler actionInvoked, ClosedHandler closed) = 0;
};

} // namespace korvel
