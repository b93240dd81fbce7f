// Classic table set. The object is not built yet: the chain asks for the ID table
// and completes on it.
#include "tableset_classic/classic_table_set.h"

namespace dotgen {

int32_t ClassicCreate(const TableSetParams&, const EngineParams&, int32_t* next, void** impl,
                      int32_t) {
  *impl = nullptr;
  *next = 0;
  return HT_OK;
}

int32_t ClassicLoad(void*, std::span<const uint8_t>, int32_t* next) {
  *next = -1;
  return HT_OK;
}

const void* ClassicHandOver(void* impl) { return impl; }
uint32_t ClassicWorkSize(void*) { return 0; }
int32_t ClassicDestroy(void*) { return HT_OK; }

}  // namespace dotgen

namespace dotgen {

const void* DirectoryFind(const KeyedDirectory* directory, intptr_t key) {
  if (directory == nullptr) return nullptr;
  for (intptr_t i = 0; i < directory->count; ++i) {
    if (directory->entry[i].key == key) return directory->entry[i].value;
  }
  return nullptr;
}

}  // namespace dotgen
