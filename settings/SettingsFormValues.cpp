/*
 * Moves the settings dialog's nine values between KORVEL.INI and a plain struct, and fits a stored
 * dial-up position to the list at hand. Reading keeps that position raw, because the list is not
 * known here; a caller that has the list passes both to DialUpSelection. A key added to the reader
 * needs its counterpart in the writer, or the user's choice is lost at the next load.
 */
#include "settings/SettingsFormValues.h"

#include "settings/SettingsKeys.h"

namespace korvel {

SettingsFormValues ReadSettingsFormValues(const IniFile& file, bool notificationServerAnswers, bool lanWhenNotStored)
{
    // The member initialisers in the header supply the fallbacks, so a default is changed there
    // and not here.
    const SettingsFormValues defaults;
    auto readBool = [&](const QString& key, bool fallback) {
        return file.ReadBool(kSettingsSection, key, fallback);
    };

    SettingsFormValues values;
    values.readMessageSummaryAloud = readBool(keys::ReadMessageSummaryALoud, defaults.readMessageSummaryAloud);
    values.playASound = readBool(keys::PlayASound, defaults.playASound);
    values.displayMessageSummary = readBool(keys::DisplayMessageSummary, defaults.displayMessageSummary);
    // This fallback comes from the caller, since it depends on the machine and not on a fixed
    // default.
    values.connectOverALAN = readBool(keys::ConnectOverALAN, lanWhenNotStored);
    values.disableCheckingWhenDisconnected =
        readBool(keys::DisableCheckingWhenDisconnected, defaults.disableCheckingWhenDisconnected);
    values.autoDisconnectAfterChecking = readBool(keys::AutoDisconnectAfterChecking, defaults.autoDisconnectAfterChecking);
    values.dockToTheTaskBar = readBool(keys::DockToTheTaskBarAfterStartsCkeckingMail, defaults.dockToTheTaskBar);
    values.dialUpConnectionToUse =
        file.ReadInteger(kSettingsSection, keys::DialUpConnectionToUse, defaults.dialUpConnectionToUse);
    values.displayDesktopNotification = readBool(keys::DisplayDesktopNotification, notificationServerAnswers);
    return values;
}

Outcome WriteSettingsFormValues(IniFile& file, const SettingsFormValues& values)
{
    // The chain order is the order of writing, so keys after a refused one keep their old values
    // in the file.
    return SettingsWriteSequence(file)
        .Bool(keys::ReadMessageSummaryALoud, values.readMessageSummaryAloud)
        .Bool(keys::PlayASound, values.playASound)
        .Bool(keys::DisplayMessageSummary, values.displayMessageSummary)
        .Bool(keys::DisableCheckingWhenDisconnected, values.disableCheckingWhenDisconnected)
        .Bool(keys::AutoDisconnectAfterChecking, values.autoDisconnectAfterChecking)
        .Bool(keys::ConnectOverALAN, values.connectOverALAN)
        .Bool(keys::DockToTheTaskBarAfterStartsCkeckingMail, values.dockToTheTaskBar)
        .Integer(keys::DialUpConnectionToUse, values.dialUpConnectionToUse)
        .Bool(keys::DisplayDesktopNotification, values.displayDesktopNotification)
        .Result();
}

// With 3 entries, a stored 2 stays 2, while a stored 3 or -1 gives 0.
int DialUpSelection(int storedPosition, int entryCount)
{
    // Must come before the final return, which would otherwise name entry 0 of an empty list.
    if (entryCount <= 0)
        return -1;
    if (storedPosition >= 0 && storedPosition < entryCount)
        return storedPosition;
    return 0;
}

} // namespace korvel
