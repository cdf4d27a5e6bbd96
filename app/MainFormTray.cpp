// The main window's tray icon and its menu: what they show of the combined
// view of the mail, and the windows they hide and bring back.

#include "app/MainForm.h"

#include "app/AccountRound.h"
#include "mail/MailView.h"
#include "mail/NewMailLeft.h"
#include "notify/QtTrayShell.h"
#include "notify/TrayIcon.h"

#include <algorithm>

namespace korvel {

void TMainForm::buildTray()
{
    // The pictures ship beside the executable.
    trayShell_ = std::make_unique<QtTrayShell>(appFolder_, [this](TrayMouse action) { trayIcon_->TrayNotify(action); });
    TrayOwner& owner = *this;
    trayIcon_ = std::make_unique<TrayIcon>(*trayShell_, owner);
    trayShell_->BuildRightClickMenu({
        {QStringLiteral("ShowKorvelMenuItem"), [this] { trayIcon_->RestoreWindows(); }},
        {QStringLiteral("ShowConfigDialog"), [this] { ShowConfigDialogClick(); }},
        {QStringLiteral("ChangeSpeakModeMenuItem"), [this] { ChangeSpeakModeMenuItemClick(); }},
        {QStringLiteral("SpeakMessageSummaryMenuItem"), [this] { SpeakMessageSummaryMenuItemClick(); }},
        {QStringLiteral("StopSpeakingMenuItem"), [this] { StopSpeakingMenuItemClick(); }},
        {QStringLiteral("HelpMenuItem"), [this] { HelpMenuItemClick(); }},
        {QStringLiteral("AboutMenuItem"), [this] { AboutMenuItemClick(); }},
        {QStringLiteral("ExitMenuItem"), [this] { ExitMenuItemClick(); }},
    });
}

QMenu* TMainForm::RightClickMenu() const { return trayShell_->RightClickMenu(); }

int TMainForm::tellTrayTheNewMailLeft()
{
    // The round's news, less the new messages deleted in the Messages window
    // since: each account's share and the total.
    const NewMailLeft left = NewMailStillWaiting(round_->View(), *round_);
    TrayIcon::AccountNews news = round_->News();
    const QStringList deletedFrom = round_->AccountsOf(left.deleted);
    for (auto& [label, count] : news)
        count = std::max(count - int(deletedFrom.count(label)), 0);
    trayIcon_->SetAccountNews(news);
    return left.count;
}

void TMainForm::ShowTrayIcon()
{
    trayIcon_->ShowTrayIcon(tellTrayTheNewMailLeft());
    // Docking then keeps the window; the user learns why once per run.
    if (!trayIcon_->TrayIconShown() && !noTrayReported_) {
        noTrayReported_ = true;
        ShowStatus(QString::fromLatin1(TrayIcon::kNoTrayText));
    }
}

void TMainForm::UpdateTrayIcon() { trayIcon_->UpdateTrayIcon(tellTrayTheNewMailLeft()); }

void TMainForm::RemoveTrayIcon() { trayIcon_->RemoveTrayIcon(); }

void TMainForm::ShowNotCheckingIcon() { trayIcon_->ShowNotCheckingIcon(); }

void TMainForm::DockToTray() { trayIcon_->DockToTray(); }

bool TMainForm::SpeakingNow() const { return SpeechAvailable && Speaking; }

// A single click's summary request; the same as the menu's "Speak Message Summary".
void TMainForm::SpeakSummary() { SpeakMessageSummaryMenuItemClick(); }

void TMainForm::HideWindows() { hide(); }

void TMainForm::RestoreWindows()
{
    // Closing removes the icon; the window it would bring back is going.
    if (closed_)
        return;
    show();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
    activateWindow();
}

void TMainForm::ShowConfigDialogClick() { SettingsButtonClick(); }

void TMainForm::ExitMenuItemClick() { MaximizeButtonClick(); }

} // namespace korvel
