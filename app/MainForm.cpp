#include "MainForm.h"

#include "app/CheckCycle.h"
#include "base/CheckIntervals.h"
#include "app/LogBanner.h"
#include "base/Util.h"
#include "settings/Account.h"
#include "settings/AccountSettings.h"
#include "base/VersionInfo.h"
#include "config/AboutBox.h"
#include "config/ErrorResponseDialog.h"
#include "config/HelpViewer.h"
#include "config/MakerHomePage.h"
#include "config/SplashScreenForm.h"
#include "config/UserListForm.h"
#include "settings/IniFile.h"
#include "settings/MainWindowSettings.h"
#include "config/SettingsForm.h"
#include "settings/SettingsKeys.h"
#include "settings/UserFolders.h"
#include "config/UserInformationForm.h"
#include "pop3/SeenIdsFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>

namespace korvel {

namespace {

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(place);
    label->setStyleSheet(QStringLiteral("color: white; background: black; font-weight: bold; font-size: 11px;"));
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, const QRect& place)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(place);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

TMainForm::TMainForm(const QString& appFolder, DialUp& dialUp)
    : appFolder_(appFolder)
    , settingsFolder_(ChooseSettingsFolder(appFolder))
    , dialUp_(dialUp)
{
    buildControls();
    FormCreate();
}

TMainForm::~TMainForm() = default;

void TMainForm::FormCreate()
{
    // The single-instance mark is taken by the program body before any
    // window exists, so a second copy never gets this far.
    StartApplicationLog(QDateTime::currentDateTime());
    StopCheckingButton->setGeometry(StartCheckingButton->geometry());
    StopCheckingButton->hide();
    StopCheckingButton->setEnabled(false);
    cycle_ = std::make_unique<CheckCycle>(*this, options_, dialUp_, Account(), this);
    InitializeSettings();
    LoadSettingsFromIniForMainForm();
    LoadSeenIds(settingsFolder_, cycle_->Mail().SeenIds);
}

void TMainForm::CreateDialogs()
{
    // Until the speech warning window exists, its check box's state is the
    // one stored, kept as it was read.
    doNotShowWarningAgain_ = IniFile(IniPath()).ReadBool(kSettingsSection, keys::DoNotShowWarningAgain, false);

    const auto checkingIsOn = [this] { return CheckingIsOn(); };
    userInformationForm_ = std::make_unique<TUserInformationForm>(IniFile(IniPath()), checkingIsOn, this);
    userInformationForm_->SetHelpAction([this] { HelpButtonClick(); });
    connect(userInformationForm_.get(), &TUserInformationForm::UserNameChanged, UserNameBox, &QLineEdit::setText);
    settingsForm_ = std::make_unique<TSettingsForm>(IniPath(), dialUp_, checkingIsOn, this);
    options_.SetTarget(settingsForm_.get());
    userListForm_ = std::make_unique<TUserListForm>(this);
    aboutBox_ = std::make_unique<TAboutBox>(ReadFileVersion(), this);
    errorDialog_ = std::make_unique<TErrorResponseDialogBox>(this);
    splashScreen_ = std::make_unique<TSplashScreenForm>(IniFile(IniPath()), this);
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
    if (splashScreen_)
        splashScreen_->exec();
    if (closed_)
        return;
    SetMainFormsControlsStatus(true);
    ShowSpeechWarning();
    if (Account().isEmpty() && userInformationForm_)
        userInformationForm_->exec();
    if (!closed_)
        show();
}

// The speech warning window arrives with speech; until then there is nothing to warn of.
void TMainForm::ShowSpeechWarning() { }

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
    cycle_->Shutdown();
    SaveSeenIds(settingsFolder_, cycle_->Mail().SeenIds);
    cycle_->PendingDeletes().Clear();
    SaveApplicationSettings();
    StopSpeaking();
    EndApplicationLog(QDateTime::currentDateTime());
}

void TMainForm::LoadSettingsFromIniForMainForm()
{
    const MainWindowSettings settings = ReadMainWindowSettings(IniFile(IniPath()));
    UserNameBox->setText(settings.popUser);
    CheckMailTimeComboBox->setCurrentIndex(settings.checkIntervalRow);
    cycle_->SetTimerInterval(CheckIntervalMilliseconds(settings.checkIntervalRow));
    DisplayConnectionStatusCheckBox->setChecked(settings.displayConnectionStatus);
    DisplayConnectionStatusCheckBoxClick();
}

void TMainForm::SaveApplicationSettings()
{
    ApplicationSettings settings;
    settings.doNotShowWarningAgain = doNotShowWarningAgain_;
    TakeSettingsOptions(settings, options_);
    settings.displayConnectionStatus = DisplayConnectionStatusCheckBox->isChecked();
    settings.mailCheckTimerInterval = CheckMailTimeComboBox->currentIndex();
    IniFile file(IniPath());
    WriteApplicationSettings(file, settings);
}

bool TMainForm::AskErrorResponse(const QString& text)
{
    // Bring the program to the front: the window may be minimized while docked.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    return errorDialog_->AskWithErrorText(text) == TErrorResponseDialogBox::kContinueChecking;
}

void TMainForm::SettingsButtonClick() { settingsForm_->exec(); }

void TMainForm::ChangeMailInformationButtonClick()
{
    userInformationForm_->HelpBtn()->hide();
    userInformationForm_->exec();
}

void TMainForm::AboutButtonClick() { aboutBox_->exec(); }

void TMainForm::AboutMenuItemClick() { AboutButtonClick(); }

void TMainForm::HelpButtonClick() { showHelpContents(appFolder_); }

void TMainForm::HelpMenuItemClick() { showHelpContents(QDir::currentPath()); }

