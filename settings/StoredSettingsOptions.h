#pragma once
// The options as the settings dialog loads them from KORVEL.INI, for the
// time before the dialog is first opened (it is made then, and from then on
// its controls are the live options). Read once, when first asked, as the
// dialog reads them once when it is made: KORVEL.INI's options change only
// through the dialog.

#include "settings/SettingsFormValues.h"
#include "settings/SettingsOptions.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace korvel {

class StoredSettingsOptions final : public SettingsOptions {
public:
    // dialUpEntries gives the dial-up entry names, nullopt without a dial-up
    // service; notificationServerAnswers tells whether a desktop
    // notification server answers (the notification option's default).
    StoredSettingsOptions(QString iniPath, std::function<std::optional<QStringList>()> dialUpEntries,
                          std::function<bool()> notificationServerAnswers);

    bool ReadMessageSummaryAloud() const override { return values().readMessageSummaryAloud; }
    bool PlayASound() const override { return values().playASound; }
    bool DisplayMessageSummary() const override { return values().displayMessageSummary; }
    bool DisplayDesktopNotification() const override { return values().displayDesktopNotification; }
    bool DockTheApplication() const override { return values().dockToTheTaskBar; }
    bool ConnectUsingLAN() const override { return values().connectOverALAN; }
    bool DisableCheckingWhenDisconnected() const override { return values().disableCheckingWhenDisconnected; }
    bool AutomaticallyDisconnectAfterChecking() const override { return values().autoDisconnectAfterChecking; }
    int DialUpEntryIndex() const override;
    QString DialUpEntryText() const override;

private:
    const SettingsFormValues& values() const;

    QString iniPath_;
    std::function<std::optional<QStringList>()> dialUpEntries_;
    std::function<bool()> notificationServerAnswers_;
    // Read on the first question.
    mutable std::optional<SettingsFormValues> values_;
    mutable QStringList entries_;
};

} // namespace korvel
