#pragma once
// KORVEL.INI as the running program keeps it: the saved options that the
// whole program reads, which change only once the settings dialog's OK
// has saved them; the main window's share, read at start; and the save that
// the exit, the session manager and a coming sleep run (the seen keys, then
// the thirteen exit keys). The windows hand in what they show; nothing here
// needs a widget.

#include "settings/MainWindowSettings.h"
#include "settings/StoredSettingsOptions.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvel {

class ProgramSettings {
public:
    // What the windows hold that the save stores.
    struct WindowState {
        int checkIntervalRow = 0;
        bool displayConnectionStatus = true;
        // The speech warning's box; none when the warning was never made,
        // and the stored choice stays.
        std::optional<bool> doNotShowWarningAgain;
        int engineIndex = 0;
        int pitch = 0;
        int speed = 0;
        // Where the main window is; none when it never showed.
        std::optional<QPoint> place;
    };

    // dialUpEntries and notificationServerAnswers as for
    // StoredSettingsOptions; saveSeenIds writes every account's seen keys
    // (and tells its own failures).
    ProgramSettings(QString iniPath, std::function<std::optional<QStringList>()> dialUpEntries,
                    std::function<bool()> notificationServerAnswers, std::function<void()> saveSeenIds);

    // The saved options.
    const SettingsOptions& Options() const { return options_; }
    // The settings dialog's OK has written its keys: the options are read anew.
    void OptionsSaved() { options_.Reload(); }

    MainWindowSettings LoadMainWindowSettings() const;
    // The exit keys: the saved options and what the windows hold.
    Outcome SaveApplicationSettings(const WindowState& windows) const;
    // The seen keys, then the exit keys.
    Outcome SaveState(const WindowState& windows) const;

private:
    QString iniPath_;
    StoredSettingsOptions options_;
    std::function<void()> saveSeenIds_;
};

} // namespace korvel
