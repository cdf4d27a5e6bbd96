#pragma once
// New mail as one desktop notification: after a check that found new
// messages, Korvel's notification shows them, taking the place of the one
// it showed before instead of stacking up. Where the server offers
// actions, "Show" opens the Messages window and, while speech runs, "Stop
// speaking" stops it. With the option off, or no server on the bus,
// nothing happens. QtCore only: the server is behind NotificationServer.

#include "mail/MailInfo.h"
#include "notify/MessageAccounts.h"

#include <QString>

#include <functional>
#include <utility>

namespace korvel {

class NotificationServer;
class SettingsOptions;

// Servers name a handful of capabilities; only this many are looked at, so
// a server that answers with an endless list costs no more than that.
inline constexpr qsizetype kMaxServerCapabilities = 64;

class NewMailNotifier {
public:
    // What the notification's actions do.
    struct Actions {
        std::function<void()> showMessages;
        std::function<void()> stopSpeaking;
    };

    NewMailNotifier(NotificationServer& server, const SettingsOptions& options, Actions actions);
    ~NewMailNotifier();
    NewMailNotifier(const NewMailNotifier&) = delete;
    NewMailNotifier& operator=(const NewMailNotifier&) = delete;

    // A notification server answers now (it may be started on demand for
    // the question, as a notification would start it).
    bool ServerAnswers();

    // After a check that found count new messages, listed in newMessages.
    // speaking: speech runs now.
    void NewMailArrived(const TMailList& newMessages, int count, bool speaking);
    // With several accounts: each message's line names its account.
    void SetMessageAccounts(MessageAccounts accounts) { accounts_ = std::move(accounts); }

private:
    void ActionInvoked(uint id, const QString& key);
    void Closed(uint id);

    NotificationServer& server_;
    const SettingsOptions& options_;
    Actions actions_;
    MessageAccounts accounts_;
    // The notification Korvel shows now; 0 when there is none.
    uint shownId_ = 0;
};

} // namespace korvel
