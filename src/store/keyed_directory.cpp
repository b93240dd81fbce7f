// Look-up in the host's keyed directory.
#include "store/keyed_directory.h"

namespace dotgen {

const void* DirectoryFind(const KeyedDirectory* directory, intptr_t key) {
  if (directory == nullptr) return nullptr;
  for (intptr_t i = 0; i < directory->count; ++i) {
    if (directory->entry[i].key == key) return directory->entry[i].value;
  }
  return nullptr;
}

}  // namespace dotgen
