/*
 * Turns the result of a mail check into one request to the notification server and routes the
 * user's answer back to the callbacks. NewMailArrived asks for the capabilities, fits the text and
 * the buttons to them, and keeps the returned id in shownId_. That id ties the parts together: the
 * next request names it, ActionInvoked accepts no other, and Closed resets it to 0.
 */
#include "notify/NewMailNotifier.h"

#include "notify/NewMailNotice.h"
#include "notify/NotificationServer.h"
#include "settings/SettingsOptions.h"

#include <algorithm>
#include <utility>

namespace korvel {

namespace {

// "default" is the action a server runs when the notification itself is
// clicked; servers that draw buttons show it by its label.
const QString kShowAction = QStringLiteral("default");
const QString kStopSpeakingAction = QStringLiteral("stop-speaking");

bool Offers(const QStringList& capabilities, const QString& capability)
{
    // first() needs a length within the list, hence the min: 3 capabilities are searched in full,
    // of 100 only the first 64.
    return capabilities.first(std::min(capabilities.size(), kMaxServerCapabilities)).contains(capability);
}

} // namespace

NewMailNotifier::NewMailNotifier(NotificationServer& server, const SettingsOptions& options, Actions actions)
    : server_(server)
    , options_(options)
    , actions_(std::move(actions))
{
    // Both handlers capture this, and the destructor calls SetHandlers again, so the server must
    // outlive the notifier.
    server_.SetHandlers([this](uint id, const QString& key) { ActionInvoked(id, key); },
                        [this](uint id) { Closed(id); });
}

// Empty handlers replace the lambdas, whose captured pointer would dangle after this.
NewMailNotifier::~NewMailNotifier() { server_.SetHandlers({}, {}); }

bool NewMailNotifier::ServerAnswers() { return server_.Capabilities().has_value(); }

void NewMailNotifier::NewMailArrived(const TMailList& newMessages, int count, bool speaking)
{
    if (count <= 0 || !options_.DisplayDesktopNotification())
        return;
    const std::optional<QStringList> capabilities = server_.Capabilities();
    if (!capabilities)
        return;
    const NewMailNotice notice
        = NewMailNoticeText(newMessages, count, Offers(*capabilities, QStringLiteral("body-markup")),
                            accounts_ ? accounts_(newMessages) : QStringList {});

    NotificationRequest request;
    request.appName = QStringLiteral("Korvel");
    request.replacesId = shownId_;
    request.appIcon = QStringLiteral("korvel");
    request.summary = notice.summary;
    request.body = notice.body;
    if (Offers(*capabilities, QStringLiteral("actions"))) {
        request.actions = QStringList {kShowAction, QStringLiteral("Show")};
        // Appended after the first pair, so the flat list reads default, Show, stop-speaking, Stop
        // speaking.
        if (speaking)
            request.actions << kStopSpeakingAction << QStringLiteral("Stop speaking");
    }
    request.hints = QVariantMap {{QStringLiteral("category"), QStringLiteral("email.arrived")},
                                 {QStringLiteral("desktop-entry"), QStringLiteral("korvel")}};
    // When no server answered this is 0, so the next notice starts a new notification and no
    // action report matches.
    shownId_ = server_.Notify(request);
}

void NewMailNotifier::ActionInvoked(uint id, const QString& key)
{
    // The server reports the actions of every program's notifications.
    if (id == 0 || id != shownId_)
        return;
    // A callback may be empty, and calling an empty std::function throws.
    if (key == kShowAction && actions_.showMessages)
        actions_.showMessages();
    else if (key == kStopSpeakingAction && actions_.stopSpeaking)
        actions_.stopSpeaking();
}

void NewMailNotifier::Closed(uint id)
{
    if (id != 0 && id == shownId_)
        shownId_ = 0;
}

} // namespace korvel
