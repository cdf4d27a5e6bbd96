#include "TrayIcon.h"

namespace korvel {

QString TrayPictureName(TrayPicture picture)
{
    switch (picture) {
    case TrayPicture::TRAYICON:
        return QStringLiteral("TRAYICON");
    case TrayPicture::TRAYICONNOMSG:
        return QStringLiteral("TRAYICONNOMSG");
    case TrayPicture::KORVELDIS:
        return QStringLiteral("KORVELDIS");
    }
    return {};
}

TrayIcon::TrayIcon(TrayShell& shell, TrayOwner& owner, QObject* parent)
    : QObject(parent)
    , shell_(shell)
    , owner_(owner)
{
    connect(&singleClickTimer_, &QTimer::timeout, this, [this] { SingleClickTimerTimer(); });
}

TrayPicture TrayIcon::PictureFor(int newMessageCount)
{
    return newMessageCount > 0 ? TrayPicture::TRAYICON : TrayPicture::TRAYICONNOMSG;
}

QString TrayIcon::TipFor(int newMessageCount)
{
    if (newMessageCount <= 0)
        return QStringLiteral("You have no new messages in your mail box.");
    if (newMessageCount == 1)
        return QStringLiteral("You have 1 new message");
    return QStringLiteral("You have %1 new messages").arg(newMessageCount);
}

QString TrayIcon::TipFor(int newMessageCount, const AccountNews& news)
{
    QString tip = TipFor(newMessageCount);
    if (newMessageCount <= 0)
        return tip;
    QString separator = QStringLiteral(": ");
    for (const auto& [label, count] : news) {
        if (count <= 0)
            continue;
        const QString part = separator + QStringLiteral("%1: %2 new").arg(label).arg(count);
        // A name that would be cut short is left out whole.
        if (tip.size() + part.size() > kMaxTipChars)
            break;
        tip += part;
        separator = QStringLiteral(", ");
    }
    return tip;
}

QString TrayIcon::NotCheckingTip() { return QStringLiteral("Korvel is not checking mail"); }

void TrayIcon::ShowTrayIcon(int newMessageCount)
{
    add(PictureFor(newMessageCount), TipFor(newMessageCount, accountNews_));
}

void TrayIcon::UpdateTrayIcon(int newMessageCount)
{
    if (!trayIconShown_)
        return;
    trayIconShown_
        = shell_.ModifyIcon(PictureFor(newMessageCount), TipFor(newMessageCount, accountNews_).left(kMaxTipChars));
    keepAWayBack();
}

void TrayIcon::RemoveTrayIcon()
{
    deleteIcon();
    keepAWayBack();
}

void TrayIcon::ShowNotCheckingIcon() { add(TrayPicture::KORVELDIS, NotCheckingTip()); }

void TrayIcon::deleteIcon()
{
    if (!trayIconShown_)
        return;
    shell_.DeleteIcon();
    trayIconShown_ = false; // whatever the shell answered
}

void TrayIcon::add(TrayPicture picture, const QString& tip)
{
    // Remove, then add: a new picture replaces the old one. The windows stay
    // docked across the two steps unless the add is refused.
    deleteIcon();
    trayIconShown_ = shell_.AddIcon(picture, tip.left(kMaxTipChars));
    keepAWayBack();
}

void TrayIcon::keepAWayBack()
{
    // Hidden windows with no icon left would strand the user.
    if (windowsDocked_ && !trayIconShown_)
        RestoreWindows();
}

void TrayIcon::DockToTray()
{
    if (!trayIconShown_)
        return;
    windowsDocked_ = true;
    owner_.HideWindows();
    shell_.ShowRestoreItem(true);
}

void TrayIcon::RestoreWindows()
{
    windowsDocked_ = false;
    shell_.ShowRestoreItem(false);
    owner_.RestoreWindows();
}

void TrayIcon::TrayNotify(TrayMouse action)
{
    switch (action) {
    case TrayMouse::LeftButtonDown:
        // The second press of a double click comes as a double click, not as
        // another press, so the delay separates the two.
        singleClickTimer_.setInterval(shell_.DoubleClickTime());
        singleClickTimer_.start();
        return;
    case TrayMouse::LeftButtonDoubleClick:
        singleClickTimer_.stop(); // the pending single click is dropped
        RestoreWindows();
        return;
    case TrayMouse::RightButtonDown:
        shell_.PopUpMenuAtCursor();
        return;
    case TrayMouse::Other:
        return;
    }
}

void TrayIcon::SingleClickTimerTimer()
{
    singleClickTimer_.stop(); // once per click
    if (owner_.SpeakingNow()) {
        owner_.StopSpeaking();
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            emit SummaryRequested();
            owner_.SpeakSummary();
        },
        Qt::QueuedConnection);
}

} // namespace korvel
