/*
 * Carries settings between KORVEL.INI and the running program. Startup reads the main window's
 * share straight from the file, while a save combines two sources: the options last saved by the
 * dialog, held in options_, and the WindowState that the caller fills in. SaveState runs the
 * seen-keys callback before the INI write.
 */
#include "settings/ProgramSettings.h"

#include "settings/MainWindowSettings.h"

#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"

#include <utility>

namespace korvel {

// iniPath is copied into iniPath_ before it is moved into options_. Members initialise in
// declaration order, so iniPath_ must stay declared before options_.
ProgramSettings::ProgramSettings(QString iniPath, std::function<std::optional<QStringList>()> dialUpEntries,
                                 std::function<bool()> notificationServerAnswers, std::function<void()> saveSeenIds)
    : iniPath_(iniPath)
    , options_(std::move(iniPath), std::move(dialUpEntries), std::move(notificationServerAnswers))
    , saveSeenIds_(std::move(saveSeenIds))
{
}

MainWindowSettings ProgramSettings::LoadMainWindowSettings() const { return ReadMainWindowSettings(IniFile(iniPath_)); }

Outcome ProgramSettings::SaveApplicationSettings(const WindowState& windows) const
{
    IniFile file(iniPath_);
    ApplicationSettings settings;
    // Without an answer from the windows, the stored choice is read back and written again
    // unchanged.
    settings.doNotShowWarningAgain = windows.doNotShowWarningAgain.value_or(
        file.ReadBool(kSettingsSection, keys::DoNotShowWarningAgain, false));
    TakeSettingsOptions(settings, options_);
    settings.currentSelectedEngine = windows.engineIndex;
    settings.pitch = windows.pitch;
    settings.speed = windows.speed;
    settings.displayConnectionStatus = windows.displayConnectionStatus;
    settings.mailCheckTimerInterval = windows.checkIntervalRow;
    const Outcome written = WriteApplicationSettings(file, settings);
    // A failed write skips the position and is what the caller gets.
    if (!written.Succeeded() || !windows.place)
        return written;
    return WriteMainWindowPlace(file, *windows.place);
}

Outcome ProgramSettings::SaveState(const WindowState& windows) const
{
    if (saveSeenIds_)
        saveSeenIds_();
    return SaveApplicationSettings(windows);
}

} // namespace korvel
