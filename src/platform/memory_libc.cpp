// Linux form of the allocator: the C library's heap.
#include <cstdlib>

#include "platform/memory_form.h"

namespace dotgen {

HtHandle FormAlloc(size_t size, bool zeroFill) {
  void* p = zeroFill ? std::calloc(1, size) : std::malloc(size);
  return reinterpret_cast<HtHandle>(p);
}

bool FormFree(HtHandle handle) {
  std::free(reinterpret_cast<void*>(handle));
  return true;
}

}  // namespace dotgen
