#pragma once
// Opens a sign-in page in the user's browser. $BROWSER, when set, is tried
// first, as the desktop's convention has it: a list of commands separated
// by colons, each run without a shell, with "%s" replaced by the address
// (or the address added as the last argument) and "%%" standing for "%".
// Then the desktop's own way (passed in: it needs the GUI). QtCore only.

#include <QStringList>
#include <QUrl>

#include <functional>

namespace korvel {

// A command of $BROWSER as program and arguments for the address; empty
// when the entry holds no program.
QStringList BrowserCommand(const QString& entry, const QUrl& url);

// Starts the first of $BROWSER's commands that starts, else desktopOpen;
// false when none started.
bool OpenInBrowser(const QUrl& url, const std::function<bool(const QUrl&)>& desktopOpen);

} // namespace korvel
