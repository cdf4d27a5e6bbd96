#include "MainForm.h"

#include "app/AccountEditing.h"
#include "app/AccountRound.h"
#include "app/CheckScheduler.h"
#include "app/DesktopSession.h"
#include "app/LogBanner.h"
#include "app/MainFormLook.h"
#include "app/SpeechLife.h"
#include "app/TellingDeletions.h"
#include "base/CheckIntervals.h"
#include "base/MessageBox.h"
#include "base/Util.h"
#include "base/VersionInfo.h"
#include "chrome/Region.h"
#include "chrome/SkinPicture.h"
#include "config/AboutBox.h"
#include "config/ErrorResponseDialog.h"
#include "config/HelpViewer.h"
#include "config/MakerHomePage.h"
#include "config/SettingsForm.h"
#include "config/SplashScreenForm.h"
#include "config/UserInformationForm.h"
#include "config/UserListForm.h"
#include "config/WindowPlacement.h"
#include "dialup/DialUp.h"
#include "keyring/AccountPassword.h"
#include "keyring/KeychainSecretStore.h"
#include "mail/SeenIdsFile.h"
#include "oauth/BrowserLauncher.h"
#include "notify/BaloonForm.h"
#include "notify/DBusNotificationServer.h"
#include "notify/NewMailNotifier.h"
#include "notify/QtTrayShell.h"
#include "notify/SoundPlayer.h"
#include "notify/SpeakableText.h"
#include "notify/TrayIcon.h"
#include "notify/WarningForm.h"
#include "oauth/OAuthSignIn.h"
#include "settings/Account.h"
#include "settings/AccountSettings.h"
#include "settings/IniFile.h"
#include "settings/ProgramSettings.h"
#include "settings/UserFolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

namespace korvel {

namespace {

// How often a box that waits looks whether the dialogs have closed.
constexpr int kDialogPollMs = 100;

// Runs the event loop until no modal dialog is open, so that a box of a
// round never opens over a dialog the user is working in (and never takes
// its focus or what is being typed).
void WaitUntilNoDialogIsOpen()
{
    if (!QApplication::activeModalWidget())
        return;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (!QApplication::activeModalWidget())
            loop.quit();
    });
    poll.start(kDialogPollMs);
    loop.exec();
}

} // namespace

TMainForm::TMainForm(const QString& appFolder, DialUp& dialUp)
    : appFolder_(appFolder)
    , settingsFolder_(ChooseSettingsFolder(appFolder))
    , dialUp_(dialUp)
    , secretStore_(std::make_unique<KeychainSecretStore>())
    , settings_(std::make_unique<ProgramSettings>(
          IniPath(), [this] { return ListDialUpEntries(dialUp_); }, [this] { return notifier_->ServerAnswers(); },
          [this] { round_->SaveSeenIds(); }))
    , round_(std::make_unique<AccountRound>(*this, *this, options_, dialUp_, *secretStore_, IniPath(), settingsFolder_,
                                            this))
    , speech_(std::make_unique<SpeechLife>())
    , accountEditing_(std::make_unique<AccountEditing>(
          *round_, *this,
          AccountEditing::Hooks {[this] { return CheckingIsOn(); }, [this] { HelpButtonClick(); },
                                 [this] { showUserName(); }}))
    , SpeechAvailable(speech_->Available)
    , Speaking(speech_->Speaking)
    , ShowSummaryWindow(round_->View().ShowSummaryWindow)
    , MaySpeakSummary(round_->View().MaySpeakSummary)
{
    // The provider's page opens in $BROWSER, else the desktop's way.
    round_->OpenBrowser = [](const QUrl& url) { return OpenInBrowser(url, &QDesktopServices::openUrl); };
    round_->OnAccountsChanged = [this] {
        showUserName();
        showAccountColumn();
    };
    buildControls();
    buildTray();
    FormCreate();
}

CheckScheduler& TMainForm::scheduler() const { return round_->Scheduler(); }

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate()
{
    // The single-instance mark is taken by the program body before any
    // window exists, so a second copy never gets this far.
    StartApplicationLog(QDateTime::currentDateTime());
    StopCheckingButton->setGeometry(StartCheckingButton->geometry());
    StopCheckingButton->hide();
    StopCheckingButton->setEnabled(false);
    summaries_ = std::make_unique<MessageSummaries>(round_->View(), *round_, options_,
                                                    SpeechFlags {SpeechAvailable, Speaking}, SoundFile,
                                                    static_cast<SummaryOutlet&>(*this));
    notificationServer_ = std::make_unique<DBusNotificationServer>();
    notifier_ = std::make_unique<NewMailNotifier>(
        *notificationServer_, options_,
        NewMailNotifier::Actions {[this] { summaries_->ShowAllMessages(); }, [this] { StopSpeaking(); }});
    const MessageAccounts accounts = [this](const TMailList& messages) {
        return round_->Several() ? round_->AccountsOf(messages) : QStringList {};
    };
    summaries_->SetMessageAccounts(accounts);
    notifier_->SetMessageAccounts(accounts);
    CheckTTSEngine();
    InitializeSettings();
    LoadSettingsFromIniForMainForm();
    if (SpeechAvailable) {
        SetDefaultTTSEngineSettings(&SpeechSettings);
        SayWelcomeMessage();
    }
    round_->LoadSeenIds();
    showUserName();
    showAccountColumn();
}

