#pragma once
// Korvel's icon in the notification area while checking runs. Its picture
// and its tip tell the same: whether new mail waits, and its tip how much;
// a third picture says checking was stopped by an error. A single click silences speech or asks for the summary, a
// double click brings the windows back, a right click opens the menu.
//
//   Absent --ShowTrayIcon--> Checking --UpdateTrayIcon--> Checking
//   any --ShowNotCheckingIcon--> NotChecking;  any --RemoveTrayIcon--> Absent
//   a refused add or modify --> Absent (no retry, no message)
//
// The windows are hidden only while an icon is shown, and come back by
// themselves when the icon goes: the user always has a way back.

#include "notify/TrayShell.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QTimer>

namespace korvel {

class TrayIcon final : public QObject {
    Q_OBJECT
public:
    // The notification area holds a tip of at most this many characters.
    static constexpr int kMaxTipChars = 63;

    TrayIcon(TrayShell& shell, TrayOwner& owner, QObject* parent = nullptr);

    // The tip from the last completed check: the new messages of the mailbox.
    static QString TipFor(int newMessageCount);
    // With several accounts: the total, then each account with new mail
    // ("home: 2 new, work: 1 new"), as many whole as fit the tip.
    using AccountNews = QList<QPair<QString, int>>;
    static QString TipFor(int newMessageCount, const AccountNews& news);
    // What the next tips name per account; empty with one account.
    void SetAccountNews(const AccountNews& news) { accountNews_ = news; }

    bool TrayIconShown() const { return trayIconShown_; }
    // Said once in the status pane when the desktop has no notification area
    // (a Wayland session without a tray host, for one).
    static constexpr const char* kNoTrayText = "No system tray: Korvel stays in its window";

    // newMessageCount: the new mail that still waits.
    void ShowTrayIcon(int newMessageCount);
    void UpdateTrayIcon(int newMessageCount);
    void RemoveTrayIcon();
    void ShowNotCheckingIcon();

    // Hides the windows, but only while an icon is there to bring them back.
    void DockToTray();
    bool WindowsDocked() const { return windowsDocked_; }
    // What a double click and the menu's "&Show Korvel" do.
    void RestoreWindows();

    // The shell's report of a mouse action on the icon.
    void TrayNotify(TrayMouse action);
    // The single-click delay has passed with no double click.
    void SingleClickTimerTimer();
    QTimer& SingleClickTimer() { return singleClickTimer_; }

signals:
    // The summary request of a single click is running.
    void SummaryRequested();

private:
    // Mail waiting exactly when the tip counts new messages: a picture that
    // says mail waits beside "no new messages" would contradict it.
    static TrayPicture PictureFor(int newMessageCount);
    static QString NotCheckingTip();
    void add(TrayPicture picture, const QString& tip);
    void deleteIcon();
    void keepAWayBack();

    TrayShell& shell_;
    TrayOwner& owner_;
    QTimer singleClickTimer_;
    bool trayIconShown_ = false;
    bool windowsDocked_ = false;
    AccountNews accountNews_;
};

} // namespace korvel
