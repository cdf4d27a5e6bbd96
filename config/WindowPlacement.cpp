/*
 * Computes where windows go, working with the outer frame rather than the client area so that
 * title bars and borders count too. CenterOnScreen() and PlaceBeside() move a window, while
 * ShowsOnAScreen() and BesidePosition() are pure rectangle arithmetic that needs no window.
 */
#include "config/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace korvel {

QMargins FrameMargins(const QWidget* window)
{
    const QWindow* native = window->windowHandle();
    // A QWindow can exist before its platform window does, so both are checked; until then the
    // margins are zero.
    return native && native->handle() ? native->frameMargins() : QMargins();
}

void CenterOnScreen(QWidget* window)
{
    const QScreen* shown = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    const QPoint middle = shown->availableGeometry().center();
    if (!window->windowHandle() || !window->windowHandle()->handle()) {
        // Not on the screen yet: placed by its frame when it is shown.
        QRect frame = window->frameGeometry();
        frame.moveCenter(middle);
        window->move(frame.topLeft());
        return;
    }
    // The window's own idea of its frame lags behind the window manager's.
    const QMargins frame = FrameMargins(window);
    // setGeometry() takes the area without the frame, so the margins are added for centring and
    // removed again afterwards.
    QRect outer = window->geometry().marginsAdded(frame);
    outer.moveCenter(middle);
    window->setGeometry(outer.marginsRemoved(frame));
}

bool ShowsOnAScreen(const QRect& frame, const QList<QRect>& areas)
{
    return std::any_of(areas.cbegin(), areas.cend(), [&frame](const QRect& area) {
        // Each area is tested alone: 30 pixels on each of two screens do not add up to 48. A frame
        // narrower than 48 has to show its full width.
        const QRect shown = area.intersected(frame);
        return shown.width() >= std::min(kMinShownSide, frame.width())
            && shown.height() >= std::min(kMinShownSide, frame.height());
    });
}

QList<QRect> ScreenAreas()
{
    QList<QRect> areas;
    for (const QScreen* screen : QGuiApplication::screens())
        areas.append(screen->availableGeometry());
    return areas;
}

QPoint BesidePosition(const QRect& anchor, const QSize& frame, const QRect& available)
{
    // A window flush against the screen's edge looks stuck to it.
    const QRect area = available.adjusted(kEdgeMargin, kEdgeMargin, -kEdgeMargin, -kEdgeMargin);
    int left = anchor.right() + 1;
    // QRect::right() is left + width - 1, hence the + 1. On a 1920 wide area the limit is 1912:
    // beside an anchor spanning 1200 to 1599, a 300 wide frame ends at 1900 and stays right, a 400
    // wide one goes to 800.
    if (left + frame.width() > area.right() + 1)
        left = anchor.left() - frame.width();
    if (left < area.left())
        left = area.right() + 1 - frame.width();
    const int top = std::min(anchor.top(), area.bottom() + 1 - frame.height());
    // A frame too large for the inset area may use the margin, but its top left corner stays on
    // the screen.
    const int leftmost = frame.width() <= area.width() ? area.left() : available.left();
    const int topmost = frame.height() <= area.height() ? area.top() : available.top();
    return {std::max(left, leftmost), std::max(top, topmost)};
}

void PlaceBeside(QWidget* window, const QWidget* anchor)
{
    const QScreen* shown = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    window->move(BesidePosition(anchor->frameGeometry(), window->frameGeometry().size(), shown->availableGeometry()));
}

} // namespace korvel
