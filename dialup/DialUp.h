#pragma once
// The dial-up routines the check cycle and the settings dialog call. A
// back end over a real service implements them; NoDialUp stands for a
// machine without any dial-up service.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvel {

// Receives a sentence for the user and the caption of its box (empty: the
// program's title); the owner decides how to show it.
using TellUser = std::function<void(const QString& text, const QString& caption)>;

class DialUp {
public:
    virtual ~DialUp() = default;

    // True when the dial-up service answers now; asked again at every call.
    virtual bool IsDialUpInstalled() = 0;
    // The phone-book entry names in the service's order; false when the
    // listing failed (names is then left as it was).
    virtual bool ListEntries(QStringList& names) = 0;
    // 0 only when the connection of entry is up on return; 1 when cancelled or failed.
    virtual int DialConnection(const QString& entry) = 0;
    // Hangs up the connected connection whose name equals entry exactly;
    // what the user is to read about it (a failure, a connection found
    // disconnected) goes to tell, in order, while it runs.
    virtual int HangUpConnection(const QString& entry, const TellUser& tell) = 0;
    // True when at least one dial-up connection is connected.
    virtual bool IsInternetConnected() = 0;
};

// The entry names the settings offer: none when no dial-up service is
// installed or the listing failed (then nothing is known, not even that the
// phone book is empty).
inline std::optional<QStringList> ListDialUpEntries(DialUp& dialUp)
{
    QStringList names;
    if (!dialUp.IsDialUpInstalled() || !dialUp.ListEntries(names))
        return std::nullopt;
    return names;
}

class NoDialUp final : public DialUp {
public:
    bool IsDialUpInstalled() override { return false; }
    bool ListEntries(QStringList&) override { return false; }
    int DialConnection(const QString&) override { return 1; }
    int HangUpConnection(const QString&, const TellUser&) override { return 0; }
    bool IsInternetConnected() override { return false; }
};

} // namespace korvel
