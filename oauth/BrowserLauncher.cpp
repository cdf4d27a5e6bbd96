/*
 * Turns each entry of $BROWSER into a command for the address and starts them in order until one
 * launches, then falls back to the caller's opener. Success means that a process started, not that
 * a page appeared.
 */
#include "oauth/BrowserLauncher.h"

#include <QProcess>
#include <QtGlobal>

namespace korvel {

namespace {

// A $BROWSER longer than this is not a list of browsers.
constexpr qsizetype kMaxBrowserVariableLength = 4096;

} // namespace

QStringList BrowserCommand(const QString& entry, const QUrl& url)
{
    QStringList command = QProcess::splitCommand(entry);
    if (command.isEmpty())
        return {};
    const QString address = url.toString(QUrl::FullyEncoded);
    bool placed = false;
    // Starts at 1: the program name is taken as it stands.
    for (qsizetype i = 1; i < command.size(); ++i) {
        QString argument;
        const QString& given = command[i];
        for (qsizetype c = 0; c < given.size(); ++c) {
            // One pass from left to right, so percent escapes inside the inserted address are not
            // expanded again. "%%s" yields a literal "%s" and does not count as placed, so the
            // address is still appended.
            if (given[c] == u'%' && c + 1 < given.size() && given[c + 1] == u's') {
                argument += address;
                placed = true;
                ++c;
            } else if (given[c] == u'%' && c + 1 < given.size() && given[c + 1] == u'%') {
                argument += u'%';
                ++c;
            } else {
                argument += given[c];
            }
        }
        command[i] = argument;
    }
    if (!placed)
        command.append(address);
    return command;
}

bool OpenInBrowser(const QUrl& url, const std::function<bool(const QUrl&)>& desktopOpen)
{
    const QString browsers = qEnvironmentVariable("BROWSER");
    // An overlong value is skipped whole, leaving only desktopOpen.
    if (browsers.size() <= kMaxBrowserVariableLength) {
        for (const QString& entry : browsers.split(u':', Qt::SkipEmptyParts)) {
            QStringList command = BrowserCommand(entry, url);
            if (command.isEmpty())
                continue;
            const QString program = command.takeFirst();
            if (QProcess::startDetached(program, command))
                return true;
        }
    }
    return desktopOpen && desktopOpen(url);
}

} // namespace korvel
