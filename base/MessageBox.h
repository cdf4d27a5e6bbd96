#pragma once
// A plain message box (one OK button) that logic without widgets can ask for.
// The program installs a handler that shows a real modal box; until one is
// installed (headless tools, tests) the text goes to standard error.

#include <QString>

#include <functional>

namespace korvel {

using MessageBoxHandler = std::function<void(const QString& text, const QString& caption)>;

// Shows text in a modal box with one OK button; an empty caption means the
// program's title, as a plain ShowMessage box has.
void ShowMessage(const QString& text, const QString& caption = QString());

// Installs the handler and returns the one it replaces.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace korvel
