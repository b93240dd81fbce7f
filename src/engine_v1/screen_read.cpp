// Engine V1 loading from stored bytes: the threshold matrix (screen), the matrix
// offsets, and the dot tables of the table set.
#include <cstring>

#include "dotgen/dotgen.h"
#include "engine_v1/engine_v1_internal.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

// First offset-table byte for a channel count and header form; -1 when the pair is
// refused, 0 when there is no table (one channel).
int32_t OffsetTableStart(int32_t form, int32_t n, int32_t* pairs) {
  *pairs = n < 8 ? n : 8;
  if (n == 1) {
    *pairs = 0;
    return 0;
  }
  if (form == 2) {
    switch (n) {
      case 4: return 32;
      case 6: return 48;
      case 7: return 72;
      case 5: case 8: case 9: case 10: return 100;
      default: return -1;
    }
  }
  switch (n) {
    case 4: return 31;
    case 6: return 47;
    case 7: return 71;
    default: return -1;
  }
}

}  // namespace

int32_t V1ReadScreen(V1Work& w, std::span<const uint8_t> data, MemBlock* matrixBlock) {
  const ByteReader r(data);
  uint8_t version, form, layout, b23, b24, storage, b26;
  int16_t valuesAt, mw, mh;
  if (!HasMagicAt(data, kLengthWordMagicOffset, kScreenMagic) || !r.U8At(8, &version) ||
      !r.U8At(9, &form) || !r.I16At(10, &valuesAt) || !r.I16At(12, &mw) ||
      !r.I16At(14, &mh) || !r.U8At(22, &layout) || !r.U8At(23, &b23) || !r.U8At(24, &b24) ||
      !r.U8At(25, &storage) || !r.U8At(26, &b26))
    return HT_ERR_MODE;
  const int32_t n = w.channelCount;
  if (version != 3 || (form != 1 && form != 2)) return HT_ERR_MODE;
  if (form == 1 && n >= 8) return HT_ERR_MODE;
  if (form == 2 && storage != 0) return HT_ERR_MODE;
  // The kernels index the matrix modulo Mw x Mh and read rows in pairs.
  const uint32_t cells = static_cast<uint32_t>(mw) * static_cast<uint32_t>(mh);
  if (mw <= 0 || mh <= 0 || (cells & (cells - 1)) != 0 || valuesAt < 0) return HT_ERR_MODE;
  // Plain rows are placed in row pairs; an odd last row would run past the matrix.
  if (storage != 1 && (mh & 1) != 0) return HT_ERR_MODE;

  w.screen[kScreenWidth] = mw;
  w.screen[kScreenHeight] = mh;
  w.screen[2] = b26;
  w.screen[3] = 0;
  w.screen[4] = b24;
  int32_t pairs = 0;
  const int32_t tableAt = OffsetTableStart(form, n, &pairs);
  if (tableAt < 0) return HT_ERR_MODE;
  if (n == 1) {
    w.screen[kScreenOffsets + 6] = 0;
    w.screen[kScreenOffsets + 7] = 0;
  }
  for (int32_t k = 0; k < pairs; ++k) {
    int16_t x, y;
    if (!r.I16At(tableAt + 4 * k, &x) || !r.I16At(tableAt + 4 * k + 2, &y)) return HT_ERR_MODE;
    w.screen[kScreenOffsets + 2 * k] = x;
    w.screen[kScreenOffsets + 2 * k + 1] = y;
  }
  if (n >= 9) {
    w.screen[kScreenOffsets + 16] = 100;
    w.screen[kScreenOffsets + 17] = 70;
  }
  if (n >= 10) {
    w.screen[kScreenOffsets + 18] = 250;
    w.screen[kScreenOffsets + 19] = 110;
  }

  if (layout != 2 || (storage == 1 && b23 != 0)) return HT_ERR_MODE;
  const size_t stored = storage == 1 ? size_t{cells} + 2 : size_t{cells};
  std::span<const uint8_t> values;
  if (!r.BytesAt(static_cast<size_t>(valuesAt), stored * 2, &values)) return HT_ERR_MODE;

  int32_t status = HtBlockAlloc(matrixBlock, size_t{cells} * 2 + 4, true);
  if (status != HT_OK) return status;
  auto* m = static_cast<int16_t*>(matrixBlock->pointer);
  const ByteReader v(values);
  if (storage == 1) {
    for (size_t i = 0; i < stored; ++i)
      if (!v.I16At(2 * i, &m[i])) return HT_ERR_MODE;
    return HT_OK;
  }
  for (int32_t row = 0; row < mh; ++row) {
    const size_t stretch = static_cast<size_t>(row & ~1) * mw;
    for (int32_t col = 0; col < mw; ++col) {
      int16_t value;
      if (!v.I16At((static_cast<size_t>(row) * mw + col) * 2, &value) || value < 0)
        return HT_ERR_MODE;
      m[stretch + 2 * col + (row & 1)] = value;
    }
  }
  m[cells] = m[0];
  m[cells + 1] = m[1];
  return HT_OK;
}

