#pragma once
// The items of the tray icon's popup menu, in their order: the name each
// item is known by in the program and its caption ("-" is a separator).

#include <QList>
#include <QString>

namespace korvel {

struct TrayMenuItem {
    QString name;
    QString caption;
    // Has nothing to do without a speech engine, so it is greyed then.
    bool needsSpeech = false;
    bool IsSeparator() const { return caption == QStringLiteral("-"); }
};

// The items the menu always holds, in order.
const QList<TrayMenuItem>& RightClickMenuItems();
// Offered above the others while the windows are hidden: a notification area
// that speaks StatusNotifierItem reports no double click, so the way back
// must be in the menu too.
const TrayMenuItem& ShowKorvelMenuItem();

} // namespace korvel
