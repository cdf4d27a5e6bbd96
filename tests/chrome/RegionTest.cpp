// TRegion on a window of its own: which presses start a move, the move of
// our own where the window system refuses, stay-on-top asked only for a
// change, the owner check, and the region data it keeps.

#include "chrome/Region.h"
#include "chrome/Sonvale_RectPushBtn.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Kept by the fixture and not inside the platform, because the platform is handed over to TRegion.
// The counts can thus still be read after the region is deleted.
struct PlatformCalls {
    int moves = 0;
    bool moveRefused = false;
    std::vector<bool> staysOnTop;
};

class RecordingPlatform : public TRegion::Platform {
public:
    explicit RecordingPlatform(PlatformCalls& calls)
        : calls_(calls)
    {
    }
    bool StartSystemMove(QWidget&) override
    {
        ++calls_.moves;
        // The request is counted even when it is refused. A false answer is what makes TRegion
        // move the window itself.
        return !calls_.moveRefused;
    }
    void SetStaysOnTop(QWidget&, bool onTop) override { calls_.staysOnTop.push_back(onTop); }

private:
    PlatformCalls& calls_;
};

// The global place is passed in and not worked out from the widget, so a test can describe a
// pointer path that does not depend on where the window has moved meanwhile.
void SendMouse(QWidget& widget, QEvent::Type type, Qt::MouseButton button, QPoint at, QPoint global,
               Qt::MouseButtons held)
{
    QMouseEvent event(type, at, global, button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void Press(QWidget& widget, Qt::MouseButton button = Qt::LeftButton)
{
    SendMouse(widget, QEvent::MouseButtonPress, button, { 5, 5 }, widget.mapToGlobal(QPoint(5, 5)), button);
    // The release ends whatever the press began, so one Press leaves no drag behind for the next.
    SendMouse(widget, QEvent::MouseButtonRelease, button, { 5, 5 }, widget.mapToGlobal(QPoint(5, 5)), Qt::NoButton);
}

class RegionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window_.setGeometry(50, 50, 300, 200);
        label_->setGeometry(10, 10, 80, 20);
        edit_->setGeometry(10, 40, 80, 20);
        button_->setGeometry(10, 70, 80, 20);
        region_ = new TRegion(&window_, std::make_unique<RecordingPlatform>(calls_));
        // The tests start draggable; a fresh region is not, as StartsWithItsStoredValuesEmpty
        // shows.
        region_->SetDragable(true);
    }

    QWidget window_;
    QLabel* label_ = new QLabel(QStringLiteral("Label"), &window_);
    QLineEdit* edit_ = new QLineEdit(&window_);
    TSonvale_RectPushBtn* button_ = new TSonvale_RectPushBtn(&window_);
    PlatformCalls calls_;
    TRegion* region_ = nullptr;
};

TEST_F(RegionTest, ALeftPressOnTheSurfaceOrALabelAsksForAMoveAPressAChildTakesDoesNot)
{
    Press(window_);
    EXPECT_EQ(calls_.moves, 1) << "the surface";
    // QLabel ignores mouse presses, and Qt then offers an ignored press to the parent, here the
    // window.
    Press(*label_);
    EXPECT_EQ(calls_.moves, 2) << "a label takes no press: it reaches the window";
    Press(*edit_);
    Press(*button_);
    EXPECT_EQ(calls_.moves, 2) << "an edit box and a button keep their presses";
    Press(window_, Qt::RightButton);
    EXPECT_EQ(calls_.moves, 2) << "only the left button drags";

    region_->SetDragable(false);
    Press(window_);
    EXPECT_EQ(calls_.moves, 2) << "not draggable";

    // Turned on again first, so that only the deletion can explain why the last press asks for
    // nothing.
    region_->SetDragable(true);
    delete region_;
    Press(window_);
    EXPECT_EQ(calls_.moves, 2) << "gone with its component";
}

TEST_F(RegionTest, WhereTheWindowSystemRefusesTheWindowFollowsTheMouseUntilRelease)
{
    calls_.moveRefused = true;
    window_.show();
    ASSERT_TRUE(WaitUntil([this] { return window_.windowHandle() && window_.windowHandle()->isExposed(); }));
    // Read after the window is exposed, since the window system may have placed it somewhere other
    // than the geometry asked for.
    const QPoint start = window_.pos();
    const QPoint grab = window_.mapToGlobal(QPoint(20, 20));
    SendMouse(window_, QEvent::MouseButtonPress, Qt::LeftButton, { 20, 20 }, grab, Qt::LeftButton);
    // The pointer goes from grab to grab + (30, 20), so the window must shift by the same (30, 20)
    // from where it started.
    SendMouse(window_, QEvent::MouseMove, Qt::NoButton, { 50, 40 }, grab + QPoint(30, 20), Qt::LeftButton);
    // The window system may apply a move late, so the new place is waited for and not checked at
    // once.
    EXPECT_TRUE(WaitUntil([&] { return window_.pos() == start + QPoint(30, 20); }));
    SendMouse(window_, QEvent::MouseButtonRelease, Qt::LeftButton, { 50, 40 }, grab + QPoint(30, 20), Qt::NoButton);
    // The event claims the left button is still held, so the button state cannot be what keeps the
    // window still; only the ended move can.
    SendMouse(window_, QEvent::MouseMove, Qt::NoButton, { 60, 60 }, grab + QPoint(100, 100), Qt::LeftButton);
    // Gives an unwanted move time to show before the place is checked.
    ProcessEventsFor(50);
    EXPECT_EQ(window_.pos(), start + QPoint(30, 20)) << "the move ended with the release";
}

