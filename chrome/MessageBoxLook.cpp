/*
 * Maps the kind of box to an icon theme name, then replaces the box's picture and strips its
 * buttons' icons, so it must run after the buttons are added.
 */
#include "chrome/MessageBoxLook.h"

#include <QAbstractButton>
#include <QIcon>
#include <QMessageBox>
#include <QStyle>

namespace korvel {

namespace {

QString IconName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QStringLiteral("dialog-information");
    case MessageKind::Warning:
        return QStringLiteral("dialog-warning");
    case MessageKind::Question:
        return QStringLiteral("dialog-question");
    }
    return {};
}

} // namespace

void GiveMessageBoxItsLook(QMessageBox& box, MessageKind kind)
{
    // Only the theme's own picture: the style's built-in stand-ins look
    // like no desktop's.
    const QIcon icon = QIcon::fromTheme(IconName(kind));
    const int size = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    // The empty pixmap also clears a standard icon set earlier; a later setIcon() would undo this
    // line.
    box.setIconPixmap(icon.isNull() ? QPixmap() : icon.pixmap(size, size));
    // Only buttons already in the box are reached.
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
}

} // namespace korvel
