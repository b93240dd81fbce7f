// Fuzzes ClutReorder on arbitrary blocks and checks the result against the plain
// plane-to-pixel rewrite of the table that ClutTableFind locates.
//
// Input: the block; the last byte steers it toward a form (bits 0-1: 1 = grid
// header, 2 = chunked with "clut" in the directory, else as given), so that most
// inputs get past the header checks.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/memory.h"
#include "store/container_decoder.h"

namespace {

using namespace dotgen;

volatile uint32_t gSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1) return 0;
  uint8_t options = input[size - 1];
  size -= 1;
  int64_t live = HtLiveBlocks();

  std::unique_ptr<uint8_t[]> block(new uint8_t[size == 0 ? 1 : size]);
  if (size > 0) std::memcpy(block.get(), input, size);
  auto put = [&](size_t at, const char* text) {
    for (size_t i = 0; text[i] != 0 && at + i < size; ++i) block[at + i] = text[i];
  };
  if ((options & 3) != 0) put(0, "RK");
  if ((options & 3) == 1) put(14, " 1");
  if ((options & 3) == 2) {
    put(14, "355100");
    put(24, "clut");
  }
  std::vector<uint8_t> before(block.get(), block.get() + size);

  ClutTable layout{};
  int32_t found = ClutTableFind(before, &layout);
  int32_t status = ClutReorder(size == 0 ? nullptr : block.get(), size);
  if (found != 0) {
    if (status != found) std::abort();
  } else if (status == 0) {
    // Pixel i, plane k comes from plane-major byte k * m + i.
    size_t m = layout.length / layout.planes;
    for (size_t i = 0; i < m; ++i) {
      for (size_t k = 0; k < layout.planes; ++k) {
        if (block[layout.offset + i * layout.planes + k] != before[layout.offset + k * m + i]) {
          std::abort();
        }
      }
    }
  }
  if (status != 0 && size > 0 && std::memcmp(block.get(), before.data(), size) != 0) {
    std::abort();
  }

  uint32_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum += block[i];
  gSink = sum;
  if (HtLiveBlocks() != live) std::abort();
  return 0;
}
