// The allocator behind the global-memory layer. Each platform form has one source
// file with these two functions (memory_libc.cpp, memory_win32.cpp); the build
// picks the form. Blocks are fixed: the handle is the block's address.
#pragma once

#include <cstddef>

#include "platform/memory.h"

namespace dotgen {

// A fixed block of `size` bytes (size > 0), zero-filled when asked; 0 on failure.
HtHandle FormAlloc(size_t size, bool zeroFill);
// Frees a block FormAlloc gave; false when the platform refuses.
bool FormFree(HtHandle handle);

}  // namespace dotgen
