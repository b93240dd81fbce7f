// CLUT blocks are packed plane by plane; this finds their table and turns it back
// into pixel-interleaved order.
#include <cstring>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "store/container_decoder.h"

namespace dotgen {
namespace {

constexpr uint8_t kClutTag[4] = {'c', 'l', 'u', 't'};
constexpr size_t kGridHeaderSizes = 72;  // x, y, z, then the plane count
constexpr size_t kGridHeaderData = 76;
constexpr size_t kDirectoryStart = 16;

bool TagAt(const ByteReader& block, size_t offset) {
  std::span<const uint8_t> tag;
  return block.BytesAt(offset, 4, &tag) && std::memcmp(tag.data(), kClutTag, 4) == 0;
}

// Table offset and length of the grid header form (format mark blank or "2").
bool GridForm(const ByteReader& block, uint64_t* offset, uint64_t* length, uint32_t* planes) {
  uint8_t form = 0, x = 0, y = 0, z = 0, p = 0;
  if (!block.U8At(15, &form) || form < '1' || form > '3') return false;
  if (!block.U8At(kGridHeaderSizes, &x) || !block.U8At(kGridHeaderSizes + 1, &y) ||
      !block.U8At(kGridHeaderSizes + 2, &z) || !block.U8At(kGridHeaderSizes + 3, &p)) {
    return false;
  }
  *offset = kGridHeaderData + x + y + z;
  *length = uint64_t{x} * y * z * p;
  *planes = p;
  return true;
}

// Table offset and length of the chunked form: the "clut" chunk named in the
// directory. The tag search keeps to whole tags inside the block.
bool ChunkForm(const ByteReader& block, uint64_t* offset, uint64_t* length, uint32_t* planes) {
  uint8_t mark15 = 0, mark16 = 0;
  if (!block.U8At(15, &mark15) || !block.U8At(16, &mark16) || mark15 != '5' || mark16 != '5') {
    return false;
  }
  size_t at = kDirectoryStart;
  while (block.InBounds(at, 4) && !TagAt(block, at)) at += 4;
  uint32_t chunk = 0;
  if (!block.InBounds(at, 4) || !block.U32At(at + 4, &chunk)) return false;
  if (!TagAt(block, chunk)) return false;
  // Chunk bytes: 5 plane count, 7..9 grid sizes, 10 the fourth size (1 for none).
  uint8_t p = 0, g7 = 0, g8 = 0, g9 = 0, g10 = 0;
  if (!block.U8At(size_t{chunk} + 5, &p) || !block.U8At(size_t{chunk} + 7, &g7) ||
      !block.U8At(size_t{chunk} + 8, &g8) || !block.U8At(size_t{chunk} + 9, &g9) ||
      !block.U8At(size_t{chunk} + 10, &g10)) {
    return false;
  }
  uint64_t grid = uint64_t{p} * g7 * g8 * g9;
  if (g10 == 1) {
    *offset = uint64_t{chunk} + 10 + p + g7 + g8 + g9;
    *length = grid;
  } else {
    *offset = uint64_t{chunk} + 11 + g10 + p + g7 + g8 + g9;
    *length = grid * g10;
  }
  *planes = p;
  return true;
}

}  // namespace

int32_t ClutTableFind(std::span<const uint8_t> bytes, ClutTable* table) {
  ByteReader block(bytes);
  uint8_t r = 0, k = 0, mark14 = 0;
  if (bytes.empty() || !block.U8At(0, &r) || !block.U8At(1, &k) || r != 'R' || k != 'K') {
    return HT_ERR_CLUT;
  }
  if (!block.U8At(14, &mark14)) return HT_ERR_CLUT;
  uint64_t offset = 0, length = 0;
  uint32_t planes = 0;
  bool found = mark14 == ' ' || mark14 == '2' ? GridForm(block, &offset, &length, &planes)
                                              : ChunkForm(block, &offset, &length, &planes);
  if (!found) return HT_ERR_CLUT;
  if (length > bytes.size() || planes == 0 || length % planes != 0) return HT_ERR_CLUT;
  if (offset > bytes.size() || length > bytes.size() - offset) return HT_ERR_CLUT;
  table->offset = static_cast<size_t>(offset);
  table->length = static_cast<size_t>(length);
  table->planes = planes;
  return HT_OK;
}

int32_t ClutReorder(uint8_t* block, size_t length) {
  if (block == nullptr || length < 1) return HT_ERR_CLUT;
  ClutTable layout;
  int32_t status = ClutTableFind(std::span<const uint8_t>(block, length), &layout);
  if (status != HT_OK) return status;

  uint8_t* table = block + layout.offset;
  size_t planeCount = layout.planes;
  size_t pixels = layout.length / planeCount;
  HtHandle copyHandle = 0;
  auto* copy = static_cast<uint8_t*>(HtAllocLocked(&copyHandle, &status, layout.length, false));
  if (copy == nullptr) return status;
  HtHandle planesHandle = 0;
  auto** planes = static_cast<const uint8_t**>(
      HtAllocLocked(&planesHandle, &status, planeCount * sizeof(const uint8_t*), false));
  if (planes == nullptr) {
    HtFreeLocked(copyHandle);
    return status;
  }

  // Stored plane k holds bytes k*m .. (k+1)*m - 1; pixel i gets its p bytes in a row.
  for (size_t k = 0; k < planeCount; ++k) planes[k] = table + k * pixels;
  uint8_t* out = copy;
  for (size_t i = 0; i < pixels; ++i) {
    for (size_t k = 0; k < planeCount; ++k) *out++ = planes[k][i];
  }
  std::memcpy(table, copy, layout.length);

  int32_t released = HtFreeLocked(copyHandle);
  if (released != HT_OK) status = released;
  released = HtFreeLocked(planesHandle);
  if (released != HT_OK) status = released;
  return status;
}

}  // namespace dotgen
