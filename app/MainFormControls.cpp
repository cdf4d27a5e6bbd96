// The main window's controls: where each stands, its caption, and the
// command it runs.

#include "app/MainForm.h"

#include "app/MainFormLook.h"
#include "chrome/Region.h"
#include "chrome/SkinPicture.h"
#include "config/MakerHomePage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace korvel {

namespace {

// The object name is what ApplyMainFormLook searches for when it styles Label1, Label2 and Label3,
// so a label renamed here loses its font and colours without an error.
QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(place);
    return label;
}

// The width given here also picks the skin: a button with no picture name of its own loads the
// pair named after its width, so 190 needs Button190Up.jpg and Button190Down.jpg. With TabFocus a
// mouse click leaves the keyboard focus where it was.
TSonvale_RectPushBtn* makeButton(QWidget* parent, const QString& caption, const QRect& place)
{
    auto* button = new TSonvale_RectPushBtn(parent);
    button->SetCaption(caption);
    button->setGeometry(place);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

// The order matters: first the controls, then the look, which reaches them through the members set
// here, then the signals. Each widget has the form as its parent, which deletes it.
void TMainForm::buildControls()
{
    setWindowTitle(QStringLiteral("Velmora Korvel the Drossbane"));
    setFixedSize(kWidth, kHeightWithStatus);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::black);
    setPalette(background);

    makeLabel(this, "Label2", QStringLiteral("User Name : "), {34, 66, 91, 16});
    UserNameBox = new QLineEdit(this);
    UserNameBox->setGeometry(132, 64, 219, 21);
    UserNameBox->setReadOnly(true);
    UserNameBox->setEnabled(false);

    ChangeMailInformationButton = makeButton(this, QStringLiteral("Change User Information"), {98, 90, 190, 28});
    SettingsButton = makeButton(this, QStringLiteral("Settings"), {372, 77, 120, 28});
    AboutButton = makeButton(this, QStringLiteral("About"), {370, 128, 120, 28});

    makeLabel(this, "Label1", QStringLiteral("Check Mail Every : "), {34, 134, 133, 16});
    CheckMailTimeComboBox = new QComboBox(this);
    CheckMailTimeComboBox->setGeometry(178, 131, 173, 21);
    CheckMailTimeComboBox->setEditable(false);

    StartCheckingButton = makeButton(this, QStringLiteral("Start Checking"), {62, 166, 150, 28});
    // Stop has the same rectangle as Start. Being created later it is stacked above, so Start can
    // be clicked only while Stop is hidden.
    StopCheckingButton = makeButton(this, QStringLiteral("Stop Checking"), {62, 166, 150, 28});
    VelmoraWebLinkButton = makeButton(this, MakerAddress(), {286, 164, 190, 28});

    // The box carries no caption; Label3 beside it shows the words. The box ends at x = 29 + 14 =
    // 43 and the label begins at 44.
    DisplayConnectionStatusCheckBox = new QCheckBox(this);
    DisplayConnectionStatusCheckBox->setGeometry(29, 206, 14, 15);
    DisplayConnectionStatusCheckBox->setChecked(false);
    makeLabel(this, "Label3", QStringLiteral(" Connection Status "), {44, 206, 133, 16});

    ConnectionMessageMemo = new QPlainTextEdit(this);
    ConnectionMessageMemo->setGeometry(30, 229, 460, 78);
    ConnectionMessageMemo->setReadOnly(true);
    ConnectionMessageMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    HelpButton = makeButton(this, QString(), {424, 10, 25, 22});
    MinimizeButton = makeButton(this, QString(), {454, 10, 26, 22});
    MaximizeButton = makeButton(this, QString(), {484, 10, 26, 22});
    // The call dereferences the nine buttons, the user name box, the combo box and the memo, so it
    // must follow the creation of them all.
    ApplyMainFormLook(*this, QCoreApplication::applicationDirPath());
    Region1 = new TRegion(this);
    Region1->SetDragable(true);

    connect(StartCheckingButton, &TSonvale_RectPushBtn::clicked, this, [this] { StartCheckingButtonClick(); });
    connect(StopCheckingButton, &TSonvale_RectPushBtn::clicked, this, [this] { StopCheckingButtonClick(); });
    connect(SettingsButton, &TSonvale_RectPushBtn::clicked, this, [this] { SettingsButtonClick(); });
    connect(ChangeMailInformationButton, &TSonvale_RectPushBtn::clicked, this,
            [this] { ChangeMailInformationButtonClick(); });
    // activated comes only from the user's choice, even of the row already chosen; setting the
    // current row in code does not run the handler.
    connect(CheckMailTimeComboBox, &QComboBox::activated, this, [this](int row) { CheckMailTimeComboBoxChange(row); });
    connect(DisplayConnectionStatusCheckBox, &QCheckBox::clicked, this,
            [this] { DisplayConnectionStatusCheckBoxClick(); });
    connect(AboutButton, &TSonvale_RectPushBtn::clicked, this, [this] { AboutButtonClick(); });
    connect(VelmoraWebLinkButton, &TSonvale_RectPushBtn::clicked, this, [this] { VelmoraWebLinkButtonClick(); });
    connect(HelpButton, &TSonvale_RectPushBtn::clicked, this, [this] { HelpButtonClick(); });
    connect(MinimizeButton, &TSonvale_RectPushBtn::clicked, this, [this] { MinimizeButtonClick(); });
    // This button wears the "Close" pictures, and the tray's exit command runs the same handler.
    connect(MaximizeButton, &TSonvale_RectPushBtn::clicked, this, [this] { MaximizeButtonClick(); });
}

} // namespace korvel
