// The image push button's looks, decided by its state and proved on the
// pixels it paints: which picture, the caption's colour and place, and
// which presses, releases and keys change the look or click.

#include "chrome/Sonvale_RectPushBtn.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Each look gets its own plain colour, so one pixel is enough to tell which picture was painted.
const QColor kUpPicture(200, 0, 0);
const QColor kDownPicture(0, 160, 0);
const QColor kHoverPicture(0, 0, 200);

// The default size matches the geometry SetUp gives the button, so a picture covers the whole face
// and the corner pixel belongs to it. RGB32 has no transparency, so the colour read back equals
// the one filled in.
QImage Filled(const QColor& colour, QSize size = { 60, 24 })
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

void SendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, QPoint at)
{
    // Qt's held buttons describe the state after the event: a press includes its own button, while
    // a release no longer does. Moves sent through here hold nothing either.
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    // sendEvent delivers before it returns, so a test can check the look on the next line without
    // running the event loop.
    QApplication::sendEvent(&widget, &event);
}

void SendKey(QWidget& widget, QEvent::Type type, int key)
{
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on to the button. Returning true would swallow the
        // paint that was just counted.
        return false;
    }
};

class RectPushBtnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        button_.setGeometry(0, 0, 60, 24);
        button_.SetUpImage(Filled(kUpPicture));
        button_.SetDownImage(Filled(kDownPicture));
        button_.installEventFilter(&counter_);
        QObject::connect(&button_, &QAbstractButton::clicked, [this] { ++clicks_; });
    }
    // grab() runs the button's paint code even while the window is hidden, so each call counts as
    // one paint to the button. The pixel (1, 1) lies near the edge, clear of a short centred
    // caption.
    QColor Corner() { return button_.grab().toImage().pixelColor(1, 1); }
    void Show()
    {
        host_.show();
        ASSERT_TRUE(WaitUntil([this] { return host_.windowHandle() && host_.windowHandle()->isExposed(); }));
        // Showing the window paints the button too. Those paints are dropped here so that a test
        // counts only what it causes itself.
        counter_.paints = 0;
    }

    // A window of its own around the button, as on the main window.
    QWidget host_;
    // Must stay declared after host_. Members are destroyed in reverse order, so the button leaves
    // its parent first; the other way round, host_ would delete a child that is not on the heap.
    TSonvale_RectPushBtn button_ { &host_ };
    PaintCounter counter_;
    int clicks_ = 0;
};

TEST(RectPushBtn, StartsReleasedWithTheDefaultSizeAndCaptionColours)
{
    TSonvale_RectPushBtn button;
    EXPECT_EQ(button.size(), QSize(90, 30));
    EXPECT_TRUE(button.IsUp());
    EXPECT_FALSE(button.IsHover());
    EXPECT_FALSE(button.Down());
    EXPECT_TRUE(button.AlterState());
    EXPECT_EQ(button.BorderWidth(), 2);
    EXPECT_EQ(button.ButtonUpCaptionColor(), QColor(Qt::white));
    EXPECT_EQ(button.ButtonDownCaptionColor(), QColor(Qt::blue));
    EXPECT_TRUE(button.Caption().isEmpty());
}