void TMainForm::showHelpContents(const QString& folder)
{
    if (!helpViewer_)
        helpViewer_ = std::make_unique<THelpViewer>();
    helpViewer_->ShowContents(HelpFilePath(folder));
}

QString TMainForm::IniPath() const { return QDir(settingsFolder_).filePath(QStringLiteral("KORVEL.INI")); }

void TMainForm::buildControls()
{
    setWindowTitle(QStringLiteral("Velmora Korvel the Drossbane"));
    setFixedSize(kWidth, kHeightWithStatus);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::black);
    setPalette(background);

    makeLabel(this, QStringLiteral("User Name : "), { 34, 66, 91, 16 });
    UserNameBox = new QLineEdit(this);
    UserNameBox->setGeometry(132, 64, 219, 21);
    UserNameBox->setReadOnly(true);
    UserNameBox->setEnabled(false);
    UserNameBox->setStyleSheet(QStringLiteral("background: white; color: black; font-weight: bold;"));

    ChangeMailInformationButton = makeButton(this, QStringLiteral("Change User Information"), { 98, 90, 190, 28 });
    SettingsButton = makeButton(this, QStringLiteral("Settings"), { 372, 77, 120, 28 });
    AboutButton = makeButton(this, QStringLiteral("About"), { 370, 128, 120, 28 });

    makeLabel(this, QStringLiteral("Check Mail Every : "), { 34, 134, 133, 16 });
    CheckMailTimeComboBox = new QComboBox(this);
    CheckMailTimeComboBox->setGeometry(178, 131, 173, 21);
    CheckMailTimeComboBox->setEditable(false);
    CheckMailTimeComboBox->setStyleSheet(
        QStringLiteral("QComboBox { background: rgb(192,192,129); color: black; font-weight: bold; }"));

    StartCheckingButton = makeButton(this, QStringLiteral("Start Checking"), { 62, 166, 150, 28 });
    StopCheckingButton = makeButton(this, QStringLiteral("Stop Checking"), { 62, 166, 150, 28 });
    VelmoraWebLinkButton = makeButton(this, MakerAddress(), { 286, 164, 190, 28 });

    DisplayConnectionStatusCheckBox = new QCheckBox(this);
    DisplayConnectionStatusCheckBox->setGeometry(29, 206, 14, 15);
    DisplayConnectionStatusCheckBox->setChecked(false);
    makeLabel(this, QStringLiteral(" Connection Status "), { 44, 206, 133, 16 });

    ConnectionMessageMemo = new QPlainTextEdit(this);
    ConnectionMessageMemo->setGeometry(30, 229, 460, 78);
    ConnectionMessageMemo->setReadOnly(true);
    ConnectionMessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ConnectionMessageMemo->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: rgb(0,128,0); color: black; font-weight: bold; }"));

    HelpButton = makeButton(this, QStringLiteral("?"), { 424, 10, 25, 22 });
    MinimizeButton = makeButton(this, QStringLiteral("-"), { 454, 10, 26, 22 });
    MaximizeButton = makeButton(this, QStringLiteral("x"), { 484, 10, 26, 22 });

    connect(StartCheckingButton, &QPushButton::clicked, this, [this] { StartCheckingButtonClick(); });
    connect(StopCheckingButton, &QPushButton::clicked, this, [this] { StopCheckingButtonClick(); });
    connect(SettingsButton, &QPushButton::clicked, this, [this] { SettingsButtonClick(); });
    connect(ChangeMailInformationButton, &QPushButton::clicked, this, [this] { ChangeMailInformationButtonClick(); });
    connect(CheckMailTimeComboBox, &QComboBox::activated, this, [this](int row) { CheckMailTimeComboBoxChange(row); });
    connect(DisplayConnectionStatusCheckBox, &QCheckBox::clicked, this,
            [this] { DisplayConnectionStatusCheckBoxClick(); });
    connect(AboutButton, &QPushButton::clicked, this, [this] { AboutButtonClick(); });
    connect(VelmoraWebLinkButton, &QPushButton::clicked, this, [this] { VelmoraWebLinkButtonClick(); });
    connect(HelpButton, &QPushButton::clicked, this, [this] { HelpButtonClick(); });
    connect(MinimizeButton, &QPushButton::clicked, this, [this] { MinimizeButtonClick(); });
    connect(MaximizeButton, &QPushButton::clicked, this, [this] { MaximizeButtonClick(); });
}

void TMainForm::StartCheckingButtonClick() { cycle_->StartCheckingButtonClick(); }

void TMainForm::StopCheckingButtonClick() { cycle_->StopCheckingButtonClick(); }

void TMainForm::CheckMailTimeComboBoxChange(int row) { cycle_->CheckIntervalChanged(row); }

void TMainForm::DisplayConnectionStatusCheckBoxClick()
{
    const bool shown = DisplayConnectionStatusCheckBox->isChecked();
    ConnectionMessageMemo->setVisible(shown);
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

void TMainForm::DockToTray()
{
    // Without a tray icon to bring it back, hiding would strand the user:
    // the window goes to its taskbar button instead.
    showMinimized();
}

// The tray icon, the summaries, speech and the Messages window arrive with
// the notification side; until then a check hands over to nothing.
void TMainForm::ShowTrayIcon() { }
void TMainForm::RemoveTrayIcon() { }
void TMainForm::ShowNotCheckingIcon() { }
void TMainForm::UpdateTrayIcon() { }
void TMainForm::SummarizeNewMessages(int) { }
void TMainForm::SummarizeAllMessages() { }
bool TMainForm::MessagesWindowVisible() const { return false; }
void TMainForm::HideMessagesWindow() { }
void TMainForm::StopSpeaking() { }

} // namespace korvel
