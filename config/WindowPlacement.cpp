#include "config/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace korvel {

void CenterOnScreen(QWidget* window)
{
    const QScreen* shown = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!shown)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(shown->availableGeometry().center());
    window->move(frame.topLeft());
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
