#include "notify/BaloonGeometry.h"

#include <algorithm>

namespace korvel {

namespace {

constexpr int kTextTop = 15; // the text's rectangle starts 15 below the top
constexpr int kBelowText = 50; // room for the grid's header and the Delete panel
constexpr int kRightGap = 15;
// Far above any screen; keeps the sum below from overflowing for a text of
// any length (the height is cut to the screen afterwards anyway).
constexpr int kTallestText = 1 << 24;

} // namespace

BaloonPlacement PlaceBaloon(const QRect& screen, const QRect& available, int maximizedHeight, int windowWidth,
                            int textHeight)
{
    const int d = screen.height() - available.height();
    BaloonPlacement placement;
    placement.Height = d + kTextTop + std::clamp(textHeight, 0, kTallestText) + kBelowText;
    if (screen.height() < placement.Height)
        placement.Height -= 2 * d;
    placement.Height = std::clamp(placement.Height, 1, std::max(1, available.height()));
    // The whole frame inside the available area: a window wider than it
    // starts at its left edge, and a bottom edge taken before a panel
    // appeared is the panel's top now.
    placement.Left = std::max(available.x(), available.x() + available.width() - windowWidth - kRightGap);
    placement.MoveTop = maximizedHeight > 0;
    if (placement.MoveTop) {
        const int bottom = std::min(maximizedHeight, available.y() + available.height());
        placement.Top = std::max(available.y(), bottom - placement.Height);
    }
    return placement;
}

} // namespace korvel
