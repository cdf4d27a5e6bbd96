/*
 * Builds a fixed-size dialog that stays on top, warns that speech is missing and offers a help
 * page. The constructor lays out the controls, then copies the stored setting into both
 * SuppressSpeechWarning and the check box. From then on the two part ways: dismissing the window
 * sets the flag, while the check box keeps whatever the user chose.
 */
#include "notify/WarningForm.h"

#include "settings/IniFile.h"
#include "settings/SettingsKeys.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace korvel {

namespace {

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(place);
    // Changes a copy of the font, so the label keeps the family and size it took from the dialog
    // and only gains weight.
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// The maker's page about getting a speech engine, on the maker's host.
QUrl SpeechEngineHelpAddress()
{
    // Path, query and fragment are all replaced, so only the scheme and host part of the
    // configured address carries through.
    QUrl address(QStringLiteral(KORVEL_MAKER_ADDRESS));
    address.setPath(QStringLiteral("/store/"));
    address.setQuery(QStringLiteral("url=speech&sndr=korvel"));
    address.setFragment(QString());
    return address;
}

} // namespace

TWarningForm::TWarningForm(const IniFile& settings, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    // Must run before FormCreate, which ticks a check box that is null until the controls exist.
    buildControls();
    FormCreate(settings);
}

void TWarningForm::FormCreate(const IniFile& settings) { LoadSettingsFromIniForWarningMessageForm(settings); }

void TWarningForm::LoadSettingsFromIniForWarningMessageForm(const IniFile& settings)
{
    SuppressSpeechWarning = settings.ReadBool(kSettingsSection, keys::DoNotShowWarningAgain, false);
    DoNotShowWarningAgainCheckBox->setChecked(SuppressSpeechWarning);
}

void TWarningForm::OkButtonClick()
{
    // hide() raises neither a close event nor rejected(), so the flag has to be set here as well.
    hide();
    SuppressSpeechWarning = true;
}

void TWarningForm::SpeechEnginRefButtonClick()
{
    // Whether a browser opened is not reported.
    QDesktopServices::openUrl(SpeechEngineHelpAddress());
}

void TWarningForm::closeEvent(QCloseEvent* event)
{
    // The base handler rejects a visible dialog, which runs FormClose a second time through
    // rejected(). That does no harm, since it only sets the flag to true.
    FormClose();
    QDialog::closeEvent(event);
}

void TWarningForm::FormClose() { SuppressSpeechWarning = true; }

void TWarningForm::buildControls()
{
    setWindowTitle(QStringLiteral("Korvel the Drossbane(TM) : Speech engine warning"));
    setFixedSize(kClientWidth, kClientHeight);
    QFont font(QStringLiteral("MS Sans Serif"));
    // Pixels, not points, to match the hard-coded rectangles below. It is set before the labels
    // are made, because makeLabel derives its bold font from it.
    font.setPixelSize(11);
    setFont(font);
    // Escape dismisses it as the close box does.
    connect(this, &QDialog::rejected, this, [this] { FormClose(); });

    BasePanel = new QFrame(this);
    BasePanel->setGeometry(0, 0, kClientWidth, kClientHeight);
    BasePanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Created before the labels and buttons so that it lies beneath them; a later sibling would
    // cover them and take their clicks. Its size leaves a 6 pixel margin on each side: 480 - 6 -
    // 468 = 6 and 171 - 6 - 159 = 6.
    BaseBevel = new QFrame(BasePanel);
    BaseBevel->setGeometry(6, 6, 468, 159);
    BaseBevel->setFrameStyle(QFrame::Box | QFrame::Sunken);

    WarningMessageLabel1 = makeLabel(BasePanel, QStringLiteral("You do not appear to have speech enabled on your computer."),
                                     { 27, 14, 427, 21 });
    WarningMessageLabel2 = makeLabel(BasePanel, QStringLiteral("Korvel the Drossbane(TM) will not be able to speak"),
                                     { 31, 41, 418, 21 });
    Label1 = makeLabel(BasePanel, QStringLiteral("your incoming messages aloud."), { 63, 65, 354, 21 });

    OkButton = new QPushButton(QStringLiteral("&OK"), BasePanel);
    OkButton->setGeometry(203, 90, 75, 25);
    OkButton->setDefault(true);
    SpeechEnginRefButton = new QPushButton(QStringLiteral("Learn more about how to get a speech engine"), BasePanel);
    SpeechEnginRefButton->setGeometry(100, 117, 281, 25);
    // Otherwise this button would become the default while it has focus, and Enter would open the
    // browser instead of pressing OK.
    SpeechEnginRefButton->setAutoDefault(false);

    DoNotShowWarningAgainCheckBox = new QCheckBox(QStringLiteral("Do not show this warning again"), BasePanel);
    DoNotShowWarningAgainCheckBox->setGeometry(12, 145, 247, 18);
    QFont bold = DoNotShowWarningAgainCheckBox->font();
    bold.setBold(true);
    DoNotShowWarningAgainCheckBox->setFont(bold);

    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(SpeechEnginRefButton, &QPushButton::clicked, this, [this] { SpeechEnginRefButtonClick(); });
}

} // namespace korvel
