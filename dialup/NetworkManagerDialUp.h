#pragma once
// The dial-up routines over NetworkManager: phone-book entries are its
// connection profiles of a dial-up type (IsDialUpConnectionType), dial-up
// connections its active connections of those types, and a
// dial runs in Korvel's own dial window. NetworkManager is asked again at
// every call, so it may start or stop while Korvel runs.

#include "dialup/DialUp.h"
#include "dialup/NetworkManagerBus.h"

#include <chrono>

class QWidget;

namespace korvel {

class NetworkManagerDialUp final : public DialUp {
public:
    // dialParent owns the dial window while it is shown; it may be null.
    explicit NetworkManagerDialUp(QWidget* dialParent = nullptr,
                                  int callTimeoutMs = NetworkManagerBus::kDefaultCallTimeoutMs);

    // Whether NetworkManager answered when this object was made, at start.
    // For the record only: no routine depends on it, each asks again.
    bool DialUpAvailable() const { return dialUpAvailable_; }

    // The dial window gives up after this long (tests shorten it).
    void SetDialTimeLimit(std::chrono::milliseconds limit) { dialTimeLimit_ = limit; }

    bool IsDialUpInstalled() override;
    bool ListEntries(QStringList& names) override;
    int DialConnection(const QString& entry) override;
    int HangUpConnection(const QString& entry, const TellUser& tell) override;
    bool IsInternetConnected() override;

private:
    NetworkManagerBus bus_;
    QWidget* dialParent_;
    bool dialUpAvailable_;
    std::chrono::milliseconds dialTimeLimit_;
};

} // namespace korvel
