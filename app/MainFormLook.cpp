/*
 * Dresses a TMainForm whose controls already exist: it removes the window frame, lays two pictures
 * under the controls, and sets button pictures, fonts and colours. A table ties button members to
 * picture names, and ApplyMainFormLook walks it, handing each row to SkinImageButton. Labels are
 * found by object name, the other controls through the form's member pointers. A few controls are
 * finished with style sheets, and the memo's sheet depends on a search path registered just before
 * it.
 */
#include "MainFormLook.h"

#include "app/MainForm.h"
#include "base/Logging.h"
#include "chrome/JpegImage.h"
#include "chrome/SkinPicture.h"
#include "chrome/Sonvale_RectPushBtn.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace korvel {

namespace {

// The main window's face at a pixel height. The layout is drawn for a
// narrow 11- and 13-pixel sans serif; DejaVu Sans Condensed keeps every
// caption inside its control at those heights.
QFont MainFormFont(int pixelHeight)
{
    QFont face(QStringLiteral("DejaVu Sans"));
    face.setStretch(QFont::SemiCondensed);
    // A size in pixels, not points, keeps the text the same height at any screen resolution
    // setting, to match control rectangles that are fixed in pixels.
    face.setPixelSize(pixelHeight);
    return face;
}

// Holding a pointer to a member, not to a button, lets the table be constant and exist before any
// form does; form.*skin.button finds the real button later.
struct ImageButtonSkin {
    TSonvale_RectPushBtn* TMainForm::*button;
    const char* pictures; // "<name>Up.jpg" and "<name>Down.jpg"; empty: chosen by the button's width
    const char* accessibleName; // for a button without a caption
};

// Rows with an empty name share pictures by width: Settings and About are both 120 wide, so both
// use Button120Up.jpg and Button120Down.jpg. A caption-less button needs an accessible name here,
// or a screen reader gets an empty one.
const ImageButtonSkin kImageButtons[] = {
    {&TMainForm::ChangeMailInformationButton, "", nullptr},
    {&TMainForm::SettingsButton, "", nullptr},
    {&TMainForm::AboutButton, "", nullptr},
    {&TMainForm::StartCheckingButton, "", nullptr},
    {&TMainForm::StopCheckingButton, "", nullptr},
    {&TMainForm::VelmoraWebLinkButton, "", nullptr},
    {&TMainForm::HelpButton, "Help", "Help"},
    {&TMainForm::MinimizeButton, "Minimize", "Minimize"},
    {&TMainForm::MaximizeButton, "Close", "Close"},
};

// A failed load is logged and the null image is still returned, so callers pass it on without a
// check.
QImage LoadPicture(const QString& folder, const QString& name)
{
    QString error;
    QImage picture = LoadJpegFile(QDir(folder).filePath(name), &error);
    if (picture.isNull())
        qCWarning(lcChrome).noquote() << "Skin picture not loaded:" << error;
    return picture;
}

// The form owns the picture as its child. lower() puts it beneath every sibling present at that
// moment, including a background made earlier.
TSkinPicture* MakeBackground(QWidget& form, const QString& folder, const char* picture, int height)
{
    auto* background = new TSkinPicture(QDir(folder).filePath(QString::fromLatin1(picture)), &form);
    background->setGeometry(0, 0, TMainForm::kWidth, height);
    background->lower();
    return background;
}

// The button must already have its final width and caption: the width is read once for the file
// name, and the caption is copied as the accessible name, so later changes to either do not carry
// over.
void SkinImageButton(TSonvale_RectPushBtn& button, const ImageButtonSkin& skin, const QString& folder)
{
    const QString name
        = *skin.pictures ? QString::fromLatin1(skin.pictures) : QStringLiteral("Button%1").arg(button.width());
    button.SetUpImage(LoadPicture(folder, name + QStringLiteral("Up.jpg")));
    button.SetDownImage(LoadPicture(folder, name + QStringLiteral("Down.jpg")));
    button.SetButtonUpCaptionColor(Qt::black);
    button.SetButtonDownCaptionColor(Qt::blue);
    button.SetAlterState(true);
    button.setAccessibleName(skin.accessibleName ? QString::fromLatin1(skin.accessibleName) : button.Caption());
}

QFont BoldFont(int pixelHeight)
{
    QFont bold = MainFormFont(pixelHeight);
    bold.setBold(true);
    return bold;
}

void StyleLabel(QLabel& label)
{
    label.setFont(BoldFont(kLabelFontPixels));
    label.setAlignment(Qt::AlignCenter);
    // A label does not paint its own background by default; without this the black Window colour
    // would not show and the picture would lie behind the white text.
    label.setAutoFillBackground(true);
    QPalette colours = label.palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    label.setPalette(colours);
}

} // namespace

