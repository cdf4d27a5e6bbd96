// The main window's final look: every control at its place and size in
// both heights, no frame, the right background for each height, the skin's
// pictures on the buttons, captions that fit, and names for screen readers.

#include "MainFormFixture.h"

#include "app/MainFormLook.h"
#include "chrome/Region.h"
#include "chrome/SkinPicture.h"

#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "tests/support/WaitUntil.h"

#include <cstdlib>

namespace korvel::test {
namespace {

// Builds a fresh main window for each test and compares its geometry, flags, pictures and grabbed
// pixels with fixed expectations. Start() makes the window and its dialogs without showing it, so
// tests that need painting over time, focus or a visible scroll bar call show() themselves and the
// rest work on a hidden window. Input is simulated by calling click() or by sending events
// straight to a control, so no real mouse or keyboard is involved. Where the outcome depends on
// the window system or the event loop, WaitUntil gives it time before the check goes on.
class MainFormLookTest : public MainFormFixture { };

// One expected position: the name goes into failure messages, and rect is x, y, width and height
// relative to the control's parent, as geometry() reports it.
struct Place {
    const char* name;
    QWidget* control;
    QRect rect;
};

// The expected places for both heights in one table, since nothing moves when the pane is
// switched. The start and stop buttons share one rectangle, as do the top left corners of the two
// backgrounds.
std::vector<Place> Layout(TMainForm& form)
{
    // The labels are looked up by object name. findChild gives null for a name that is not there,
    // so a caller must test the pointer before using it.
    const auto label = [&form](const char* name) { return form.findChild<QLabel*>(QString::fromLatin1(name)); };
    return {
        {"Label2", label("Label2"), {34, 66, 91, 16}},
        {"UserNameBox", form.UserNameBox, {132, 64, 219, 21}},
        {"ChangeMailInformationButton", form.ChangeMailInformationButton, {98, 90, 190, 28}},
        {"SettingsButton", form.SettingsButton, {372, 77, 120, 28}},
        {"AboutButton", form.AboutButton, {370, 128, 120, 28}},
        {"Label1", label("Label1"), {34, 134, 133, 16}},
        {"CheckMailTimeComboBox", form.CheckMailTimeComboBox, {178, 131, 173, 21}},
        {"StartCheckingButton", form.StartCheckingButton, {62, 166, 150, 28}},
        {"StopCheckingButton", form.StopCheckingButton, {62, 166, 150, 28}},
        {"VelmoraWebLinkButton", form.VelmoraWebLinkButton, {286, 164, 190, 28}},
        {"DisplayConnectionStatusCheckBox", form.DisplayConnectionStatusCheckBox, {29, 206, 14, 15}},
        {"Label3", label("Label3"), {44, 206, 133, 16}},
        {"ConnectionMessageMemo", form.ConnectionMessageMemo, {30, 229, 460, 78}},
        {"HelpButton", form.HelpButton, {424, 10, 25, 22}},
        {"MinimizeButton", form.MinimizeButton, {454, 10, 26, 22}},
        {"MaximizeButton", form.MaximizeButton, {484, 10, 26, 22}},
        {"BackgroundImage", form.BackgroundImage, {0, 0, 521, 245}},
        {"BackgroundImageWithMemo", form.BackgroundImageWithMemo, {0, 0, 521, 330}},
    };
}

TEST_F(MainFormLookTest, EveryControlSitsAtItsPlaceInBothHeights)
{
    auto form = Start();
    ASSERT_TRUE(form->DisplayConnectionStatusCheckBox->isChecked()) << "no settings file: the pane shows";
    for (const bool withStatus : {true, false}) {
        // Clicks only when the state differs. The first pass wants the pane and finds the box
        // ticked, so nothing is clicked; the second clicks once and the height goes from 330 to
        // 245.
        if (form->DisplayConnectionStatusCheckBox->isChecked() != withStatus)
            form->DisplayConnectionStatusCheckBox->click();
        EXPECT_EQ(form->size(), QSize(521, withStatus ? 330 : 245));
        // The window is never shown here, so isVisible() would be false for all of them.
        // isVisibleTo() tells whether the control would show if the window did.
        EXPECT_EQ(form->BackgroundImageWithMemo->isVisibleTo(form.get()), withStatus);
        EXPECT_EQ(form->BackgroundImage->isVisibleTo(form.get()), !withStatus);
        EXPECT_EQ(form->ConnectionMessageMemo->isVisibleTo(form.get()), withStatus);
        for (const auto& place : Layout(*form)) {
            ASSERT_NE(place.control, nullptr) << place.name;
            EXPECT_EQ(place.control->geometry(), place.rect) << place.name;
        }
    }
    // The loop ends with the pane off. The switch spans y 206 to 221 and so still lies inside the
    // 245 high window, while the memo starts at 229 and would run past its bottom edge.
    EXPECT_TRUE(form->DisplayConnectionStatusCheckBox->isVisibleTo(form.get())) << "the switch stays without the pane";
}

TEST_F(MainFormLookTest, TheWindowHasNoFrameAndDragsByItsSurface)
{
    auto form = Start();
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(form->Region1->Dragable());
    EXPECT_FALSE(form->Region1->AlwaysOnTop());
    // The backgrounds lie beneath every control.
    EXPECT_EQ(form->children().indexOf(form->BackgroundImage), 0);
    // Qt keeps child widgets in stacking order, lowest first, so index 0 is painted first.
    // children() also lists objects that are not widgets: any child made before the backgrounds
    // would shift these indexes.
    EXPECT_EQ(form->children().indexOf(form->BackgroundImageWithMemo), 1);
}

TEST_F(MainFormLookTest, ButtonsWearTheSkinWithBlackAndBlueCaptions)
{
    auto form = Start();
    const std::vector<TSonvale_RectPushBtn*> buttons = {form->ChangeMailInformationButton,
                                                        form->SettingsButton,
                                                        form->AboutButton,
                                                        form->StartCheckingButton,
                                                        form->StopCheckingButton,
                                                        form->VelmoraWebLinkButton,
                                                        form->HelpButton,
                                                        form->MinimizeButton,
                                                        form->MaximizeButton};
    for (auto* button : buttons) {
        // Equal sizes also catch a picture that failed to load, because an empty image measures 0
        // by 0.
        EXPECT_EQ(button->UpImage().size(), button->size()) << button->Caption().toStdString();
        EXPECT_EQ(button->DownImage().size(), button->size()) << button->Caption().toStdString();
        EXPECT_EQ(button->ButtonUpCaptionColor(), QColor(Qt::black));
        EXPECT_EQ(button->ButtonDownCaptionColor(), QColor(Qt::blue));
        EXPECT_TRUE(button->AlterState());
        // Tab reaches the button but a mouse click does not move the focus to it.
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    }
}

// A decoded background takes several hundred kilobytes: only the one on the
// screen holds its picture, and only while it is being drawn; neither does
// while the window is hidden.
TEST_F(MainFormLookTest, OnlyTheBackgroundBeingDrawnHoldsItsPicture)
{
    auto form = Start();
    const QSize none(0, 0); // no picture held
    // The sizes held now, the background for the low window first and the one for the high window
    // second. It is called anew for each check, because the pictures come and go.
    const auto pictures = [&form] {
        return std::pair(form->BackgroundImage->Picture().size(), form->BackgroundImageWithMemo->Picture().size());
    };
    EXPECT_EQ(pictures(), std::pair(none, none)) << "not shown yet";
    form->show();
    ASSERT_TRUE(form->DisplayConnectionStatusCheckBox->isChecked());
    // Checked straight after show(): the picture must already be there, and it is given up only
    // later, while WaitUntil lets events run.
    EXPECT_EQ(pictures(), std::pair(none, QSize(521, 330)));
    // Once drawn, the window system keeps the pixels and the picture goes.
    EXPECT_TRUE(WaitUntil([&] { return pictures() == std::pair(none, none); }));
    // A later paint reads it again and draws it as decoded, pixel for pixel.
    const QImage drawn = form->BackgroundImageWithMemo->grab().toImage();
    // The grab above painted the control and so brought its picture back. It has to be read
    // through this reference before events run again, since a drawn picture is dropped.
    const QImage& picture = form->BackgroundImageWithMemo->Picture();
    ASSERT_EQ(picture.size(), QSize(521, 330));
    // Two opposite corners, each 3 pixels in from the edge, and the middle. A shifted or scaled
    // drawing would show up at one of them wherever the picture has detail.
    for (const QPoint at : {QPoint(3, 3), QPoint(260, 165), QPoint(517, 326)})
        EXPECT_EQ(drawn.pixel(at), picture.pixel(at)) << at.x() << ',' << at.y();
    form->DisplayConnectionStatusCheckBox->click();
    // Switching the height hands the picture over at once: the low background has loaded its own
    // and the high one holds nothing.
    EXPECT_EQ(pictures(), std::pair(QSize(521, 245), none));
    form->hide();
    // Hiding has to drop the picture directly, without waiting for a paint, because a hidden
    // window gets none.
    EXPECT_EQ(pictures(), std::pair(none, none));
    form->show();
    EXPECT_EQ(pictures(), std::pair(QSize(521, 245), none));
}

// The top edge of a control as drawn: dotted when it has both dark and
// light pixels.
bool TopEdgeIsDotted(QWidget& control)
{
    // Counts dark pixels in row 0, leaving out 4 at each end so that the corners do not matter. In
    // a drawing 173 wide, 165 pixels are looked at: 0 dark means no frame, 165 a solid line, and 1
    // to 164 counts as dotted.
    const QImage drawn = control.grab().toImage();
    int dark = 0;
    for (int x = 4; x < drawn.width() - 4; ++x)
        dark += qGray(drawn.pixel(x, 0)) < 40 ? 1 : 0;
    return dark > 0 && dark < drawn.width() - 8;
}

TEST_F(MainFormLookTest, TheIntervalBoxAndTheStatusPaneShowKeyboardFocusWithADottedFrame)
{
    auto form = Start();
    form->show();
    form->activateWindow();
    // A control has keyboard focus only in the active window, so without this wait the focus
    // checks below could fail for reasons outside the form.
    ASSERT_TRUE(WaitUntil([&] { return form->isActiveWindow(); }));
    for (QWidget* control : std::vector<QWidget*> {form->CheckMailTimeComboBox, form->ConnectionMessageMemo}) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Moves the focus elsewhere first, so that the plain edge is seen before the dotted one.
        // On the second pass this also takes the focus away from the interval box.
        form->StartCheckingButton->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(TopEdgeIsDotted(*control));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(WaitUntil([&] { return control->hasFocus(); }));
        EXPECT_TRUE(TopEdgeIsDotted(*control));
    }
    form->close();
}

TEST_F(MainFormLookTest, TheStatusPanesScrollBarWearsTheSkinsArrows)
{
    auto form = Start();
    // Forty lines are far more than a pane 78 pixels high can hold, which makes the vertical
    // scroll bar appear.
    for (int line = 0; line < 40; ++line)
        form->ConnectionMessageMemo->appendPlainText(QStringLiteral("Status line %1").arg(line));
    form->show();
    QScrollBar* bar = form->ConnectionMessageMemo->verticalScrollBar();
    ASSERT_TRUE(WaitUntil([&] { return bar->isVisible(); }));
    const QImage drawn = bar->grab().toImage();
    const struct {
        const char* picture;
        // Top left corner of the arrow inside the grabbed bar. The lower one is 14 pixels high and
        // ends at the bottom, so in a bar 74 high it would start at y 60.
        QPoint at;
    } arrows[] = {{"skin:ArrowUp.png", QPoint(0, 0)}, {"skin:ArrowDown.png", QPoint(0, drawn.height() - 14)}};
    for (const auto& arrow : arrows) {
        SCOPED_TRACE(arrow.picture);
        const QImage picture(QString::fromLatin1(arrow.picture));
        // A picture missing from the skin loads as an empty image, so the size check stops the
        // test before pixels outside it are read.
        ASSERT_EQ(picture.size(), QSize(14, 14)) << "not in the skin";
        // The light triangle in the middle and the plate around it.
        for (const QPoint point : {QPoint(7, 7), QPoint(2, 2), QPoint(11, 11)}) {
            const QColor expected = picture.pixelColor(point);
            const QColor shown = drawn.pixelColor(arrow.at + point);
            // Adds up the differences of the three colour channels and allows 24 in all, leaving
            // room for small drawing differences: 8 in each channel passes, 9, 8 and 8 makes 25
            // and fails.
            EXPECT_LE(std::abs(shown.red() - expected.red()) + std::abs(shown.green() - expected.green())
                          + std::abs(shown.blue() - expected.blue()),
                      24)
                << point.x() << "," << point.y();
        }
    }
    form->close();
}

TEST_F(MainFormLookTest, EveryCaptionFitsItsControl)
{
    auto form = Start();
    for (const char* name : {"Label1", "Label2", "Label3"}) {
        auto* label = form->findChild<QLabel*>(QString::fromLatin1(name));
        const QFontMetrics metrics(label->font());
        EXPECT_TRUE(label->font().bold()) << name;
        // pixelSize() is -1 for a font set in points, so this also demands that the font was given
        // in pixels and does not grow with the screen's resolution.
        EXPECT_EQ(label->font().pixelSize(), kLabelFontPixels) << name;
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << name;
        EXPECT_LE(metrics.height(), label->height()) << name;
    }
    for (auto* button : form->findChildren<TSonvale_RectPushBtn*>()) {
        // Measures in bold, the wider face, on a copy that leaves the button's own font untouched.
        QFont bold = button->font();
        bold.setBold(true);
        EXPECT_EQ(bold.pixelSize(), kControlFontPixels);
        const QFontMetrics metrics(bold);
        // Keeps 4 pixels beside the caption: on a button 190 wide, a caption of 186 passes and one
        // of 187 fails.
        EXPECT_LE(metrics.horizontalAdvance(button->Caption()) + 4, button->width()) << button->Caption().toStdString();
        EXPECT_LE(metrics.height(), button->height()) << button->Caption().toStdString();
    }
    const QFontMetrics combo(form->CheckMailTimeComboBox->font());
    EXPECT_TRUE(form->CheckMailTimeComboBox->font().bold());
    // Of the box's 173 pixels, 30 are kept free beside the text, which leaves 143 for this entry.
    EXPECT_LE(combo.horizontalAdvance(QStringLiteral("10 Minutes")) + 30, form->CheckMailTimeComboBox->width());
}

TEST_F(MainFormLookTest, ImageButtonsCarryTheirNamesForScreenReaders)
{
    auto form = Start();
    // The button held in MaximizeButton must announce itself as Close, because pressing it closes
    // the window.
    const std::pair<QWidget*, const char*> names[] = {
        {form->HelpButton, "Help"},         {form->MinimizeButton, "Minimize"},
        {form->MaximizeButton, "Close"},    {form->StartCheckingButton, "Start Checking"},
        {form->SettingsButton, "Settings"},
    };
    for (const auto& [button, name] : names) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(accessible, nullptr) << name;
        EXPECT_EQ(accessible->role(), QAccessible::Button) << name;
        EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromLatin1(name));
    }
}

