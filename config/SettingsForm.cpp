#include "config/SettingsForm.h"

#include "base/MessageBox.h"
#include "config/FillDialUpEntries.h"
#include "settings/IniFile.h"
#include "config/NextCheckQuestion.h"
#include "settings/SettingsFormValues.h"
#include "settings/StartAtLogin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace korvel {

namespace {

constexpr int kClientWidth = 424;
constexpr int kClientHeight = 231;
constexpr int kPageControlHeight = 193;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

// Controls carry their published names, so they can be found by name.
template <typename Widget>
Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}


} // namespace

TSettingsForm::TSettingsForm(QString iniPath, DialUp& dialUp, std::function<bool()> checkingIsOn, QWidget* parent,
                             std::function<bool()> notificationServerAnswers)
    : QDialog(parent)
    , iniPath_(std::move(iniPath))
    , checkingIsOn_(std::move(checkingIsOn))
    , notificationServerAnswers_(std::move(notificationServerAnswers))
{
    setObjectName(QStringLiteral("SettingsForm"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    BuildControls();
    FormCreate(dialUp);
}

void TSettingsForm::BuildControls()
{
    SettingsPageControl = Named(new QTabWidget(this), "SettingsPageControl");
    SettingsPageControl->addTab(BuildGeneralTab(), QStringLiteral("General"));
    SettingsPageControl->addTab(BuildConnectionTab(), QStringLiteral("Connection Settings"));
    // The first opening shows the connection tab; later ones show whichever
    // tab was in front when the dialog last closed.
    SettingsPageControl->setCurrentWidget(ConnectionSettingsTabSheet);
    OKButton = Named(new QPushButton(QStringLiteral("OK"), this), "OKButton");
    CancelButton = Named(new QPushButton(QStringLiteral("Cancel"), this), "CancelButton");
    // Enter presses OK (or the button that has the focus); Escape is the
    // dialog's own reject, as Cancel.
    OKButton->setDefault(true);

    // The designed size holds the controls at the desktop's usual font; a
    // larger font makes the pages and the buttons, and so the dialog, grow.
    const QSize pagesNeed = SettingsPageControl->minimumSizeHint();
    const int width = std::max(kClientWidth, pagesNeed.width());
    const int pageHeight = std::max(kPageControlHeight, pagesNeed.height());
    const int buttonWidth = std::max({kButtonWidth, OKButton->sizeHint().width(), CancelButton->sizeHint().width()});
    const int buttonHeight = std::max(kButtonHeight, OKButton->sizeHint().height());
    const int buttonsHeight = std::max(kClientHeight - kPageControlHeight, buttonHeight + 8);
    setFixedSize(width, pageHeight + buttonsHeight);
    SettingsPageControl->setGeometry(0, 0, width, pageHeight);
    const int buttonTop = pageHeight + (buttonsHeight - buttonHeight) / 2;
    OKButton->setGeometry(width - 2 * (buttonWidth + 8), buttonTop, buttonWidth, buttonHeight);
    CancelButton->setGeometry(width - (buttonWidth + 8), buttonTop, buttonWidth, buttonHeight);

    connect(OKButton, &QPushButton::clicked, this, &TSettingsForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TSettingsForm::CancelButtonClick);
}

QWidget* TSettingsForm::BuildGeneralTab()
{
    GeneralTabSheet = Named(new QWidget, "GeneralTabSheet");
    GroupBox2 = Named(new QGroupBox(QStringLiteral("When New Message Arrive"), GeneralTabSheet), "GroupBox2");
    PlayASoundCheckBox = Named(new QCheckBox(QStringLiteral("Play A Sound")), "PlayASoundCheckBox");
    ReadMessageSummaryAloudCheckBox =
        Named(new QCheckBox(QStringLiteral("Read Message Summary")), "ReadMessageSummaryAloudCheckBox");
    DisplayMessageSummaryCheckBox =
        Named(new QCheckBox(QStringLiteral("Display Message Summary")), "DisplayMessageSummaryCheckBox");
    DockTheApplicationCheckBox = Named(new QCheckBox(QStringLiteral("Dock to the Taskbar While Checking Mail")),
                                       "DockTheApplicationCheckBox");
    DisplayDesktopNotificationCheckBox
        = Named(new QCheckBox(QStringLiteral("Show A Desktop Notification")), "DisplayDesktopNotificationCheckBox");

    auto* boxes = new QVBoxLayout(GroupBox2);
    for (QCheckBox* box : {PlayASoundCheckBox, ReadMessageSummaryAloudCheckBox, DisplayMessageSummaryCheckBox,
                           DisplayDesktopNotificationCheckBox, DockTheApplicationCheckBox})
        boxes->addWidget(box);

    StartAtLoginCheckBox = Named(new QCheckBox(QStringLiteral("Start Korvel When I Log In")), "StartAtLoginCheckBox");

    // Six boxes fill the page of the dialog's fixed size: tight spacing
    // leaves each the height its font needs.
    boxes->setContentsMargins(9, 2, 9, 2);
    boxes->setSpacing(2);
    auto* page = new QVBoxLayout(GeneralTabSheet);
    page->setContentsMargins(9, 4, 9, 4);
    page->setSpacing(2);
    page->addWidget(GroupBox2);
    page->addWidget(StartAtLoginCheckBox);
    page->addStretch();
    return GeneralTabSheet;
}

QWidget* TSettingsForm::BuildConnectionTab()
{
    ConnectionSettingsTabSheet = Named(new QWidget, "ConnectionSettingsTabSheet");
    ConnectingMethodGroupBox = Named(new QGroupBox(QStringLiteral("Connecting Method"), ConnectionSettingsTabSheet),
                                     "ConnectingMethodGroupBox");
    ConnectUsingLANRadioButton =
        Named(new QRadioButton(QStringLiteral("Connect Over a LAN")), "ConnectUsingLANRadioButton");
    ConnectUsingDUNRadioButton =
        Named(new QRadioButton(QStringLiteral("Connect Using Dial Up")), "ConnectUsingDUNRadioButton");
    Label1 = Named(new QLabel(QStringLiteral("Use Connection")), "Label1");
    DUNConnectionsComboBox = Named(new QComboBox, "DUNConnectionsComboBox");
    DUNConnectionsComboBox->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Label1->setBuddy(DUNConnectionsComboBox);
    DisableCheckingWhenDisconnectedCheckBox = Named(
        new QCheckBox(QStringLiteral("Disable Checking When Disconnected")), "DisableCheckingWhenDisconnectedCheckBox");
    AutomaticallyDisconnectAfterCheckingCheckBox =
        Named(new QCheckBox(QStringLiteral("Automatically Disconnect After Checking")),
              "AutomaticallyDisconnectAfterCheckingCheckBox");

    auto* method = new QGridLayout(ConnectingMethodGroupBox);
    method->addWidget(ConnectUsingLANRadioButton, 0, 0, 1, 2);
    method->addWidget(ConnectUsingDUNRadioButton, 1, 0, 1, 2);
    method->addWidget(Label1, 2, 0);
    method->addWidget(DUNConnectionsComboBox, 2, 1);

    // The page is as high as the dialog's fixed size allows: tight spacing
    // leaves every control the height its font needs (a squeezed drop-down
    // list cuts its entries' descenders).
    method->setVerticalSpacing(2);
    auto* page = new QVBoxLayout(ConnectionSettingsTabSheet);
    page->setContentsMargins(9, 4, 9, 4);
    page->setSpacing(2);
    page->addWidget(ConnectingMethodGroupBox);
    page->addWidget(DisableCheckingWhenDisconnectedCheckBox);
    page->addWidget(AutomaticallyDisconnectAfterCheckingCheckBox);
    page->addStretch();

    // toggled, not clicked: the loader's setChecked must keep the invariant too.
    connect(ConnectUsingLANRadioButton, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            ConnectUsingLANRadioButtonClick();
    });
    connect(ConnectUsingDUNRadioButton, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            ConnectUsingDUNRadioButtonClick();
    });
    return ConnectionSettingsTabSheet;
}