void TMainForm::CreateDialogs()
{
    // The windows shown at every start; the others are made the first time
    // they are needed: each holds its controls and brings in code of its
    // own, a few hundred kilobytes that most runs never use.
    // The options as KORVEL.INI holds them, changed only by the settings dialog's OK.
    options_.SetTarget(&settings_->Options());
    splashScreen_ = std::make_unique<TSplashScreenForm>(IniFile(IniPath()), this);
    warningForm_ = std::make_unique<TWarningForm>(IniFile(IniPath()), this);
}

TSettingsForm& TMainForm::SettingsForm()
{
    if (settingsForm_)
        return *settingsForm_;
    settingsForm_ = std::make_unique<TSettingsForm>(
        IniPath(), dialUp_, [this] { return CheckingIsOn(); }, this, [this] { return notifier_->ServerAnswers(); });
    // OK has saved the dialog's keys: the program reads them from now on.
    connect(settingsForm_.get(), &QDialog::accepted, this, [this] { settings_->OptionsSaved(); });
    if (!SpeechAvailable)
        settingsForm_->ShowSpeechUnavailable(QString::fromLatin1(TWarningForm::kSpeechUnavailableTip));
    return *settingsForm_;
}

TUserInformationForm& TMainForm::UserInformationForm() { return accountEditing_->Dialog(0); }

TUserListForm& TMainForm::UserListForm() { return accountEditing_->List(); }

TBaloonForm& TMainForm::BaloonForm()
{
    if (baloonForm_)
        return *baloonForm_;
    // A window of its own, not tied to the main window: it stays up while
    // the main window is minimized to the tray.
    windowDeletions_ = std::make_unique<TellingDeletions>(*round_, [this] { UpdateTrayIcon(); });
    baloonForm_ = std::make_unique<TBaloonForm>(round_->View(), *windowDeletions_);
    showAccountColumn();
    return *baloonForm_;
}

TAboutBox& TMainForm::AboutBox()
{
    if (!aboutBox_)
        aboutBox_ = std::make_unique<TAboutBox>(ReadFileVersion(), this);
    return *aboutBox_;
}

TErrorResponseDialogBox& TMainForm::errorDialog()
{
    if (!errorDialog_)
        errorDialog_ = std::make_unique<TErrorResponseDialogBox>(this);
    return *errorDialog_;
}

bool TMainForm::CheckingIsOn() const
{
    // isHidden, not isVisible: the look counts even while the window itself
    // is hidden in the tray.
    return StartCheckingButton->isHidden();
}

void TMainForm::FormShow()
{
    // A request to end while a modal window is open closes this window and
    // leaves the event loops; nothing after it is shown then.
    if (splashScreen_) {
        splashScreen_->exec();
        splashScreen_.reset();
    }
    if (closed_)
        return;
    SetMainFormsControlsStatus(true);
    ShowSpeechWarning();
    if (round_->AccountAt(0).isEmpty()) {
        // The modal account dialog would leave the warning unanswerable:
        // the one after the other.
        WaitForSpeechWarning();
        if (closed_)
            return;
        // The main window is not shown yet, so centring on it would put the
        // dialog in the screen's corner: centre it on the screen.
        CenterOnScreen(&UserInformationForm());
        UserInformationForm().exec();
    }
    if (closed_)
        return;
    placeAtStart();
    show();
}

namespace {

// Ends a wait when the watched window hides or the main window closes.
class EndWaitOn : public QObject {
public:
    EndWaitOn(QEventLoop& loop, QEvent::Type type)
        : loop_(loop)
        , type_(type)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type_)
            loop_.quit();
        return false;
    }

private:
    QEventLoop& loop_;
    QEvent::Type type_;
};

} // namespace

void TMainForm::WaitForSpeechWarning()
{
    if (!warningForm_ || !warningForm_->isVisible())
        return;
    QEventLoop loop;
    EndWaitOn onHide(loop, QEvent::Hide);
    EndWaitOn onClose(loop, QEvent::Close);
    warningForm_->installEventFilter(&onHide);
    installEventFilter(&onClose);
    loop.exec();
    removeEventFilter(&onClose);
    warningForm_->removeEventFilter(&onHide);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    event->accept();
    QCoreApplication::quit();
}

