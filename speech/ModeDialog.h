#pragma once
// The "Text to Speech Mode Settings..." dialog. Only its two buttons that
// open the engine's own dialogs are visible; the voice list, the pitch and
// speed sliders and the OK and Close buttons exist hidden and are never
// filled or read. It ends with 0 for Escape (or OK/Close) and 1 for the
// title bar's close box.

#include <QDialog>

#include <functional>

namespace korvel::sayloom {

// What the two visible buttons ask for.
enum EngineDialogKind { kAboutDialog = 1, kGeneralDialog = 2, kLexiconDialog = 3, kTranslateDialog = 4 };

class ModeDialog : public QDialog {
    Q_OBJECT
public:
    using EngineDialogOpener = std::function<void(QWidget* owner, EngineDialogKind kind)>;
    explicit ModeDialog(EngineDialogOpener openEngineDialog);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    EngineDialogOpener openEngineDialog_;
};

} // namespace korvel::sayloom
