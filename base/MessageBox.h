#pragma once
// A plain message box (one OK button) for the owners that decide what the
// user sees: app/ and the windows of config/ and notify/. Code below them
// reports an Outcome (base/Outcome.h) or calls back instead. The program
// installs a handler that shows a real modal box; until one is installed
// (headless tools, tests) the text goes to standard error.

#include "base/Outcome.h"

#include <QString>

#include <functional>

namespace korvel {

using MessageBoxHandler = std::function<void(const QString& text, const QString& caption)>;

// Shows text in a modal box with one OK button; an empty caption means the
// program's title, as a plain ShowMessage box has.
void ShowMessage(const QString& text, const QString& caption = QString());

// Shows a failure's text and caption, and says whether the outcome failed,
// so an owner can show and stop in one step. Success, or a failure without
// a text, shows nothing.
bool ShowIfFailed(const Outcome& outcome);

// Installs the handler and returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace korvel