void TMainForm::FormClose()
{
    RemoveTrayIcon();
    // The keys, the settings and the closing banner are written whatever
    // state a check is in; a check still running is dropped quietly.
    scheduler().Shutdown();
    HideMessagesWindow();
    desktopSession_.reset();
    SaveState();
    StopSpeaking();
    speech_->End();
    EndApplicationLog(QDateTime::currentDateTime());
}

void TMainForm::SaveState() { ShowIfFailed(settings_->SaveState(heldSettings())); }

void TMainForm::FollowDesktopSession()
{
    if (!desktopSession_ && !closed_)
        desktopSession_ = std::make_unique<DesktopSession>(scheduler(), [this] { SaveState(); });
}

void TMainForm::LoadSettingsFromIniForMainForm()
{
    const MainWindowSettings settings = settings_->LoadMainWindowSettings();
    UserNameBox->setText(settings.popUser);
    CheckMailTimeComboBox->setCurrentIndex(settings.checkIntervalRow);
    scheduler().SetTimerInterval(CheckIntervalMilliseconds(settings.checkIntervalRow));
    DisplayConnectionStatusCheckBox->setChecked(settings.displayConnectionStatus);
    DisplayConnectionStatusCheckBoxClick();
    SpeechSettings.EngineIndex = settings.currentSelectedEngine;
    if (SpeechAvailable) {
        uint16_t pitch = 0;
        int32_t speed = 0;
        GetDefaultTTSEngineSettings(&pitch, &speed);
        SpeechSettings.Pitch = pitch;
        SpeechSettings.Speed = speed;
    }
    // Linux has no system chime: Korvel ships its own beside the program.
    SoundFile = QDir(appFolder_).filePath(QStringLiteral("CHIMES.WAV"));
}

void TMainForm::SaveApplicationSettings() { ShowIfFailed(settings_->SaveApplicationSettings(heldSettings())); }

ProgramSettings::WindowState TMainForm::heldSettings() const
{
    ProgramSettings::WindowState state;
    state.checkIntervalRow = CheckMailTimeComboBox->currentIndex();
    state.displayConnectionStatus = DisplayConnectionStatusCheckBox->isChecked();
    if (warningForm_)
        state.doNotShowWarningAgain = warningForm_->DoNotShowWarningAgainCheckBox->isChecked();
    state.engineIndex = SpeechSettings.EngineIndex;
    state.pitch = SpeechSettings.Pitch;
    state.speed = SpeechSettings.Speed;
    // A window closed before it first showed has no place of the user's.
    if (placed_)
        state.place = pos();
    return state;
}

bool TMainForm::AskErrorResponse(const QString& text)
{
    if (QApplication::activeModalWidget()) {
        // The pane tells now; the box waits until the dialog is closed.
        ShowStatus(text);
        WaitUntilNoDialogIsOpen();
        if (closed_)
            return false;
    }
    // Bring the program to the front: the window may be minimized while docked.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    return errorDialog().AskWithErrorText(text) == TErrorResponseDialogBox::kContinueChecking;
}

void TMainForm::SettingsButtonClick() { SettingsForm().exec(); }

void TMainForm::ChangeMailInformationButtonClick()
{
    accountEditing_->ChangeUserInformation();
}

void TMainForm::AboutButtonClick() { AboutBox().exec(); }

void TMainForm::AboutMenuItemClick() { AboutButtonClick(); }

void TMainForm::HelpButtonClick() { showHelpContents(appFolder_); }

void TMainForm::HelpMenuItemClick()
{
    // The working folder first; a Korvel started from elsewhere (the desktop's
    // menu, the session's autostart) finds its help beside itself.
    const QString working = QDir::currentPath();
    showHelpContents(QFile::exists(HelpFilePath(working)) ? working : appFolder_);
}

void TMainForm::showHelpContents(const QString& folder)
{
    if (!helpViewer_)
        helpViewer_ = std::make_unique<THelpViewer>();
    helpViewer_->ShowContents(HelpFilePath(folder), isVisible() ? this : nullptr);
}

QString TMainForm::IniPath() const { return QDir(settingsFolder_).filePath(QString::fromLatin1(kIniFileName)); }

void TMainForm::StartCheckingButtonClick() { scheduler().StartCheckingButtonClick(); }

void TMainForm::StopCheckingButtonClick() { scheduler().StopCheckingButtonClick(); }

void TMainForm::CheckMailTimeComboBoxChange(int row) { scheduler().CheckIntervalChanged(row); }

void TMainForm::DisplayConnectionStatusCheckBoxClick()
{
    const bool shown = DisplayConnectionStatusCheckBox->isChecked();
    ConnectionMessageMemo->setVisible(shown);
    BackgroundImage->setVisible(!shown);
    BackgroundImageWithMemo->setVisible(shown);
    setFixedSize(kWidth, shown ? kHeightWithStatus : kHeightWithoutStatus);
}

