/*
 * Builds the tray menu's fixed entries on first use and hands out const references to the same
 * static objects on every later call, so nothing is copied and callers cannot change an entry.
 */
#include "TrayMenu.h"

namespace korvel {

const QList<TrayMenuItem>& RightClickMenuItems()
{
    // The third value is needsSpeech. Entries that leave it out take the struct's default, false.
    static const QList<TrayMenuItem> items {
        {QStringLiteral("ShowConfigDialog"), QStringLiteral("&Configuration")},
        {QStringLiteral("ChangeSpeakModeMenuItem"), QStringLiteral("Change &SpeakMode"), true},
        {QStringLiteral("SpeakMessageSummaryMenuItem"), QStringLiteral("Speak Message Summary"), true},
        {QStringLiteral("StopSpeakingMenuItem"), QStringLiteral("S&top Speaking"), true},
        {QStringLiteral("N1"), QStringLiteral("-")},
        {QStringLiteral("HelpMenuItem"), QStringLiteral("&Help")},
        {QStringLiteral("AboutMenuItem"), QStringLiteral("&About")},
        {QStringLiteral("N2"), QStringLiteral("-")},
        {QStringLiteral("ExitMenuItem"), QStringLiteral("E&xit")},
    };
    return items;
}

const TrayMenuItem& ShowKorvelMenuItem()
{
    static const TrayMenuItem item {QStringLiteral("ShowKorvelMenuItem"), QStringLiteral("&Show Korvel")};
    return item;
}

} // namespace korvel