int32_t V1ReadOffsets(V1Work& w, std::span<const uint8_t> data) {
  const ByteReader r(data);
  uint32_t version, first, count;
  if (!HasMagicAt(data, kLengthWordMagicOffset, kMatrixOffsetsMagic) || !r.U32At(8, &version) ||
      !r.U32At(12, &first) || !r.U32At(16, &count) || version != 1)
    return HT_ERR_MODE;
  const int32_t n = w.channelCount;
  if (n < 0 || count < static_cast<uint32_t>(n)) return HT_ERR_MODE;
  if (n != 4 && n != 5 && n != 8 && n != 9 && n != 10) return HT_OK;
  std::span<const uint8_t> records;
  if (!r.BytesAt(first, static_cast<size_t>(n) * 6, &records)) return HT_ERR_MODE;
  constexpr int32_t kSlotOrder[10] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
  const int32_t size[2] = {w.screen[kScreenWidth], w.screen[kScreenHeight]};
  for (int32_t k = 0; k < n; ++k) {
    const uint8_t* rec = records.data() + 6 * k;
    for (int32_t axis = 0; axis < 2; ++axis) {
      const int32_t num = rec[3 * axis], den = rec[3 * axis + 1], add = rec[3 * axis + 2];
      w.screen[kScreenOffsets + 2 * kSlotOrder[k] + axis] =
          den == 0 ? add : num * size[axis] / den + add;
    }
  }
  return HT_OK;
}

int32_t V1LoadDotTables(V1Work& w, const DotTables& dots, int32_t inkSetRow) {
  const int32_t n = w.channelCount;
  if (n < 1 || n > kV1Slots) return HT_ERR_PARAM;
  int32_t recordCount = dots.recordCount;
  if (recordCount > kInkRecords) recordCount = kInkRecords;
  int32_t blockCount = dots.blockCount;
  if (blockCount > kDotBlocks) blockCount = kDotBlocks;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t t = V1ToneSetOf(inkSetRow, w.inkIds[i]);
    if (t < 0) return HT_ERR_MODE;
    const InkRecord* rec = nullptr;
    for (int32_t k = 0; k < recordCount && rec == nullptr; ++k)
      if (dots.records[k].inkCode == w.inkIds[i]) rec = &dots.records[k];
    if (rec == nullptr || rec->blockIndex < 0 || rec->blockIndex >= blockCount)
      return HT_ERR_MODE;
    const DotBlock& block = dots.blocks[rec->blockIndex];
    const int32_t sizes = block.sizeCount, scale = block.scale;
    if (scale <= 0 || sizes < 1 || sizes > 3) return HT_ERR_MODE;
    for (int32_t v = 0; v < kLevels; ++v) {
      int32_t* staged = w.dotTables[t][v];
      for (int32_t s = 0; s < 3; ++s) {
        int64_t value = s < sizes ? block.values[v][s] : 0;
        if (scale != kFullDot) value = (value * kFullDot + scale / 2) / scale;
        staged[s] = static_cast<int32_t>(value);
      }
      ToneTriple& body = w.toneTables[t][kToneBody][v];
      body = {staged[0], staged[1], staged[2]};
      if (w.outBits == 2) {
        body.medium += body.large;
        body.small += body.medium;
      } else if (sizes == 1) {
        body.medium = body.large = body.small;
      } else if (sizes == 2) {
        body.small += body.medium;
        body.large = 0;
      }
    }
    w.dotCount[t] = sizes;
  }
  for (int32_t t = 0; t < kToneTableSets; ++t)
    std::memcpy(w.toneBase[t], w.toneTables[t][kToneBody], sizeof(w.toneBase[t]));
  return HT_OK;
}

}  // namespace dotgen
