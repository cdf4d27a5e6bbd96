#pragma once
// Korvel's help window: shows the contents page of the help file KORVEL.HLP
// (our own HTML text). It stays open beside the program; opened again, it
// shows the contents page afresh; Escape closes it. A missing file is said
// in the window.

#include <QWidget>

class QTextBrowser;
class QUrl;

namespace korvel {

inline constexpr const char* kHelpFileName = "KORVEL.HLP";

// folder + "/KORVEL.HLP".
QString HelpFilePath(const QString& folder);

class THelpViewer : public QWidget {
    Q_OBJECT
public:
    // Our help file is a few tens of kilobytes; a file far larger is not
    // ours, and would only stall the window.
    static constexpr qint64 kMaxHelpFileBytes = 4 * 1024 * 1024;

    explicit THelpViewer(QWidget* parent = nullptr);

    // Loads the file and shows its contents page, in front, beside the
    // window that asked for it (askedFrom; none: where the desktop puts it).
    // Opened from a modal dialog (the account dialog's "?") it comes beside
    // the dialog, and both stay usable: it never waits on the dialog, nor the
    // dialog on it.
    void ShowContents(const QString& helpFilePath, const QWidget* askedFrom = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void load(const QString& helpFilePath);
    void followLink(const QUrl& link);

    QTextBrowser* browser_;
};

} // namespace korvel
