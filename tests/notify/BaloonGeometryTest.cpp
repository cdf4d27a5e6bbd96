// Where the Messages window goes for a summary text, over screens and panels.

#include "notify/BaloonGeometry.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct PlacementCase {
    const char* name;
    QRect screen;
    QRect available;
    int maximizedHeight;
    int textHeight;
    BaloonPlacement expected;
    int width = 400; // the frame's
};

TEST(BaloonGeometry, PlacesTheWindowsFrameAboveABottomPanelAtTheRightInsideTheWorkArea)
{
    const PlacementCase cases[] = {
        // d = 40: 40 + 15 + 13 + 50.
        {"bottom panel", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1040, 13, {1505, 922, true, 118}},
        {"no panel", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 1080, 13, {1505, 1002, true, 78}},
        {"panel at the left", {0, 0, 1280, 1024}, {48, 0, 1232, 1024}, 1024, 39, {865, 920, true, 104}},
        // d = 28 from a top panel; the window still ends at the bottom.
        {"panel at the top", {0, 0, 1920, 1080}, {0, 28, 1920, 1052}, 1080, 13, {1505, 974, true, 106}},
        // 30 + 15 + 700 + 50 = 795 is taller than 768: 2 * 30 lower.
        {"taller than the screen", {0, 0, 1024, 768}, {0, 0, 1024, 738}, 738, 700, {609, 3, true, 735}},
        // Never taller than the screen's available part.
        {"very long text", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1040, 100000, {1505, 0, true, 1040}},
        {"huge text", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1040, 2147483000, {1505, 0, true, 1040}},
        // No bottom edge known when the window was made: the top stays.
        {"no maximized height", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 0, 13, {1505, 0, false, 118}},
        // A frame with the window manager's decoration, no panel: 15 + 27 + 50.
        {"framed, no panel", {0, 0, 1280, 800}, {0, 0, 1280, 800}, 800, 27, {863, 708, true, 92}, 402},
        // A panel that appeared after the window was made: above it all the same.
        {"panel added later", {0, 0, 1280, 800}, {0, 0, 1280, 772}, 800, 27, {863, 652, true, 120}, 402},
        {"panel at the left, wider than the rest", {0, 0, 400, 600}, {48, 0, 352, 600}, 600, 13, {48, 522, true, 78},
         402},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BaloonPlacement got = PlaceBaloon(c.screen, c.available, c.maximizedHeight, c.width, c.textHeight);
        EXPECT_EQ(got.Left, c.expected.Left);
        EXPECT_EQ(got.MoveTop, c.expected.MoveTop);
        if (c.expected.MoveTop) {
            EXPECT_EQ(got.Top, c.expected.Top);
            if (c.width <= c.available.width()) {
                EXPECT_TRUE(c.available.contains(QRect(got.Left, got.Top, c.width, got.Height)));
            }
        }
        EXPECT_EQ(got.Height, c.expected.Height);
    }
}

} // namespace
} // namespace korvel
