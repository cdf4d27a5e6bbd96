#pragma once
// The two sides the tray icon talks to: the desktop's notification area
// (the shell) and the main window that owns the icon. The program gives
// QSystemTrayIcon and the main window; tests give plain recorders.

#include <QString>

namespace korvel {

// The program's three tray pictures, by the names their files carry.
enum class TrayPicture {
    TRAYICON, // checking, and the mailbox held mail at the last check
    TRAYICONNOMSG, // checking, and the mailbox was empty (or no check has ended yet)
    KORVELDIS, // checking was stopped by an error
};

QString TrayPictureName(TrayPicture picture);

// What the shell reports of a mouse action on the icon.
enum class TrayMouse { LeftButtonDown, LeftButtonDoubleClick, RightButtonDown, Other };

class TrayShell {
public:
    virtual ~TrayShell() = default;

    // False when the shell refuses (no notification area, no picture).
    virtual bool AddIcon(TrayPicture picture, const QString& tip) = 0;
    virtual bool ModifyIcon(TrayPicture picture, const QString& tip) = 0;
    virtual bool DeleteIcon() = 0;
    // The popup menu at the mouse cursor, whether or not a window is shown.
    virtual void PopUpMenuAtCursor() = 0;
    // The menu's "&Show Korvel" item, offered while the windows are hidden.
    virtual void ShowRestoreItem(bool shown) = 0;
    // The desktop's double-click time in milliseconds.
    virtual int DoubleClickTime() const = 0;
};

class TrayOwner {
public:
    virtual ~TrayOwner() = default;

    // Speech is available and under way.
    virtual bool SpeakingNow() const = 0;
    virtual void StopSpeaking() = 0;
    // The request for the mailbox summary; runs from the event loop, after
    // the click handling has returned.
    virtual void SpeakSummary() = 0;
    virtual void HideWindows() = 0;
    // Shows the main window, restored from minimized and in front.
    virtual void RestoreWindows() = 0;
};

} // namespace korvel
