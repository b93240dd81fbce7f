// Windows form of the resource fetch: the data module is a loaded library whose
// handle the host passes; tables are its resources of type 2000, named by the
// table index + 100 (16 bits). The language of a resource is not looked at.
#include <windows.h>

#include "platform/resources.h"

namespace dotgen {

std::span<const uint8_t> HtResLoad(const void* module, int32_t index) {
  if (module == nullptr) return {};
  HMODULE library = static_cast<HMODULE>(const_cast<void*>(module));
  HRSRC info = FindResourceA(library, MAKEINTRESOURCEA(ResourceNameOf(index)),
                             MAKEINTRESOURCEA(kTableResourceType));
  if (info == nullptr) return {};
  HGLOBAL loaded = LoadResource(library, info);
  if (loaded == nullptr) return {};
  const void* bytes = LockResource(loaded);
  if (bytes == nullptr) return {};
  return {static_cast<const uint8_t*>(bytes), static_cast<size_t>(SizeofResource(library, info))};
}

// The loaded resource's handle is its address; the release's result is not looked at.
void HtResRelease(const void*, const uint8_t* resource) {
  FreeResource(reinterpret_cast<HGLOBAL>(const_cast<uint8_t*>(resource)));
}

}  // namespace dotgen
