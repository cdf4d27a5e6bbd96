#pragma once
// Where the small windows appear.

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

// Where a window of frame size `frame` stands beside the frame `anchor`:
// to its right where the screen's area `available` has room, else to its
// left, else as far right as fits; the top edges level, kept on the area.
QPoint BesidePosition(const QRect& anchor, const QSize& frame, const QRect& available);
// Moves the window's frame beside the anchor window's frame.
void PlaceBeside(QWidget* window, const QWidget* anchor);

} // namespace korvel
