#pragma once
// The nine keys of KORVEL.INI that the settings dialog loads each time it
// is shown and writes on OK, as plain values. The dialog copies them into
// and out of its controls; everything here runs without widgets.

#include "settings/IniFile.h"

namespace korvel {

struct SettingsFormValues {
    bool readMessageSummaryAloud = true;
    bool playASound = false;
    bool displayMessageSummary = true;
    bool connectOverALAN = false;
    bool disableCheckingWhenDisconnected = false;
    bool autoDisconnectAfterChecking = false;
    bool dockToTheTaskBar = false;
    // The stored position of the chosen dial-up entry, as read: it may lie
    // outside the list the dialog holds (see DialUpSelection).
    int dialUpConnectionToUse = 0;
    bool displayDesktopNotification = true;

    bool operator==(const SettingsFormValues&) const = default;
};

// Reads the nine keys; a missing file or key, or a value that is no
// number, gives the defaults above, except two: DisplayDesktopNotification
// defaults to notificationServerAnswers (a desktop without a notification
// server does not start with the option on), and ConnectOverALAN to
// lanWhenNotStored (a first start on a machine without any dial-up
// connection would otherwise fail every check on dial-up).
SettingsFormValues ReadSettingsFormValues(const IniFile& file, bool notificationServerAnswers = true,
                                          bool lanWhenNotStored = false);

// Writes the nine keys in the dialog's order: ReadMessageSummaryALoud,
// PlayASound, DisplayMessageSummary, DisableCheckingWhenDisconnected,
// AutoDisconnectAfterChecking, ConnectOverALAN,
// DockToTheTaskBarAfterStartsCkeckingMail, DialUpConnectionToUse,
// DisplayDesktopNotification. The first refused write stops the rest and
// fails the whole ("Unable to write to ...").
Outcome WriteSettingsFormValues(IniFile& file, const SettingsFormValues& values);

// The entry to select for a stored position in a list of entryCount
// entries: the stored one when it lies in the list, else the first one,
// and -1 (nothing) when the list is empty.
int DialUpSelection(int storedPosition, int entryCount);

} // namespace korvel
