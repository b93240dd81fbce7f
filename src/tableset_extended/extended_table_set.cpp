// Extended table set. The object is not built yet: the chain asks for the index
// text and completes on it.
#include "tableset_extended/extended_table_set.h"

namespace dotgen {

int32_t ExtendedCreate(const TableSetParams&, const EngineParams&, int32_t* next, void** impl) {
  *impl = nullptr;
  *next = 0;
  return HT_OK;
}

int32_t ExtendedLoad(void*, std::span<const uint8_t>, int32_t* next) {
  *next = -1;
  return HT_OK;
}

const void* ExtendedHandOver(void* impl) { return impl; }
uint32_t ExtendedWorkSize(void*) { return 0; }
int32_t ExtendedDestroy(void*) { return HT_OK; }

}  // namespace dotgen