TEST_F(RegionTest, AlwaysOnTopAsksTheWindowSystemOnlyForAChange)
{
    EXPECT_FALSE(region_->AlwaysOnTop());
    region_->SetAlwaysOnTop(false);
    EXPECT_TRUE(calls_.staysOnTop.empty()) << "already not on top";
    region_->SetAlwaysOnTop(true);
    EXPECT_EQ(calls_.staysOnTop, std::vector<bool> { true });
    EXPECT_TRUE(region_->AlwaysOnTop());
}

TEST(Region, TheRealStayOnTopKeepsTheWindowShown)
{
    QWidget window;
    window.show();
    // Built without a platform of its own, so this one asks the real window system.
    TRegion region(&window);
    region.SetAlwaysOnTop(true);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Qt hides a window when its flags are changed through setWindowFlags, so staying visible
    // takes a step of its own.
    EXPECT_TRUE(window.isVisible());
    region.SetAlwaysOnTop(false);
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST(Region, TheOwnerMustBeAWindow)
{
    QWidget window;
    QWidget child(&window);
    // Both kinds of bad owner are tried: none at all, and a widget that sits inside a window.
    for (QWidget* owner : { static_cast<QWidget*>(nullptr), &child }) {
        try {
            TRegion region(owner);
            // Without this a constructor that throws nothing would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const ENotifyError& error) {
            EXPECT_STREQ(error.what(), "Owner must be a TForm!");
        }
    }
    EXPECT_TRUE(window.children().contains(&child)) << "no component left behind on the child";
}

TEST_F(RegionTest, StartsWithItsStoredValuesEmpty)
{
    TRegion fresh(&window_);
    EXPECT_FALSE(fresh.Dragable());
    EXPECT_EQ(fresh.OrigionX(), 0);
    EXPECT_EQ(fresh.OrigionY(), 0);
    EXPECT_TRUE(fresh.RgnData().isEmpty());
    EXPECT_TRUE(fresh.RgnFileName().isEmpty());
    EXPECT_FALSE(fresh.StoresRgnData()) << "empty data is not stored";
}

TEST_F(RegionTest, TheRegionFileNameKeepsTheBareNameAndLoadsAFileThatExists)
{
    TempFolder folder;
    const QString path = folder.FilePath(QStringLiteral("Skin.rgn"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The literal carries its own length, so the zero bytes are written too and all 10 bytes reach
    // the file. A plain C string would end at the first zero.
    file.write(QByteArrayLiteral("\x20\x00\x00\x00region"));
    file.close();

    region_->SetRgnFileName(path);
    EXPECT_EQ(region_->RgnFileName(), QStringLiteral("Skin.rgn"));
    EXPECT_EQ(region_->RgnData(), QByteArrayLiteral("\x20\x00\x00\x00region"));
    EXPECT_TRUE(region_->StoresRgnData());

    region_->SetRgnFileName(QString());
    EXPECT_EQ(region_->RgnFileName(), QStringLiteral("Skin.rgn")) << "an empty name changes nothing";

    // The name is taken even though no such file exists; only the loading is skipped, so name and
    // data no longer belong together.
    region_->SetRgnFileName(folder.FilePath(QStringLiteral("Missing.rgn")));
    EXPECT_EQ(region_->RgnFileName(), QStringLiteral("Missing.rgn"));
    EXPECT_EQ(region_->RgnData(), QByteArrayLiteral("\x20\x00\x00\x00region")) << "a missing file keeps the data";

    TRegion ancestor(&window_);
    ancestor.LoadFromFile(path);
    // Data counts as worth storing only where it differs from the ancestor's. The two regions
    // loaded the same file separately, so it is the content that is compared.
    EXPECT_FALSE(region_->StoresRgnData(&ancestor)) << "the same bytes as the ancestor";
    QBuffer other;
    other.setData(QByteArrayLiteral("other"));
    other.open(QIODevice::ReadOnly);
    ancestor.LoadFromStream(other);
    EXPECT_TRUE(region_->StoresRgnData(&ancestor));
}

TEST_F(RegionTest, RegionDataOverItsLimitOrUnreadableIsRefusedAndTheOldDataKept)
{
    QBuffer small;
    small.setData(QByteArrayLiteral("kept"));
    small.open(QIODevice::ReadOnly);
    region_->LoadFromStream(small);

    QBuffer atLimit;
    // The limit itself is still allowed; one byte more, further down, is the first size refused.
    atLimit.setData(QByteArray(TRegion::kMaxRgnDataBytes, 'r'));
    atLimit.open(QIODevice::ReadOnly);
    region_->LoadFromStream(atLimit);
    EXPECT_EQ(region_->RgnData().size(), TRegion::kMaxRgnDataBytes);

    // The first load read this buffer to its end, so it is rewound before being loaded again. This
    // puts "kept" back as the old data that the refusals below must leave alone.
    small.seek(0);
    region_->LoadFromStream(small);
    QBuffer over;
    over.setData(QByteArray(TRegion::kMaxRgnDataBytes + 1, 'r'));
    over.open(QIODevice::ReadOnly);
    EXPECT_THROW(region_->LoadFromStream(over), ENotifyError);
    EXPECT_EQ(region_->RgnData(), QByteArrayLiteral("kept"));

    // A file that cannot be opened raises the same error type as data that is too large.
    EXPECT_THROW(region_->LoadFromFile(QStringLiteral("/nonexistent/Skin.rgn")), ENotifyError);
    EXPECT_EQ(region_->RgnData(), QByteArrayLiteral("kept"));
}

} // namespace
} // namespace korvel::test
