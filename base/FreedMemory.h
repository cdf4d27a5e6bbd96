#pragma once
// The allocator keeps freed memory for later use; after a large piece is let
// go on purpose (the windows of the start, a decoded picture), this gives
// the free pages back to the system so that they leave Korvel's resident
// size.

#include <malloc.h>

namespace korvel {

inline void ReturnFreedMemory() { ::malloc_trim(0); }

} // namespace korvel
