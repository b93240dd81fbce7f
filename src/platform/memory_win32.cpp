// Windows form of the allocator: fixed global-memory blocks. A fixed block's handle
// is its address, so locking stays an identity in the layer above.
#include <windows.h>

#include "platform/memory_form.h"

namespace dotgen {

HtHandle FormAlloc(size_t size, bool zeroFill) {
  HGLOBAL block = GlobalAlloc(zeroFill ? GPTR : GMEM_FIXED, size);
  return reinterpret_cast<HtHandle>(block);
}

// GlobalFree gives null on success and the handle back when it refuses.
bool FormFree(HtHandle handle) { return GlobalFree(reinterpret_cast<HGLOBAL>(handle)) == nullptr; }

}  // namespace dotgen
