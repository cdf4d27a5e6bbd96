#include "MessageBox.h"

#include <cstdio>
#include <utility>

namespace korvel {

namespace {

MessageBoxHandler& currentHandler()
{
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

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(currentHandler(), std::move(handler));
}

} // namespace korvel
