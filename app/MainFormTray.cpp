// The main window's tray icon and its menu: what they show of the combined
// view of the mail, and the windows they hide and bring back.

#include "app/MainForm.h"

#include "app/AccountRound.h"
#include "mail/MailView.h"
#include "notify/QtTrayShell.h"
#include "notify/TrayIcon.h"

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

void TMainForm::ShowTrayIcon()
{
    trayIcon_->SetAccountNews(round_->News());
    trayIcon_->ShowTrayIcon(int(round_->View().AllMessages.size()), round_->View().NewMessageCount);
    // Docking then keeps the window; the user learns why once per run.
    if (!trayIcon_->TrayIconShown() && !noTrayReported_) {
        noTrayReported_ = true;
        ShowStatus(QString::fromLatin1(TrayIcon::kNoTrayText));
    }
}

void TMainForm::UpdateTrayIcon()
{
    trayIcon_->SetAccountNews(round_->News());
    trayIcon_->UpdateTrayIcon(int(round_->View().AllMessages.size()), round_->View().NewMessageCount);
}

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