void TSettingsForm::FormCreate(DialUp& dialUp)
{
    FillDialUpEntries(dialUp, *DUNConnectionsComboBox);
    // Nothing to dial (no service, a failed listing or an empty phone book):
    // until the user chooses, the connection is a LAN.
    lanWhenNotStored_ = DUNConnectionsComboBox->count() == 0;
    LoadSettingsFromIniForSettingsForm();
}

void TSettingsForm::FormShow()
{
    LoadSettingsFromIniForSettingsForm();
}

void TSettingsForm::showEvent(QShowEvent* event)
{
    // A spontaneous show is the window coming back from minimized: the
    // dialog is still open and the user's changes must stay.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TSettingsForm::LoadSettingsFromIniForSettingsForm()
{
    const bool serverAnswers = notificationServerAnswers_ && notificationServerAnswers_();
    const SettingsFormValues values = ReadSettingsFormValues(IniFile(iniPath_), serverAnswers, lanWhenNotStored_);
    ReadMessageSummaryAloudCheckBox->setChecked(values.readMessageSummaryAloud);
    PlayASoundCheckBox->setChecked(values.playASound);
    DisplayMessageSummaryCheckBox->setChecked(values.displayMessageSummary);
    DisplayDesktopNotificationCheckBox->setChecked(values.displayDesktopNotification);
    // The two buttons are exclusive: checking one clears the other and, by
    // toggled, enables or disables the dial-up controls.
    (values.connectOverALAN ? ConnectUsingLANRadioButton : ConnectUsingDUNRadioButton)->setChecked(true);
    DisableCheckingWhenDisconnectedCheckBox->setChecked(values.disableCheckingWhenDisconnected);
    AutomaticallyDisconnectAfterCheckingCheckBox->setChecked(values.autoDisconnectAfterChecking);
    DockTheApplicationCheckBox->setChecked(values.dockToTheTaskBar);
    DUNConnectionsComboBox->setCurrentIndex(
        DialUpSelection(values.dialUpConnectionToUse, DUNConnectionsComboBox->count()));
    StartAtLoginCheckBox->setChecked(ReadStartAtLogin(IniFile(iniPath_), AutostartEntryPath()));
}

void TSettingsForm::OKButtonClick()
{
    if (checkingIsOn_ && checkingIsOn_() && !ConfirmChangesApplyFromNextCheck(this))
        return;
    IniFile file(iniPath_);
    // A refused write is shown; the dialog stays open with the changes.
    if (ShowIfFailed(WriteSettingsFormValues(file, ValuesFromControls())))
        return;
    // The entry starts this very executable, wherever it was installed.
    if (ShowIfFailed(StoreStartAtLogin(file, StartAtLoginCheckBox->isChecked(), AutostartEntryPath(),
                                       QCoreApplication::applicationFilePath())))
        return;
    accept();
}

void TSettingsForm::CancelButtonClick()
{
    reject();
}

void TSettingsForm::ConnectUsingLANRadioButtonClick()
{
    EnableDialUpControls(false);
}

void TSettingsForm::ConnectUsingDUNRadioButtonClick()
{
    EnableDialUpControls(true);
}

void TSettingsForm::EnableDialUpControls(bool enabled)
{
    // Only enabled or disabled: their states stay and are still stored.
    DUNConnectionsComboBox->setEnabled(enabled);
    DisableCheckingWhenDisconnectedCheckBox->setEnabled(enabled);
    AutomaticallyDisconnectAfterCheckingCheckBox->setEnabled(enabled);
}

SettingsFormValues TSettingsForm::ValuesFromControls() const
{
    SettingsFormValues values;
    values.readMessageSummaryAloud = ReadMessageSummaryAloud();
    values.playASound = PlayASound();
    values.displayMessageSummary = DisplayMessageSummary();
    values.connectOverALAN = ConnectUsingLAN();
    values.disableCheckingWhenDisconnected = DisableCheckingWhenDisconnected();
    values.autoDisconnectAfterChecking = AutomaticallyDisconnectAfterChecking();
    values.dockToTheTaskBar = DockTheApplication();
    values.dialUpConnectionToUse = DialUpEntryIndex();
    values.displayDesktopNotification = DisplayDesktopNotification();
    return values;
}

void TSettingsForm::ShowSpeechUnavailable(const QString& whyNot)
{
    ReadMessageSummaryAloudCheckBox->setEnabled(false);
    ReadMessageSummaryAloudCheckBox->setToolTip(whyNot);
}

bool TSettingsForm::ReadMessageSummaryAloud() const { return ReadMessageSummaryAloudCheckBox->isChecked(); }
bool TSettingsForm::PlayASound() const { return PlayASoundCheckBox->isChecked(); }
bool TSettingsForm::DisplayMessageSummary() const { return DisplayMessageSummaryCheckBox->isChecked(); }
bool TSettingsForm::DisplayDesktopNotification() const { return DisplayDesktopNotificationCheckBox->isChecked(); }
bool TSettingsForm::DockTheApplication() const { return DockTheApplicationCheckBox->isChecked(); }
bool TSettingsForm::ConnectUsingLAN() const { return ConnectUsingLANRadioButton->isChecked(); }

bool TSettingsForm::DisableCheckingWhenDisconnected() const
{
    return DisableCheckingWhenDisconnectedCheckBox->isChecked();
}

bool TSettingsForm::AutomaticallyDisconnectAfterChecking() const
{
    return AutomaticallyDisconnectAfterCheckingCheckBox->isChecked();
}

int TSettingsForm::DialUpEntryIndex() const { return DUNConnectionsComboBox->currentIndex(); }
QString TSettingsForm::DialUpEntryText() const { return DUNConnectionsComboBox->currentText(); }

} // namespace korvel
