// Fuzzes resource image lookup and the whole-image check: any bytes, any name; never a
// read outside the image, and checksums made of a well-formed image hold for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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
  // The whole-image check with checksums made of the image itself: a well-formed image
  // then fails, if at all, only on its layout; with one record's CRC changed it fails.
  using dotgen::ImageFault;
  const dotgen::ImageCheck bare = dotgen::ResourceImageCheck(image, {});
  if ((bare.fault == ImageFault::kNoChecksums) != valid) std::abort();
  if (valid) {
    const uint32_t count = image[8] | image[9] << 8 | image[10] << 16 | uint32_t{image[11]} << 24;
    std::vector<uint8_t> sums(dotgen::kChecksumMagic, dotgen::kChecksumMagic + 8);
    auto put = [&sums](uint32_t v) {
      for (int i = 0; i < 4; ++i) sums.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(static_cast<uint32_t>(size));
    put(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = data + 16 + 16 * size_t{i};
      uint32_t w[4];
      std::memcpy(w, e, sizeof w);
      put(w[0]);
      put(w[1]);
      put(w[3]);
      put(dotgen::Crc32(0, image.subspan(w[2], w[3])));
    }
    const ImageFault whole = dotgen::ResourceImageCheck(image, sums).fault;
    if (whole != ImageFault::kNone && whole != ImageFault::kLayout) std::abort();
    if (whole == ImageFault::kNone && count > 0) {
      sums[16 + 12] ^= 1;
      if (dotgen::ResourceImageCheck(image, sums).fault != ImageFault::kChecksum) std::abort();
    }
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
