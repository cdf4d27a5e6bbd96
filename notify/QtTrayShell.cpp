/*
 * Shows the icon and its menu through Qt and passes mouse actions on as TrayMouse values. AddIcon
 * and ModifyIcon both go through place, which loads the PNG files and changes nothing when none is
 * found. The menu is empty until BuildRightClickMenu fills it; after that its items are found
 * again by object name, to grey them or to hide the restore item. The speech state lives in
 * members, so it may be set before or after the menu is built.
 */
#include "QtTrayShell.h"

#include "notify/TrayMenu.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace korvel {

QtTrayShell::QtTrayShell(const QString& pictureFolder, std::function<void(TrayMouse)> onMouse, QObject* parent)
    : QObject(parent)
    , pictureFolder_(pictureFolder)
    , menu_(std::make_unique<QMenu>())
{
    // With this as the context object, the connection ends when the shell is destroyed. onMouse is
    // called without a check, so it must hold a function.
    connect(&icon_, &QSystemTrayIcon::activated, this,
            [onMouse = std::move(onMouse)](QSystemTrayIcon::ActivationReason reason) { onMouse(MouseFor(reason)); });
}

QtTrayShell::~QtTrayShell() { icon_.hide(); }

TrayMouse QtTrayShell::MouseFor(QSystemTrayIcon::ActivationReason reason)
{
    // Reasons without a case of their own, such as a middle click, arrive as Other.
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayMouse::LeftButtonDown;
    case QSystemTrayIcon::DoubleClick:
        return TrayMouse::LeftButtonDoubleClick;
    case QSystemTrayIcon::Context:
        return TrayMouse::RightButtonDown;
    default:
        return TrayMouse::Other;
    }
}

QIcon QtTrayShell::LoadPicture(const QString& folder, TrayPicture picture)
{
    QIcon icon;
    for (const int size : kPictureSizes) {
        // For TRAYICON at size 22 this gives TRAYICON-22.png in the folder.
        const QString path = QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(TrayPictureName(picture)).arg(size));
        if (QFileInfo::exists(path))
            icon.addFile(path, QSize(size, size));
    }
    // With no file added the icon is still null, which place takes as a failure.
    return icon;
}

void QtTrayShell::BuildRightClickMenu(const QHash<QString, std::function<void()>>& handlers)
{
    // Clearing deletes the actions the menu owns, so a pointer got from MenuAction earlier must
    // not be used after a rebuild.
    menu_->clear();
    QList<TrayMenuItem> items {ShowKorvelMenuItem()};
    items += RightClickMenuItems();
    for (const TrayMenuItem& item : items) {
        QAction* action = item.IsSeparator() ? menu_->addSeparator() : menu_->addAction(item.caption);
        action->setObjectName(item.name);
        if (item.needsSpeech)
            showSpeechState(*action);
        // A name without a handler yields an empty function, which is left unconnected because
        // calling it would throw.
        const auto handler = handlers.value(item.name);
        if (handler)
            connect(action, &QAction::triggered, this, [handler] { handler(); });
    }
    // The item starts hidden and appears when ShowRestoreItem is called with true.
    ShowRestoreItem(false);
    menu_->setToolTipsVisible(true);
    // Exported with the icon where the notification area draws the menu itself.
    icon_.setContextMenu(menu_.get());
}

void QtTrayShell::ShowSpeechAvailable(bool available, const QString& whyNot)
{
    speechAvailable_ = available;
    whyNoSpeech_ = available ? QString() : whyNot;
    for (const TrayMenuItem& item : RightClickMenuItems()) {
        // Before the menu is built MenuAction finds nothing; the stored state is then applied by
        // BuildRightClickMenu.
        if (QAction* action = item.needsSpeech ? MenuAction(item.name) : nullptr)
            showSpeechState(*action);
    }
}

void QtTrayShell::showSpeechState(QAction& action) const
{
    action.setEnabled(speechAvailable_);
    // A greyed item says why; an item with no tip of its own shows its caption.
    action.setToolTip(speechAvailable_ ? QString() : whyNoSpeech_);
}

QAction* QtTrayShell::MenuAction(const QString& name) const
{
    for (QAction* action : menu_->actions()) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

bool QtTrayShell::AddIcon(TrayPicture picture, const QString& tip)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !place(picture, tip))
        return false;
    icon_.show();
    return icon_.isVisible();
}

bool QtTrayShell::ModifyIcon(TrayPicture picture, const QString& tip)
{
    // The checks run left to right, so an icon that is not visible keeps its picture and tip
    // untouched.
    return icon_.isVisible() && QSystemTrayIcon::isSystemTrayAvailable() && place(picture, tip);
}

bool QtTrayShell::place(TrayPicture picture, const QString& tip)
{
    const QIcon icon = LoadPicture(pictureFolder_, picture);
    if (icon.isNull())
        return false;
    icon_.setIcon(icon);
    icon_.setToolTip(tip);
    return true;
}

bool QtTrayShell::DeleteIcon()
{
    // Read before hide(), after which it would be false every time.
    const bool wasShown = icon_.isVisible();
    icon_.hide();
    return wasShown;
}

void QtTrayShell::PopUpMenuAtCursor()
{
    // Where the notification area pops the menu up itself, it is open already.
    if (!menu_->isVisible())
        menu_->popup(QCursor::pos());
}

void QtTrayShell::ShowRestoreItem(bool shown)
{
    if (QAction* action = MenuAction(ShowKorvelMenuItem().name))
        action->setVisible(shown);
}

int QtTrayShell::DoubleClickTime() const { return QApplication::doubleClickInterval(); }

} // namespace korvel
