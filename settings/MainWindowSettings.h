#pragma once
// The main window's share of KORVEL.INI as plain values: what it reads at
// start and the thirteen keys it writes when it closes. The main window
// copies these into and out of its controls; everything here runs without
// widgets.

#include "settings/IniFile.h"

#include <QPoint>
#include <QString>

#include <optional>

namespace korvel {

class SettingsOptions;

struct MainWindowSettings {
    QString popUser;
    // A row of CheckIntervals; a stored row outside the table gives row 0.
    int checkIntervalRow = 0;
    bool displayConnectionStatus = true;
    // The voice's position in the speech library's list; 0, its first
    // choice, when none is stored. The library checks the range.
    int currentSelectedEngine = 0;
};

// POPUser, MailCheckTimerInterVal, DisplayConnectionStatus and
// CurrentSelectedEngine.
MainWindowSettings ReadMainWindowSettings(const IniFile& file);

// Where the main window was left (MainWindowLeft, MainWindowTop); none when
// either is missing or not a number.
std::optional<QPoint> ReadMainWindowPlace(const IniFile& file);
// Fails the whole at the first refused write ("Unable to write to ...").
Outcome WriteMainWindowPlace(IniFile& file, const QPoint& topLeft);

// What the windows hold when the main window closes.
struct ApplicationSettings {
    bool doNotShowWarningAgain = false;
    bool readMessageSummaryAloud = true;
    bool playASound = false;
    bool displayMessageSummary = true;
    bool displayConnectionStatus = true;
    bool disableCheckingWhenDisconnected = false;
    bool autoDisconnectAfterChecking = false;
    bool connectOverALAN = false;
    int currentSelectedEngine = 0;
    int pitch = 0;
    int speed = 0;
    int mailCheckTimerInterval = 0;
    int dialUpConnectionToUse = -1;
};

// Copies the saved options (the settings dialog's check boxes, the LAN
// button and the dial-up entry) into settings; the rest stays as it is.
void TakeSettingsOptions(ApplicationSettings& settings, const SettingsOptions& options);

// Writes the thirteen exit keys in their order: DoNotShowWarningAgain,
// ReadMessageSummaryALoud, PlayASound, DisplayMessageSummary,
// DisplayConnectionStatus, DisableCheckingWhenDisconnected,
// AutoDisconnectAfterChecking, ConnectOverALAN, CurrentSelectedEngine,
// Pitch, Spped, MailCheckTimerInterVal, DialUpConnectionToUse. The first
// refused write stops the rest and fails the whole ("Unable to write to ...").
Outcome WriteApplicationSettings(IniFile& file, const ApplicationSettings& settings);

} // namespace korvel
