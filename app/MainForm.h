#pragma once
// The main window: the account's user name, the check-interval box, Start
// and Stop Checking, the connection-status pane and the buttons that open
// the dialogs. It owns the check cycle and forwards its commands to it; it
// holds the controls whose states are live options of the program.

#include "app/CheckCycleView.h"
#include "settings/ForwardingSettingsOptions.h"

#include <QString>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace korvel {

class CheckCycle;
class DialUp;
class TAboutBox;
class TErrorResponseDialogBox;
class THelpViewer;
class TSettingsForm;
class TSplashScreenForm;
class TUserInformationForm;
class TUserListForm;

class TMainForm final : public QWidget, public CheckCycleView {
public:
    static constexpr int kWidth = 521;
    static constexpr int kHeightWithStatus = 330;
    static constexpr int kHeightWithoutStatus = 245;

    // appFolder is the executable's folder. KORVEL.INI and OLDMESSAGES.ID
    // live there when this user may write there, else in ~/.config/korvel.
    TMainForm(const QString& appFolder, DialUp& dialUp);
    ~TMainForm() override;

    // The windows the program body creates after the main window.
    void CreateDialogs();

    // Shows the window for the first time: the start-up screen, the idle
    // look, the speech warning, the account dialog when no account is set,
    // then the window itself. A request to end during any of them ends the
    // program without showing the window.
    void FormShow();
    // Shows the speech warning when there is no speech engine.
    void ShowSpeechWarning();
    // Checking is switched on: the checking look is showing.
    bool CheckingIsOn() const;

    CheckCycle& Cycle() { return *cycle_; }
    TSettingsForm* SettingsForm() const { return settingsForm_.get(); }
    TUserInformationForm* UserInformationForm() const { return userInformationForm_.get(); }
    TSplashScreenForm* SplashScreen() const { return splashScreen_.get(); }
    TAboutBox* AboutBox() const { return aboutBox_.get(); }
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
    void UpdateTrayIcon() override;
    void SummarizeNewMessages(int newMessageCount) override;
    void SummarizeAllMessages() override;
    bool MessagesWindowVisible() const override;
    void HideMessagesWindow() override;
    void StopSpeaking() override;

    // Controls, by the names the rest of the program knows them by.
    QLineEdit* UserNameBox = nullptr;
    QPushButton* ChangeMailInformationButton = nullptr;
    QPushButton* SettingsButton = nullptr;
    QPushButton* AboutButton = nullptr;
    QComboBox* CheckMailTimeComboBox = nullptr;
    QPushButton* StartCheckingButton = nullptr;
    QPushButton* StopCheckingButton = nullptr;
    QPushButton* VelmoraWebLinkButton = nullptr;
    QCheckBox* DisplayConnectionStatusCheckBox = nullptr;
    QPlainTextEdit* ConnectionMessageMemo = nullptr;
    QPushButton* HelpButton = nullptr;
    QPushButton* MinimizeButton = nullptr;
    QPushButton* MaximizeButton = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void FormCreate();
    void FormClose();
    void showHelpContents(const QString& folder);

    QString appFolder_;
    QString settingsFolder_;
    DialUp& dialUp_;
    ForwardingSettingsOptions options_;
    std::unique_ptr<TSettingsForm> settingsForm_;
    std::unique_ptr<TUserInformationForm> userInformationForm_;
    std::unique_ptr<TUserListForm> userListForm_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<TErrorResponseDialogBox> errorDialog_;
    std::unique_ptr<TSplashScreenForm> splashScreen_;
    std::unique_ptr<THelpViewer> helpViewer_;
    std::unique_ptr<CheckCycle> cycle_;
    bool doNotShowWarningAgain_ = false;
    bool closed_ = false;
};

} // namespace korvel
