// Fuzzes resource image lookup and the whole-image check: any bytes, any name; never a
// read outside the image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last two bytes choose the name looked up; the rest is the image.
  uint32_t name = 100;
  if (size >= 2) {
    name = data[size - 2] | (uint32_t{data[size - 1]} << 8);
    size -= 2;
  }
  std::span<const uint8_t> image(data, size);
  bool valid = dotgen::ResourceImageValid(image);
  // The whole-image check agrees with the structural one, and a fault it names a
  // resource for is one about a resource.
  const dotgen::ImageCheck check = dotgen::ResourceImageCheck(image);
  using dotgen::ImageFault;
  if ((check.fault == ImageFault::kNone || check.fault == ImageFault::kNoChecksums) != valid) {
    std::abort();
  }
  if (check.hasResource &&
      (check.fault == ImageFault::kNone || check.fault == ImageFault::kHeader ||
       check.fault == ImageFault::kNoChecksums)) {
    std::abort();
  }
  std::span<const uint8_t> found = dotgen::ResourceImageFind(image, dotgen::kTableResourceType,
                                                             name);
  volatile uint32_t sum = 0;
  for (uint8_t b : found) sum = sum + b;
  if (found.data() != nullptr &&
      (found.data() < data || found.data() + found.size() > data + size)) {
    std::abort();
  }
  (void)valid;
  return 0;
}
