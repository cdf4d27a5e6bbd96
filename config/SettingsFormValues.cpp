/*
 * Carries the settings dialog's options between KORVEL.INI and a SettingsFormValues struct, one
 * key per field, all in the section kSettingsSection. Reading and writing share the key constants
 * below, so a value saved by one is found again by the other. The stored dial-up choice is a bare
 * position in a list, so DialUpSelection fits it to the entries that exist now before the dialog
 * selects one.
 */
#include "config/SettingsFormValues.h"

namespace korvel {

namespace {

// Each key is the text stored in users' files: changing one orphans the value already saved under
// it.
const QString kReadMessageSummaryAloudKey = QStringLiteral("ReadMessageSummaryALoud");
const QString kPlayASoundKey = QStringLiteral("PlayASound");
const QString kDisplayMessageSummaryKey = QStringLiteral("DisplayMessageSummary");
const QString kConnectOverALANKey = QStringLiteral("ConnectOverALAN");
const QString kDisableCheckingWhenDisconnectedKey = QStringLiteral("DisableCheckingWhenDisconnected");
const QString kAutoDisconnectAfterCheckingKey = QStringLiteral("AutoDisconnectAfterChecking");
// The misspelling is the key's real name in every existing KORVEL.INI.
const QString kDockToTheTaskBarKey = QStringLiteral("DockToTheTaskBarAfterStartsCkeckingMail");
const QString kDialUpConnectionToUseKey = QStringLiteral("DialUpConnectionToUse");

} // namespace

SettingsFormValues ReadSettingsFormValues(const IniFile& file)
{
    // A default-constructed struct supplies the fallbacks, so a default is changed in the struct
    // and not here.
    const SettingsFormValues defaults;
    auto readBool = [&](const QString& key, bool fallback) {
        return file.ReadBool(kSettingsSection, key, fallback);
    };

    SettingsFormValues values;
    values.readMessageSummaryAloud = readBool(kReadMessageSummaryAloudKey, defaults.readMessageSummaryAloud);
    values.playASound = readBool(kPlayASoundKey, defaults.playASound);
    values.displayMessageSummary = readBool(kDisplayMessageSummaryKey, defaults.displayMessageSummary);
    values.connectOverALAN = readBool(kConnectOverALANKey, defaults.connectOverALAN);
    values.disableCheckingWhenDisconnected =
        readBool(kDisableCheckingWhenDisconnectedKey, defaults.disableCheckingWhenDisconnected);
    values.autoDisconnectAfterChecking = readBool(kAutoDisconnectAfterCheckingKey, defaults.autoDisconnectAfterChecking);
    values.dockToTheTaskBar = readBool(kDockToTheTaskBarKey, defaults.dockToTheTaskBar);
    values.dialUpConnectionToUse =
        file.ReadInteger(kSettingsSection, kDialUpConnectionToUseKey, defaults.dialUpConnectionToUse);
    return values;
}

bool WriteSettingsFormValues(IniFile& file, const SettingsFormValues& values)
{
    // The writes run as one chain whose single result covers the whole save; a field added to the
    // struct needs a line here and one in the reader.
    return SettingsWriteSequence(file)
        .Bool(kReadMessageSummaryAloudKey, values.readMessageSummaryAloud)
        .Bool(kPlayASoundKey, values.playASound)
        .Bool(kDisplayMessageSummaryKey, values.displayMessageSummary)
        .Bool(kDisableCheckingWhenDisconnectedKey, values.disableCheckingWhenDisconnected)
        .Bool(kAutoDisconnectAfterCheckingKey, values.autoDisconnectAfterChecking)
        .Bool(kConnectOverALANKey, values.connectOverALAN)
        .Bool(kDockToTheTaskBarKey, values.dockToTheTaskBar)
        .Integer(kDialUpConnectionToUseKey, values.dialUpConnectionToUse)
        .Succeeded();
}

// Returns a combo box index, where -1 means no selection. With 3 entries a stored 2 stays 2, while
// a stored 3 or -1 gives 0, the first entry; with no entries the result is -1.
int DialUpSelection(int storedPosition, int entryCount)
{
    if (entryCount <= 0)
        return -1;
    if (storedPosition >= 0 && storedPosition < entryCount)
        return storedPosition;
    return 0;
}

} // namespace korvel
