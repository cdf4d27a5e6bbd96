/*
 * One handler slot serves the whole process: SetMessageBoxHandler swaps it and ShowMessage reads
 * it at each call.
 */
#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace korvel {

namespace {

MessageBoxHandler& currentHandler()
{
    // Built on first use, so calls during static initialisation find it ready.
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

void ShowMessage(const QString& text, const QString& caption)
{
    if (const auto& handler = currentHandler()) {
        handler(text, caption);
        return;
    }
    std::fprintf(stderr, "korvel: %s\n", qPrintable(text));
}

bool ShowIfFailed(const Outcome& outcome)
{
    if (outcome.Succeeded())
        return false;
    if (!outcome.Text().isEmpty())
        ShowMessage(outcome.Text(), outcome.Caption());
    return true;
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    // Passing an empty handler brings back the output to standard error.
    return std::exchange(currentHandler(), std::move(handler));
}

} // namespace korvel
