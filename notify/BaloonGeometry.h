#pragma once
// Where the Messages window goes and how tall it is: at the bottom right of
// the primary screen, just above a panel along the bottom edge, as tall as
// its summary text needs. Plain arithmetic, so it is tested without a screen.

#include <QRect>

namespace korvel {

struct BaloonPlacement {
    int Left = 0;
    int Top = 0;
    bool MoveTop = false; // false: the window keeps its top edge
    int Height = 0; // of the whole window, frame included
};

// screen and available are the primary screen's geometry and its available
// part (without panels); maximizedHeight is the bottom edge of the available
// part when the window was made, 0 when it was unknown; windowWidth is the
// whole window's width; textHeight the summary text's height word-wrapped in
// the window.
//
// With d = screen height - available height (about a bottom panel's height):
// the height is d + 15 + textHeight + 50, made 2 * d lower when that is more
// than the screen's height, and never more than the available height, so a
// very long text does not push the window off the screen. The right edge
// sits 15 from the available right edge; the bottom edge at maximizedHeight,
// or higher when the available part now ends higher. Width, height and
// edges are the frame's (the window manager's decoration included), and the
// frame always lies inside the available part.
BaloonPlacement PlaceBaloon(const QRect& screen, const QRect& available, int maximizedHeight, int windowWidth,
                            int textHeight);

} // namespace korvel