TEST_F(MainFormLookTest, ThePressedPictureShowsWhileHeldAndTheCommandRunsOnRelease)
{
    auto form = Start();
    auto* button = form->MaximizeButton;
    // Taken before the press as the picture to compare with. grab() renders the button even though
    // the window is not shown.
    const QImage released = button->grab().toImage();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    const QImage pressed = button->grab().toImage();
    // The first check proves that the look changed, the second that it changed to the pressed
    // picture. Both rest on pixel (12, 3) differing between the two pictures, so new skin pictures
    // must keep that or the point must move.
    EXPECT_NE(pressed.pixelColor(12, 3), released.pixelColor(12, 3));
    EXPECT_EQ(pressed.pixelColor(12, 3), button->DownImage().pixelColor(12, 3));
    // The buttons argument is the state after the event, hence none held. The position stays
    // inside the button, so the release completes a click.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    EXPECT_TRUE(QFile::exists(folder_.FilePath(QStringLiteral("KORVEL.INI"))))
        << "the cross closes through the close sequence, which writes the settings";
}

// Counts the F1 releases that reach the main window itself.
class F1Watcher : public QObject {
public:
    int releases = 0;
    // Sees what is delivered to the object it is installed on. It returns false so that the event
    // goes on to the window as if nobody were watching.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F1)
            ++releases;
        return false;
    }
};

TEST_F(MainFormLookTest, F1ReleasedOnAnyControlReachesTheWindow)
{
    auto form = Start();
    F1Watcher watcher;
    form->installEventFilter(&watcher);
    const std::pair<QWidget*, const char*> controls[] = {
        {form->StartCheckingButton, "a button"},
        {form->CheckMailTimeComboBox, "the interval box"},
        {form->DisplayConnectionStatusCheckBox, "the status switch"},
        {form->ConnectionMessageMemo, "the status memo"},
        {form.get(), "the window"},
    };
    for (const auto& [control, name] : controls) {
        const int before = watcher.releases;
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
        // Qt passes a key event that a control ignores on to its parent, which is how the release
        // gets to the window. A control that accepted F1 would end the journey there.
        QApplication::sendEvent(control, &release);
        // Exactly one more: a control that both forwarded the key itself and let Qt pass it on
        // would count twice.
        EXPECT_EQ(watcher.releases, before + 1) << name;
    }
}

} // namespace
} // namespace korvel::test
