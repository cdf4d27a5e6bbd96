#pragma once
// Where the small windows appear.

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace korvel {

// The frame the window manager put around the window, as it is now (none
// before the window is on the screen).
QMargins FrameMargins(const QWidget* window);
// Moves the window so that its frame is centred on the screen it is on (or
// the primary screen).
void CenterOnScreen(QWidget* window);

// Whether a window whose frame is `frame` shows enough of itself on one of
// the screens' areas to be seen and dragged: kMinShownSide pixels each way.
inline constexpr int kMinShownSide = 48;
bool ShowsOnAScreen(const QRect& frame, const QList<QRect>& areas);
// The available areas of every screen.
QList<QRect> ScreenAreas();

// Where a window of frame size `frame` stands beside the frame `anchor`:
// to its right where the screen's area `available` has room, else to its
// left, else as far right as fits; the top edges level, kept on the area
// and kEdgeMargin clear of its edges wherever the window fits inside them.
inline constexpr int kEdgeMargin = 8;
QPoint BesidePosition(const QRect& anchor, const QSize& frame, const QRect& available);
// Moves the window's frame beside the anchor window's frame.
void PlaceBeside(QWidget* window, const QWidget* anchor);

} // namespace korvel