void TMainForm::VelmoraWebLinkButtonClick() { OpenMakersHomePage(); }

void TMainForm::MinimizeButtonClick() { showMinimized(); }

void TMainForm::MaximizeButtonClick() { close(); }

void TMainForm::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        HelpButtonClick();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void TMainForm::InitializeSettings()
{
    for (const auto& interval : CheckIntervals)
        CheckMailTimeComboBox->addItem(QString::fromLatin1(interval.Caption));
    CheckMailTimeComboBox->setCurrentIndex(0);
    DisplayConnectionStatusCheckBoxClick();
    Speaking = false;
}

// CheckCycleView

void TMainForm::ShowStatus(const QString& text)
{
    if (DisplayConnectionStatusCheckBox->isChecked())
        ConnectionMessageMemo->setVisible(true);
    ConnectionMessageMemo->appendPlainText(text);
    ConnectionMessageMemo->verticalScrollBar()->setValue(ConnectionMessageMemo->verticalScrollBar()->maximum());
}

void TMainForm::ClearStatus() { ConnectionMessageMemo->clear(); }

void TMainForm::SetMainFormsControlsStatus(bool idle)
{
    StartCheckingButton->setVisible(idle);
    StopCheckingButton->setVisible(!idle);
    StopCheckingButton->setEnabled(!idle);
}

int TMainForm::CheckIntervalRow() const { return CheckMailTimeComboBox->currentIndex(); }

QString TMainForm::CheckIntervalCaption() const { return CheckMailTimeComboBox->currentText(); }

bool TMainForm::MessagesWindowVisible() const { return baloonForm_ && baloonForm_->isVisible(); }

void TMainForm::NewMessagesMarked()
{
    if (baloonForm_)
        baloonForm_->MarkNewMessages();
}

void TMainForm::HideMessagesWindow()
{
    if (baloonForm_)
        baloonForm_->hide();
}

void TMainForm::ShowMessagesWindow(const QString& summaryText)
{
    BaloonForm().ShowSummary(summaryText);
}

// Speech and the summaries. Every call into the speech library is made only
// while SpeechAvailable; every text handed over sets Speaking first.

void TMainForm::SummarizeNewMessages(int newMessageCount)
{
    summaries_->SummarizeNewMessages(newMessageCount);
    // After the spoken alert, so the notification knows whether speech runs.
    notifier_->NewMailArrived(round_->View().NewMessages, newMessageCount, SpeakingNow());
}

void TMainForm::SummarizeAllMessages() { summaries_->SummarizeAllMessages(); }

void TMainForm::SpeakMessageSummaryMenuItemClick()
{
    ShowSummaryWindow = true;
    SummarizeAllMessages();
}

void TMainForm::CheckTTSEngine()
{
    trayShell_->ShowSpeechAvailable(speech_->Start(), QString::fromLatin1(TWarningForm::kSpeechUnavailableTip));
}

void TMainForm::SayWelcomeMessage()
{
    Speaking = true;
    SpeakText(QStringLiteral("Welcome to Korvel."));
}

void TMainForm::SpeechDoneMessage() { speech_->SpeechDone(); }

void TMainForm::ChangeSpeakModeMenuItemClick()
{
    if (StopCheckingButton->isEnabled())
        speech_->SelectMode();
}

void TMainForm::StopSpeakingMenuItemClick()
{
    if (StopCheckingButton->isEnabled())
        speech_->Stop();
}

void TMainForm::StopSpeaking() { speech_->Stop(); }

void TMainForm::ShowSpeechWarning()
{
    if (!SpeechAvailable && warningForm_ && !warningForm_->SuppressSpeechWarning) {
        // Before the main window is on the screen there is nothing to stand
        // beside: the middle of the screen.
        if (!isVisible())
            CenterOnScreen(warningForm_.get());
        warningForm_->show();
    }
}

void TMainForm::PlaySoundFile(const QString& path)
{
    // A file that cannot be played, or no sound device, goes by in silence.
    PlayWaveFile(path);
}

void TMainForm::Beep() { QApplication::beep(); }

void TMainForm::SpeakText(const QString& text) { speech_->Speak(text); }

void TMainForm::showUserName()
{
    if (round_->Several())
        UserNameBox->setText(QStringLiteral("%1 accounts").arg(round_->Count()));
    else
        UserNameBox->setText(round_->AccountAt(0).MailUser);
}

void TMainForm::showAccountColumn()
{
    if (!baloonForm_)
        return;
    if (round_->SeveralSaved())
        baloonForm_->SetAccountsOf([this](const TMailList& messages) { return round_->AccountsOf(messages); });
    else
        baloonForm_->SetAccountsOf(nullptr);
}


} // namespace korvel
