/*
 * Turns keys of the "Settings" section into plain structs and back. Reads fetch one key per call
 * and put a default in place of a missing or unusable value. Writes go through a
 * SettingsWriteSequence, so keys written before a refusal stay in the file. On closing,
 * TakeSettingsOptions has to run before WriteApplicationSettings, which stores whatever the struct
 * then holds.
 */
#include "settings/MainWindowSettings.h"

#include "base/CheckIntervals.h"
#include "base/Util.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsOptions.h"

#include <limits>

namespace korvel {

MainWindowSettings ReadMainWindowSettings(const IniFile& file)
{
    MainWindowSettings settings;
    // Lines are split at LF only, so a stray CR or NUL inside the value would otherwise survive.
    settings.popUser = FirstLine(file.ReadString(kSettingsSection, keys::POPUser, QString()));
    const int row = file.ReadInteger(kSettingsSection, keys::MailCheckTimerInterVal, 0);
    // The row indexes CheckIntervals, so -1 or the table's own size becomes 0.
    settings.checkIntervalRow = row >= 0 && row < static_cast<int>(CheckIntervals.size()) ? row : 0;
    settings.displayConnectionStatus = file.ReadBool(kSettingsSection, keys::DisplayConnectionStatus, true);
    settings.currentSelectedEngine = file.ReadInteger(kSettingsSection, keys::CurrentSelectedEngine, 0);
    return settings;
}

std::optional<QPoint> ReadMainWindowPlace(const IniFile& file)
{
    // A number no coordinate takes stands for "not stored".
    constexpr int kNone = std::numeric_limits<int>::min();
    const int left = file.ReadInteger(kSettingsSection, keys::MainWindowLeft, kNone);
    const int top = file.ReadInteger(kSettingsSection, keys::MainWindowTop, kNone);
    // Half a position is no position: a left of -5 without a top gives none. Negative coordinates
    // themselves are valid.
    if (left == kNone || top == kNone)
        return std::nullopt;
    return QPoint(left, top);
}

Outcome WriteMainWindowPlace(IniFile& file, const QPoint& topLeft)
{
    return SettingsWriteSequence(file)
        .Integer(keys::MainWindowLeft, topLeft.x())
        .Integer(keys::MainWindowTop, topLeft.y())
        .Result();
}

// The desktop notification, docking and dial-up text options are left out: ApplicationSettings has
// no field for them.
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

Outcome WriteApplicationSettings(IniFile& file, const ApplicationSettings& settings)
{
    // Each link rereads and replaces the whole file. Keys are found by spelling, so renaming one,
    // Spped included, would orphan values already saved.
    return SettingsWriteSequence(file)
        .Bool(keys::DoNotShowWarningAgain, settings.doNotShowWarningAgain)
        .Bool(keys::ReadMessageSummaryALoud, settings.readMessageSummaryAloud)
        .Bool(keys::PlayASound, settings.playASound)
        .Bool(keys::DisplayMessageSummary, settings.displayMessageSummary)
        .Bool(keys::DisplayConnectionStatus, settings.displayConnectionStatus)
        .Bool(keys::DisableCheckingWhenDisconnected, settings.disableCheckingWhenDisconnected)
        .Bool(keys::AutoDisconnectAfterChecking, settings.autoDisconnectAfterChecking)
        .Bool(keys::ConnectOverALAN, settings.connectOverALAN)
        .Integer(keys::CurrentSelectedEngine, settings.currentSelectedEngine)
        .Integer(keys::Pitch, settings.pitch)
        .Integer(keys::Spped, settings.speed)
        .Integer(keys::MailCheckTimerInterVal, settings.mailCheckTimerInterval)
        .Integer(keys::DialUpConnectionToUse, settings.dialUpConnectionToUse)
        .Result();
}

} // namespace korvel
