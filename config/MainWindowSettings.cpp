/*
 * Carries program options between the settings file, the settings dialog and the structures in
 * memory. Reading fills only the few values in MainWindowSettings, while writing stores a whole
 * ApplicationSettings. Between the two, TakeSettingsOptions copies the dialog's choices into a
 * structure that the caller already holds.
 */
#include "config/MainWindowSettings.h"

#include "app/CheckIntervals.h"
#include "config/SettingsOptions.h"

namespace korvel {

MainWindowSettings ReadMainWindowSettings(const IniFile& file)
{
    MainWindowSettings settings;
    settings.popUser = file.ReadString(kSettingsSection, QStringLiteral("POPUser"), QString());
    const int row = file.ReadInteger(kSettingsSection, QStringLiteral("MailCheckTimerInterVal"), 0);
    // The stored number is a row of CheckIntervals, so it must lie between 0 and size() - 1; -1 or
    // size() itself falls back to row 0.
    settings.checkIntervalRow = row >= 0 && row < static_cast<int>(CheckIntervals.size()) ? row : 0;
    settings.displayConnectionStatus = file.ReadBool(kSettingsSection, QStringLiteral("DisplayConnectionStatus"), true);
    return settings;
}

// Sets seven of the thirteen values that WriteApplicationSettings stores. The warning flag,
// connection status, engine, pitch, speed and check interval keep what settings held before, so
// fill those first or the next write stores whatever is there.
void TakeSettingsOptions(ApplicationSettings& settings, const SettingsOptions& options)
{
    settings.readMessageSummaryAloud = options.ReadMessageSummaryAloud();
    settings.playASound = options.PlayASound();
    settings.displayMessageSummary = options.DisplayMessageSummary();
    settings.disableCheckingWhenDisconnected = options.DisableCheckingWhenDisconnected();
    settings.autoDisconnectAfterChecking = options.AutomaticallyDisconnectAfterChecking();
    settings.connectOverALAN = options.ConnectUsingLAN();
    settings.dialUpConnectionToUse = options.DialUpEntryIndex();
}

bool WriteApplicationSettings(IniFile& file, const ApplicationSettings& settings)
{
    // "Spped" is the key's real name in every existing KORVEL.INI.
    return SettingsWriteSequence(file)
        .Bool(QStringLiteral("DoNotShowWarningAgain"), settings.doNotShowWarningAgain)
        .Bool(QStringLiteral("ReadMessageSummaryALoud"), settings.readMessageSummaryAloud)
        .Bool(QStringLiteral("PlayASound"), settings.playASound)
        .Bool(QStringLiteral("DisplayMessageSummary"), settings.displayMessageSummary)
        .Bool(QStringLiteral("DisplayConnectionStatus"), settings.displayConnectionStatus)
        .Bool(QStringLiteral("DisableCheckingWhenDisconnected"), settings.disableCheckingWhenDisconnected)
        .Bool(QStringLiteral("AutoDisconnectAfterChecking"), settings.autoDisconnectAfterChecking)
        .Bool(QStringLiteral("ConnectOverALAN"), settings.connectOverALAN)
        .Integer(QStringLiteral("CurrentSelectedEngine"), settings.currentSelectedEngine)
        .Integer(QStringLiteral("Pitch"), settings.pitch)
        .Integer(QStringLiteral("Spped"), settings.speed)
        .Integer(QStringLiteral("MailCheckTimerInterVal"), settings.mailCheckTimerInterval)
        .Integer(QStringLiteral("DialUpConnectionToUse"), settings.dialUpConnectionToUse)
        .Succeeded();
}

} // namespace korvel