TEST(RectPushBtn, TheCaptionIsCentredWithHalvesRoundedToEven)
{
    // The start is half of room minus extent, and a half goes to the even neighbour: (10 - 5) / 2
    // = 2.5 gives 2, but (10 - 3) / 2 = 3.5 gives 4. A caption wider than its room starts at a
    // negative place by the same rule: (4 - 7) / 2 = -1.5 gives -2, and (4 - 9) / 2 = -2.5 also
    // gives -2.
    const struct {
        int room, extent, start;
    } cases[] = {
        { 10, 4, 3 }, { 10, 5, 2 }, { 10, 3, 4 }, { 10, 10, 0 }, { 4, 7, -2 }, { 4, 5, 0 }, { 4, 9, -2 }, { 4, 11, -4 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TSonvale_RectPushBtn::CentredStart(c.room, c.extent), c.start) << c.room << " " << c.extent;
}

TEST_F(RectPushBtnTest, ALeftPressShowsThePressedLookAndAReleaseInsideClicks)
{
    EXPECT_EQ(Corner(), kUpPicture);
    SendMouse(button_, QEvent::MouseButtonPress, Qt::LeftButton, { 10, 10 });
    EXPECT_FALSE(button_.IsUp());
    EXPECT_TRUE(button_.Down());
    EXPECT_EQ(Corner(), kDownPicture);
    EXPECT_EQ(clicks_, 0) << "the click comes with the release";

    SendMouse(button_, QEvent::MouseButtonRelease, Qt::LeftButton, { 10, 10 });
    EXPECT_TRUE(button_.IsUp());
    EXPECT_FALSE(button_.Down());
    EXPECT_EQ(Corner(), kUpPicture);
    EXPECT_EQ(clicks_, 1);
}

TEST_F(RectPushBtnTest, AReleaseOutsideComesBackUpWithoutAClick)
{
    SendMouse(button_, QEvent::MouseButtonPress, Qt::LeftButton, { 10, 10 });
    // The button is 60 pixels wide, so x = 200 is well outside it while y is still in range.
    SendMouse(button_, QEvent::MouseButtonRelease, Qt::LeftButton, { 200, 10 });
    EXPECT_TRUE(button_.IsUp());
    EXPECT_EQ(Corner(), kUpPicture);
    EXPECT_EQ(clicks_, 0);
}

TEST_F(RectPushBtnTest, TheRightButtonChangesNothing)
{
    SendMouse(button_, QEvent::MouseButtonPress, Qt::RightButton, { 10, 10 });
    EXPECT_TRUE(button_.IsUp());
    EXPECT_EQ(Corner(), kUpPicture);
    SendMouse(button_, QEvent::MouseButtonRelease, Qt::RightButton, { 10, 10 });
    EXPECT_TRUE(button_.IsUp());
    EXPECT_FALSE(button_.Down());
    EXPECT_EQ(clicks_, 0);
}

TEST_F(RectPushBtnTest, WithoutAlterStateAPressShowsNothingAndEachReleaseFlipsTheLook)
{
    // With this off the look is a toggle moved by releases alone: up, then down after the first
    // click, then up after the second. Both releases still count as clicks.
    button_.SetAlterState(false);
    SendMouse(button_, QEvent::MouseButtonPress, Qt::LeftButton, { 10, 10 });
    EXPECT_EQ(Corner(), kUpPicture);
    SendMouse(button_, QEvent::MouseButtonRelease, Qt::LeftButton, { 10, 10 });
    EXPECT_EQ(Corner(), kDownPicture) << "stays pressed after one click";
    EXPECT_TRUE(button_.Down());
    SendMouse(button_, QEvent::MouseButtonPress, Qt::LeftButton, { 10, 10 });
    SendMouse(button_, QEvent::MouseButtonRelease, Qt::LeftButton, { 10, 10 });
    EXPECT_EQ(Corner(), kUpPicture) << "and comes back up after the next";
    EXPECT_EQ(clicks_, 2);
}

TEST_F(RectPushBtnTest, TheMouseOverPictureShowsForOnePaintAndAMissingOneChangesNothing)
{
    // Hidden, the move's own paint does not happen, so the next two grabs
    // are the first and second paints after it.
    button_.SetMouseMoveImage(Filled(kHoverPicture));
    SendMouse(button_, QEvent::MouseMove, Qt::NoButton, { 10, 10 });
    EXPECT_TRUE(button_.IsHover());
    // The order of these checks matters: this grab is the paint that uses up the hover look, so
    // IsHover() is true before it and false after it.
    EXPECT_EQ(Corner(), kHoverPicture);
    EXPECT_FALSE(button_.IsHover());
    EXPECT_EQ(Corner(), kUpPicture);

    // A null image stands for having no mouse-over picture.
    button_.SetMouseMoveImage(QImage());
    SendMouse(button_, QEvent::MouseMove, Qt::NoButton, { 10, 10 });
    EXPECT_EQ(Corner(), kUpPicture) << "no mouse-over picture: the one shown stays";

    // Over a pressed button a move changes nothing.
    button_.SetDown(true);
    SendMouse(button_, QEvent::MouseMove, Qt::NoButton, { 10, 10 });
    EXPECT_FALSE(button_.IsHover());
}

// The leftmost and topmost pixel of the caption's colour, or (-1, -1).
QPoint CaptionCorner(const QImage& image, const QColor& colour)
{
    // (-1, -1) doubles as "colour not found", since no pixel has a negative place.
    QPoint corner(-1, -1);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) {
                // x and y are lowered separately, so the result is the corner of the box around
                // all matches and need not be a match itself: pixels at (5, 2) and (3, 4) give (3,
                // 2).
                corner.setX(corner.x() < 0 ? x : std::min(corner.x(), x));
                corner.setY(corner.y() < 0 ? y : std::min(corner.y(), y));
            }
    return corner;
}

