#pragma once
// The desktop's notification area through QSystemTrayIcon: a
// StatusNotifierItem on the session bus where a watcher runs, XEmbed
// elsewhere. No notification area at all, or a picture that cannot be
// loaded, is a refused add. The popup menu is attached to no window.

#include "notify/TrayShell.h"

#include <QHash>
#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace korvel {

class QtTrayShell final : public QObject, public TrayShell {
public:
    // The sizes each picture is drawn at, as <NAME>-<size>.png.
    static constexpr int kPictureSizes[] = {16, 22, 32, 48, 64, 128};

    // pictureFolder holds the picture files; mouse actions go to onMouse.
    QtTrayShell(const QString& pictureFolder, std::function<void(TrayMouse)> onMouse, QObject* parent = nullptr);
    ~QtTrayShell() override;

    // A picture at every size found in folder; null when none is there.
    static QIcon LoadPicture(const QString& folder, TrayPicture picture);

    // Builds the menu's items; handlers are found by item name, and an
    // item with none is shown and does nothing.
    void BuildRightClickMenu(const QHash<QString, std::function<void()>>& handlers);
    QMenu* RightClickMenu() const { return menu_.get(); }
    QAction* MenuAction(const QString& name) const;
    // Greys the items that only speak while no speech engine runs, with
    // whyNot as their tip; kept across a rebuilt menu.
    void ShowSpeechAvailable(bool available, const QString& whyNot = QString());
    QSystemTrayIcon& Icon() { return icon_; }

    bool AddIcon(TrayPicture picture, const QString& tip) override;
    bool ModifyIcon(TrayPicture picture, const QString& tip) override;
    bool DeleteIcon() override;
    void PopUpMenuAtCursor() override;
    void ShowRestoreItem(bool shown) override;
    int DoubleClickTime() const override;

private:
    static TrayMouse MouseFor(QSystemTrayIcon::ActivationReason reason);
    bool place(TrayPicture picture, const QString& tip);

    QString pictureFolder_;
    QSystemTrayIcon icon_;
    std::unique_ptr<QMenu> menu_;
    void showSpeechState(QAction& action) const;

    bool speechAvailable_ = true;
    QString whyNoSpeech_;
};

} // namespace korvel
