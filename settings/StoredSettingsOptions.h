#pragma once
// The options as KORVEL.INI holds them, which the whole program reads:
// the check cycle, the alerts and the exit writer. They are read when
// first asked and again after the settings dialog's OK has saved them
// (Reload), so a change in the dialog counts once it is saved and a
// cancelled one never does. The dial-up entries are listed once, as the
// dialog lists them once.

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

    // The file's options are read anew at the next question.
    void Reload() { values_.reset(); }

private:
    const SettingsFormValues& values() const;

    QString iniPath_;
    std::function<std::optional<QStringList>()> dialUpEntries_;
    std::function<bool()> notificationServerAnswers_;
    // Read on the first question (the values again after Reload).
    mutable std::optional<SettingsFormValues> values_;
    mutable std::optional<QStringList> entries_;
};

} // namespace korvel