void ApplyMainFormLook(TMainForm& form, const QString& skinFolder)
{
    // Changing a window flag hides a window that is already visible, so this belongs before the
    // form is shown.
    form.setWindowFlag(Qt::FramelessWindowHint, true);
    // Children without a font of their own inherit this one; the labels, the user name box, the
    // combo box and the memo get bold ones below.
    form.setFont(MainFormFont(kControlFontPixels));

    // The second background is lowered beneath the first, so the one with the memo covers the
    // other while it is visible, and hiding it uncovers the plain one.
    form.BackgroundImageWithMemo
        = MakeBackground(form, skinFolder, kBackgroundWithMemoPicture, TMainForm::kHeightWithStatus);
    form.BackgroundImage = MakeBackground(form, skinFolder, kBackgroundPicture, TMainForm::kHeightWithoutStatus);

    for (const auto& skin : kImageButtons)
        SkinImageButton(*(form.*skin.button), skin, skinFolder);

    for (const char* name : {"Label1", "Label2", "Label3"}) {
        if (auto* label = form.findChild<QLabel*>(QString::fromLatin1(name)))
            StyleLabel(*label);
    }

    form.UserNameBox->setFont(BoldFont(kControlFontPixels));
    form.CheckMailTimeComboBox->setFont(BoldFont(kControlFontPixels));
    form.ConnectionMessageMemo->setFont(BoldFont(kControlFontPixels));
    form.UserNameBox->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
    // Keyboard focus shows as a dotted frame, as on the image buttons.
    form.CheckMailTimeComboBox->setStyleSheet(QStringLiteral(
        "QComboBox { background: rgb(192,192,129); color: black; border: 1px solid black; padding-left: 3px; }"
        "QComboBox:focus { border: 2px dotted black; padding-left: 2px; }"
        "QComboBox QAbstractItemView { background: rgb(192,192,129); color: black;"
        " selection-background-color: rgb(40,52,66); selection-color: white; }"));
    // The memo's scroll bar in the skin's slate, with the skin's arrow
    // buttons, so the pane reads as one piece.
    QDir::setSearchPaths(QString::fromLatin1(kSkinSearchPrefix), {skinFolder});
    // The skin: addresses resolve through the search path set just above, which holds for the
    // whole application. The bar's 14-pixel margins at top and bottom make room for the two
    // 14-pixel arrow buttons. The border stays 1 pixel wide with focus, so the text does not
    // shift.
    form.ConnectionMessageMemo->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: rgb(0,128,0); color: black; border: 1px solid rgb(0,128,0); }"
        "QPlainTextEdit:focus { border: 1px dotted black; }"
        "QScrollBar:vertical { background: rgb(27,36,47); width: 14px; margin: 14px 0 14px 0; }"
        "QScrollBar::handle:vertical { background: rgb(150,164,178); min-height: 16px; margin: 1px 2px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
        " { background: none; border: none; height: 14px; subcontrol-origin: margin; }"
        "QScrollBar::sub-line:vertical { subcontrol-position: top; }"
        "QScrollBar::add-line:vertical { subcontrol-position: bottom; }"
        "QScrollBar::up-arrow:vertical { width: 14px; height: 14px; image: url(skin:ArrowUp.png); }"
        "QScrollBar::up-arrow:vertical:pressed { image: url(skin:ArrowUpPressed.png); }"
        "QScrollBar::down-arrow:vertical { width: 14px; height: 14px; image: url(skin:ArrowDown.png); }"
        "QScrollBar::down-arrow:vertical:pressed { image: url(skin:ArrowDownPressed.png); }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

} // namespace korvel
