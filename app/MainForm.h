#pragma once
// The main window: the account's user name, the check-interval box, Start
// and Stop Checking, the connection-status pane and the buttons that open
// the dialogs. It owns the round of mailboxes and forwards its commands to
// the round's scheduler; its share of KORVEL.INI is loaded and saved by
// ProgramSettings. Its
// skin (no frame, pictures, fonts, colours) is put on in MainFormLook.

#include "app/CheckCycleView.h"
#include "mail/MailTeller.h"
#include "chrome/Sonvale_RectPushBtn.h"
#include "notify/MessageSummaries.h"
#include "notify/TrayShell.h"
#include "settings/ForwardingSettingsOptions.h"
#include "settings/ProgramSettings.h"
#include "speech/sayloom.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;

namespace korvel {

class AccountEditing;
class AccountRound;
class CheckScheduler;
class AccountPassword;
class DBusNotificationServer;
class DesktopSession;
class DialUp;
class IniFile;
class Outcome;
class SpeechLife;
class NewMailNotifier;
class SecretStore;
class OAuthSignIn;
class TBaloonForm;
class TellingDeletions;
class QtTrayShell;
class TrayIcon;
class TErrorResponseDialogBox;
class TSkinPicture;
class TRegion;
class TAboutBox;
class THelpViewer;
class TSettingsForm;
class TSplashScreenForm;
class TUserInformationForm;
class TWarningForm;
class TUserListForm;

class TMainForm final : public QWidget,
                        public CheckCycleView,
                        public MailTeller,
                        private SummaryOutlet,
                        private TrayOwner {
public:
    static constexpr int kWidth = 521;
    static constexpr int kHeightWithStatus = 330;
    static constexpr int kHeightWithoutStatus = 245;

    // appFolder is the executable's folder. KORVEL.INI and OLDMESSAGES.ID
    // live there in a copy of the user's own, else in ~/.config/korvel
    // (ChooseSettingsFolder).
    TMainForm(const QString& appFolder, DialUp& dialUp);
    ~TMainForm() override;

    // The windows the program body creates after the main window. The
    // settings and account dialogs, the account list, the Messages window
    // and the about box are made the first time they are needed: their
    // getters make them, and always hand one out.
    void CreateDialogs();

    // Shows the window for the first time: the start-up screen, the idle
    // look, the speech warning, the account dialog when no account is set,
    // then the window itself. A request to end during any of them ends the
    // program without showing the window.
    void FormShow();
    // Checking is switched on: the checking look is showing.
    bool CheckingIsOn() const;

    CheckScheduler& Scheduler() { return scheduler(); }
    AccountRound& Round() { return *round_; }
    TSettingsForm& SettingsForm();
    TUserInformationForm& UserInformationForm();
    TUserListForm& UserListForm();
    TBaloonForm& BaloonForm();
    TSplashScreenForm* SplashScreen() const { return splashScreen_.get(); }
    TAboutBox& AboutBox();
    // Made the first time help is asked for.
    THelpViewer* HelpViewer() const { return helpViewer_.get(); }
    const QString& AppFolder() const { return appFolder_; }
    // Where KORVEL.INI and OLDMESSAGES.ID live.
    const QString& SettingsFolder() const { return settingsFolder_; }
    QString IniPath() const;

    // Commands.
    void StartCheckingButtonClick();
    void StopCheckingButtonClick();
    void SettingsButtonClick();
    void ChangeMailInformationButtonClick();
    void CheckMailTimeComboBoxChange(int row);
    void DisplayConnectionStatusCheckBoxClick();
    void VelmoraWebLinkButtonClick();
    void AboutButtonClick();
    void AboutMenuItemClick();
    // The help file's contents: from the program's folder (the help button,
    // F1 and the account dialog's "?"), or from the working folder (the
    // tray menu's "&Help").
    void HelpButtonClick();
    void HelpMenuItemClick();
    void MinimizeButtonClick();
    void MaximizeButtonClick();

    void InitializeSettings();
    void LoadSettingsFromIniForMainForm();
    void SaveApplicationSettings();
    // Writes what closing writes (the seen keys, the settings) and goes on
    // running: for the session manager before the desktop session ends,
    // and before the system sleeps.
    void SaveState();
    // Follows the desktop session (sleep, wake, the network) from now on.
    void FollowDesktopSession();

    // CheckCycleView
    void ShowStatus(const QString& text) override;
    void ClearStatus() override;
    bool AskErrorResponse(const QString& text) override;
    void SetMainFormsControlsStatus(bool idle) override;
    int CheckIntervalRow() const override;
    QString CheckIntervalCaption() const override;
    void DockToTray() override;
    void ShowTrayIcon() override;
    void RemoveTrayIcon() override;
    void ShowNotCheckingIcon() override;
    void MailboxChecked(int) override { }
    void HideMessagesWindow() override;
    void StopSpeaking() override;

    // MailTeller: the outcome of a round.
    void UpdateTrayIcon() override;
    void SummarizeNewMessages(int newMessageCount) override;
    void SummarizeAllMessages() override;
    bool MessagesWindowVisible() const override;
    void NewMessagesMarked() override;

    // Speech and the summaries.
    void CheckTTSEngine();
    void SayWelcomeMessage();
    // WM_SPEECHDONE from the speech library, through the message port.
    void SpeechDoneMessage();
    void ChangeSpeakModeMenuItemClick();
    void SpeakMessageSummaryMenuItemClick();
    void StopSpeakingMenuItemClick();
    // The speech warning, when no engine could be started; at most once per run.
    void ShowSpeechWarning();
    TWarningForm* WarningForm() const { return warningForm_.get(); }
    // The Messages window, titled and sized by summaryText.
    void ShowMessagesWindow(const QString& summaryText) override;

    TSpeechSettings SpeechSettings {0, 0, 0};
    QString SoundFile; // the new-mail sound

    // The tray icon and its popup menu.
    TrayIcon& Tray() { return *trayIcon_; }
    QtTrayShell& Shell() { return *trayShell_; }
    QMenu* RightClickMenu() const;
    void ShowConfigDialogClick();
    void ExitMenuItemClick();

    // Controls, by the names the rest of the program knows them by.
    QLineEdit* UserNameBox = nullptr;
    TSonvale_RectPushBtn* ChangeMailInformationButton = nullptr;
    TSonvale_RectPushBtn* SettingsButton = nullptr;
    TSonvale_RectPushBtn* AboutButton = nullptr;
    QComboBox* CheckMailTimeComboBox = nullptr;
    TSonvale_RectPushBtn* StartCheckingButton = nullptr;
    TSonvale_RectPushBtn* StopCheckingButton = nullptr;
    TSonvale_RectPushBtn* VelmoraWebLinkButton = nullptr;
    QCheckBox* DisplayConnectionStatusCheckBox = nullptr;
    QPlainTextEdit* ConnectionMessageMemo = nullptr;
    TSonvale_RectPushBtn* HelpButton = nullptr;
    TSonvale_RectPushBtn* MinimizeButton = nullptr;
    TSonvale_RectPushBtn* MaximizeButton = nullptr;
    TSkinPicture* BackgroundImage = nullptr;
    TSkinPicture* BackgroundImageWithMemo = nullptr;
    // Drags the frameless window by its surface; not kept on top.
    TRegion* Region1 = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // TrayOwner
    bool SpeakingNow() const override;
    void SpeakSummary() override;
    void HideWindows() override;
    void RestoreWindows() override;

    CheckScheduler& scheduler() const;
    // What the windows hold that a save of the settings stores.
    ProgramSettings::WindowState heldSettings() const;
    void buildControls();
    // Account 1's user, or "<n> accounts".
    void showUserName();
    // The Messages window's Account column, only while there are several accounts.
    void showAccountColumn();
    TErrorResponseDialogBox& errorDialog();
    void buildTray();
    // Gives the tray each account's new mail still waiting; returns the total.
    int tellTrayTheNewMailLeft();
    // Runs the event loop while the speech warning is on the screen.
    void WaitForSpeechWarning();
    void FormCreate();
    void FormClose();
    // Centred at the first start, then where the user left it.
    void placeAtStart();


    // SummaryOutlet
    void PlaySoundFile(const QString& path) override;
    void Beep() override;
    void SpeakText(const QString& text) override;
    void showHelpContents(const QString& folder);

    QString appFolder_;
    QString settingsFolder_;
    DialUp& dialUp_;
    // The accounts' passwords and refresh tokens: in the desktop's keyring, or in KORVEL.INI.
    std::unique_ptr<SecretStore> secretStore_;
    // KORVEL.INI: the saved options, loaded at start and saved at the end.
    std::unique_ptr<ProgramSettings> settings_;
    // The saved options once the program's windows are made.
    ForwardingSettingsOptions options_;
    std::unique_ptr<TSettingsForm> settingsForm_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<TErrorResponseDialogBox> errorDialog_;
    std::unique_ptr<TWarningForm> warningForm_;
    // The Messages window's deletions, which refresh the tray.
    std::unique_ptr<TellingDeletions> windowDeletions_;
    std::unique_ptr<TBaloonForm> baloonForm_;
    std::unique_ptr<TSplashScreenForm> splashScreen_;
    std::unique_ptr<THelpViewer> helpViewer_;
    // Every account's mailbox, checked in one round.
    std::unique_ptr<AccountRound> round_;
    // Sayloom, started by CheckTTSEngine.
    std::unique_ptr<SpeechLife> speech_;
    // The account dialog and the list of accounts.
    std::unique_ptr<AccountEditing> accountEditing_;
    std::unique_ptr<DesktopSession> desktopSession_;
    std::unique_ptr<MessageSummaries> summaries_;
    std::unique_ptr<DBusNotificationServer> notificationServer_;
    std::unique_ptr<NewMailNotifier> notifier_;
    std::unique_ptr<QtTrayShell> trayShell_;
    std::unique_ptr<TrayIcon> trayIcon_;
    bool closed_ = false;
    // The window has had its place on the screen.
    bool placed_ = false;
    // "No system tray" has been said in this run.
    bool noTrayReported_ = false;

public:
    // Whether speech runs, and whether text handed to it is still spoken.
    bool& SpeechAvailable;
    bool& Speaking;
    // The summaries' two permissions live with the combined view of the
    // mail, where the round's telling sets them.
    bool& ShowSummaryWindow;
    bool& MaySpeakSummary;
};

} // namespace korvel
