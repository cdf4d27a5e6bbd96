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
    QRect outer = window->geometry().marginsAdded(frame);
    outer.moveCenter(middle);
    window->setGeometry(outer.marginsRemoved(frame));
}

QPoint BesidePosition(const QRect& anchor, const QSize& frame, const QRect& available)
{
    int left = anchor.right() + 1;
    if (left + frame.width() > available.right() + 1)
        left = anchor.left() - frame.width();
    if (left < available.left())
        left = available.right() + 1 - frame.width();
    const int top = std::min(anchor.top(), available.bottom() + 1 - frame.height());
    return {std::max(left, available.left()), std::max(top, available.top())};
}

void PlaceBeside(QWidget* window, const QWidget* anchor)
{
    const QScreen* shown = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    window->move(BesidePosition(anchor->frameGeometry(), window->frameGeometry().size(), shown->availableGeometry()));
}

} // namespace korvel
