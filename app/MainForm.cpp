#include "MainForm.h"

#include "app/CheckCycle.h"
#include "base/CheckIntervals.h"
#include "app/LogBanner.h"
#include "base/Util.h"
#include "settings/Account.h"
#include "settings/AccountSettings.h"
#include "config/ErrorResponseDialog.h"
#include "settings/IniFile.h"
#include "settings/MainWindowSettings.h"
#include "config/SettingsForm.h"
#include "settings/SettingsKeys.h"
#include "config/UserInformationForm.h"
#include "notify/QtTrayShell.h"
#include "notify/TrayIcon.h"
#include "pop3/SeenIdsFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>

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
    , dialUp_(dialUp)
{
    buildControls();
    buildTray();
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
    LoadSeenIds(appFolder_, cycle_->Mail().SeenIds);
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
    errorDialog_ = std::make_unique<TErrorResponseDialogBox>(this);
}

bool TMainForm::CheckingIsOn() const
{
    // isHidden, not isVisible: the look counts even while the window itself
    // is hidden in the tray.
    return StartCheckingButton->isHidden();
}

void TMainForm::FormShow()
{
    SetMainFormsControlsStatus(true);
    if (Account().isEmpty() && userInformationForm_)
        userInformationForm_->exec();
    if (!closed_)
        show();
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
    cycle_->Shutdown();
    SaveSeenIds(appFolder_, cycle_->Mail().SeenIds);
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

// The help viewer arrives with the main window's help commands.
void TMainForm::HelpButtonClick() { }

QString TMainForm::IniPath() const { return QDir(appFolder_).filePath(QStringLiteral("KORVEL.INI")); }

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
    VelmoraWebLinkButton = makeButton(this, QStringLiteral(KORVEL_MAKER_ADDRESS), { 286, 164, 190, 28 });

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

void TMainForm::VelmoraWebLinkButtonClick()
{
    // The home page, in the desktop's default browser; a refusal is not reported.
    QUrl address(QStringLiteral(KORVEL_MAKER_ADDRESS));
    if (address.path().isEmpty())
        address.setPath(QStringLiteral("/"));
    QDesktopServices::openUrl(address);
}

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

// The summaries, speech and the Messages window arrive with the rest of
// the notification side; until then a check hands over to nothing.
void TMainForm::SummarizeNewMessages(int) { }
void TMainForm::SummarizeAllMessages() { }
bool TMainForm::MessagesWindowVisible() const { return false; }
void TMainForm::HideMessagesWindow() { }
void TMainForm::StopSpeaking() { }

// The tray icon

void TMainForm::buildTray()
{
    // The pictures ship beside the executable.
    trayShell_ = std::make_unique<QtTrayShell>(appFolder_, [this](TrayMouse action) { trayIcon_->TrayNotify(action); });
    TrayOwner& owner = *this;
    trayIcon_ = std::make_unique<TrayIcon>(*trayShell_, owner);
    trayShell_->BuildRightClickMenu({
        { QStringLiteral("ShowKorvelMenuItem"), [this] { trayIcon_->RestoreWindows(); } },
        { QStringLiteral("ShowConfigDialog"), [this] { ShowConfigDialogClick(); } },
        { QStringLiteral("ChangeSpeakModeMenuItem"), [this] { ChangeSpeakModeMenuItemClick(); } },
        { QStringLiteral("SpeakMessageSummaryMenuItem"), [this] { SpeakMessageSummaryMenuItemClick(); } },
        { QStringLiteral("StopSpeakingMenuItem"), [this] { StopSpeakingMenuItemClick(); } },
        { QStringLiteral("HelpMenuItem"), [this] { HelpMenuItemClick(); } },
        { QStringLiteral("AboutMenuItem"), [this] { AboutMenuItemClick(); } },
        { QStringLiteral("ExitMenuItem"), [this] { ExitMenuItemClick(); } },
    });
}

QMenu* TMainForm::RightClickMenu() const { return trayShell_->RightClickMenu(); }

void TMainForm::ShowTrayIcon()
{
    trayIcon_->ShowTrayIcon(int(cycle_->Mail().AllMessages.size()), cycle_->Mail().NewMessageCount);
}

void TMainForm::UpdateTrayIcon()
{
    trayIcon_->UpdateTrayIcon(int(cycle_->Mail().AllMessages.size()), cycle_->Mail().NewMessageCount);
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

// Help and the about box arrive with their windows.
void TMainForm::HelpMenuItemClick() { }
void TMainForm::AboutMenuItemClick() { }

void TMainForm::ExitMenuItemClick() { MaximizeButtonClick(); }

} // namespace korvel
