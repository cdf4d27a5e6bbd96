#include "config/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

} // namespace korvel
