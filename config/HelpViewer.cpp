#include "config/HelpViewer.h"

#include "config/WindowPlacement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWindow>

namespace korvel {

QString HelpFilePath(const QString& folder) { return QDir(folder).filePath(QString::fromLatin1(kHelpFileName)); }

THelpViewer::THelpViewer(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpViewer"));
    setWindowTitle(QStringLiteral("Korvel Help"));
    resize(560, 520);
    browser_ = new QTextBrowser(this);
    // Links are followed here: anchors in the page, web pages in the browser.
    browser_->setOpenLinks(false);
    connect(browser_, &QTextBrowser::anchorClicked, this, &THelpViewer::followLink);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
}

void THelpViewer::ShowContents(const QString& helpFilePath, const QWidget* askedFrom)
{
    load(helpFilePath);
    // A modal dialog (the account dialog's "?") blocks every window but its
    // own: the viewer stands as that dialog's window, beside it, and neither
    // waits on the other, so the user reads here and types there. A window
    // on the screen takes a new owner only when shown again.
    QWidget* modal = QApplication::activeModalWidget();
    QWindow* owner = modal && modal != this ? modal->windowHandle() : nullptr;
    const QWidget* anchor = owner ? modal : askedFrom;
    winId();
    if (!isVisible() || windowHandle()->transientParent() != owner) {
        hide();
        windowHandle()->setTransientParent(owner);
        if (anchor && anchor->isVisible())
            PlaceBeside(this, anchor);
    }
    show();
    raise();
    activateWindow();
}

void THelpViewer::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the window, wherever in it the focus is (the page
    // passes the key on).
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void THelpViewer::load(const QString& helpFilePath)
{
    QFile file(helpFilePath);
    if (!file.exists()) {
        browser_->setPlainText(
            QStringLiteral("Cannot find %1.\n\nKorvel looked for it here: %2")
                .arg(QString::fromLatin1(kHelpFileName), QFileInfo(helpFilePath).absoluteFilePath()));
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        browser_->setPlainText(QStringLiteral("Cannot read %1: %2").arg(helpFilePath, file.errorString()));
        return;
    }
    if (file.size() > kMaxHelpFileBytes) {
        browser_->setPlainText(QStringLiteral("%1 is larger than %2 MB, too large to be Korvel's help file.")
                                   .arg(QFileInfo(helpFilePath).absoluteFilePath())
                                   .arg(kMaxHelpFileBytes / (1024 * 1024)));
        return;
    }
    // Bounded even if the file grows while it is read.
    const QByteArray html = file.read(kMaxHelpFileBytes);
    browser_->setSearchPaths({QFileInfo(helpFilePath).absolutePath()});
    browser_->setHtml(QString::fromUtf8(html));
    browser_->moveCursor(QTextCursor::Start);
}

void THelpViewer::followLink(const QUrl& link)
{
    if (link.isRelative() && link.path().isEmpty() && link.hasFragment()) {
        browser_->scrollToAnchor(link.fragment());
        return;
    }
    // Only web pages leave the window; other kinds of link are not opened.
    if (link.scheme() == QLatin1String("http") || link.scheme() == QLatin1String("https"))
        QDesktopServices::openUrl(link);
}

} // namespace korvel
