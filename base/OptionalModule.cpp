#include "base/OptionalModule.h"

#include <QMutex>

#include <dlfcn.h>

namespace korvel {

void* ModuleEntry(const char* fileName, const char* symbol, QString* error)
{
    // dlopen and dlerror are thread-safe but dlerror's text is per call:
    // one caller at a time keeps the text with its own failure.
    static QMutex lock;
    QMutexLocker held(&lock);
    // RTLD_LOCAL: a module's symbols stay its own. The handle is kept
    // loaded by design; a second dlopen of the same file returns it.
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error)
            *error = QStringLiteral("The part of Korvel in %1 could not be loaded: %2")
                         .arg(QString::fromLocal8Bit(fileName), QString::fromLocal8Bit(::dlerror()));
        return nullptr;
    }
    ::dlerror();
    void* entry = ::dlsym(handle, symbol);
    if (!entry && error)
        *error = QStringLiteral("The part of Korvel in %1 has no %2: it does not belong to this Korvel")
                     .arg(QString::fromLocal8Bit(fileName), QString::fromLatin1(symbol));
    return entry;
}

} // namespace korvel
