// Any OLDMESSAGES.ID a disk may hold: reading it never crashes, and saving
// what was read then reading that again gives the same keys.

#include "mail/SeenIdsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList keys = korvel::SeenIdsFromBytes(bytes);
    if (korvel::SeenIdsFromBytes(korvel::SeenIdsFileBytes(keys)) != keys)
        std::abort();
    return 0;
}