TEST_F(RectPushBtnTest, TheCaptionTakesTheLooksColourAndMovesOnePixelWhenPressed)
{
    button_.SetButtonUpCaptionColor(Qt::white);
    button_.SetButtonDownCaptionColor(Qt::yellow);
    QFont font = button_.font();
    // A fixed pixel size keeps the caption small enough to leave the corner pixel to the picture,
    // which is checked below.
    font.setPixelSize(12);
    button_.setFont(font);
    button_.SetCaption(QStringLiteral("\u2588\u2588")); // full blocks: solid, sharp-edged

    const QImage released = button_.grab().toImage();
    const QPoint up = CaptionCorner(released, Qt::white);
    ASSERT_NE(up, QPoint(-1, -1));
    EXPECT_EQ(released.pixelColor(1, 1), kUpPicture);

    button_.SetDown(true);
    const QImage pressed = button_.grab().toImage();
    // No white may be left: the pressed caption replaces the released one and is not drawn over
    // it.
    EXPECT_EQ(CaptionCorner(pressed, Qt::white), QPoint(-1, -1));
    EXPECT_EQ(CaptionCorner(pressed, Qt::yellow), up + QPoint(1, 1));
    EXPECT_EQ(pressed.pixelColor(1, 1), kDownPicture);

    // An empty caption draws only the picture.
    button_.SetCaption(QString());
    const QImage plain = button_.grab().toImage();
    EXPECT_EQ(CaptionCorner(plain, Qt::yellow), QPoint(-1, -1));
}

TEST_F(RectPushBtnTest, ADisabledButtonLooksTheSame)
{
    button_.SetCaption(QStringLiteral("Settings"));
    const QImage enabled = button_.grab().toImage();
    button_.setEnabled(false);
    // Whole images are compared, so greying either the picture or the caption would fail.
    EXPECT_EQ(button_.grab().toImage(), enabled);
}

TEST_F(RectPushBtnTest, PaintsNowOnlyWhenTheCaptionChangesAndTwiceWhenDownFlipsTheLook)
{
    Show();
    button_.SetCaption(QStringLiteral("About"));
    EXPECT_GE(counter_.paints, 1) << "a new caption paints at once";
    button_.SetCaption(QStringLiteral("About"));
    // Lets paints still waiting from the earlier captions arrive before the count restarts, or
    // they would be blamed on the call below.
    ProcessEventsFor(50);
    counter_.paints = 0;
    button_.SetCaption(QStringLiteral("About"));
    ProcessEventsFor(50);
    EXPECT_EQ(counter_.paints, 0) << "the same caption paints nothing";

    button_.SetDown(true);
    // The event loop has not run since SetDown, so both paints must happen inside the call. The
    // count is not reset afterwards, which is why the next call is expected to bring it to 3.
    EXPECT_EQ(counter_.paints, 2);
    EXPECT_FALSE(button_.IsUp());
    button_.SetDown(true);
    EXPECT_EQ(counter_.paints, 3) << "a look already right is painted once more";
}

TEST_F(RectPushBtnTest, AResizeReappliesTheRectangularRegionAndPaints)
{
    Show();
    button_.resize(80, 30);
    EXPECT_EQ(button_.mask(), QRegion(0, 0, 80, 30));
    EXPECT_GE(counter_.paints, 1);
}

TEST_F(RectPushBtnTest, SpaceEnterAndReturnPressLikeTheMouse)
{
    for (const int key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
        SendKey(button_, QEvent::KeyPress, key);
        EXPECT_EQ(Corner(), kDownPicture) << key;
        EXPECT_EQ(clicks_, 0);
        SendKey(button_, QEvent::KeyRelease, key);
        EXPECT_EQ(Corner(), kUpPicture) << key;
        EXPECT_EQ(clicks_, 1) << key;
        // Each key starts from zero, so the checks for the next one do not depend on the keys
        // before it.
        clicks_ = 0;
    }
    // Other keys go on to the window (F1 is the window's).
    QKeyEvent f1(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    // An ignored key climbs from the button to its parent. The plain host ignores it as well, so
    // the event comes back unaccepted; had the button taken it, the flag would still be set.
    QApplication::sendEvent(&button_, &f1);
    EXPECT_FALSE(f1.isAccepted());
}

} // namespace
} // namespace korvel::test
