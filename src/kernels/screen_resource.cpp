// The stored threshold matrix (screen) and matrix offsets that both engines load:
// matrix size, header words, per-slot offset pairs and the matrix in row-pair order.
#include "kernels/screen_resource.h"

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

// First offset-table byte for a channel count and header form; -1 when the pair is
// refused, 0 when there is no table (one channel).
int32_t OffsetTableStart(int32_t form, int32_t n, int32_t* pairs) {
  *pairs = n < 8 ? n : 8;
  // With one channel no table is read: zero pairs keeps the caller's copy loop from running, and
  // the returned 0 passes its test for a negative start.
  if (n == 1) {
    *pairs = 0;
    return 0;
  }
  if (form == 2) {
    // Counts 9 and 10 share the eight-pair table at byte 100, since pairs is capped at 8; the
    // caller fills slots 8 and 9 itself.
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

// The header checks come before the first write to the screen words, but later checks can still
// fail, so after an error the screen words may be partly replaced.
int32_t ReadScreenResource(int32_t screen[kScreenWords], int32_t n, std::span<const uint8_t> data,
                           MemBlock* matrixBlock) {
  const ByteReader r(data);
  uint8_t version, form, layout, b23, b24, storage, b26;
  int16_t valuesAt, mw, mh;
  if (!HasMagicAt(data, kLengthWordMagicOffset, kScreenMagic) || !r.U8At(8, &version) ||
      !r.U8At(9, &form) || !r.I16At(10, &valuesAt) || !r.I16At(12, &mw) ||
      !r.I16At(14, &mh) || !r.U8At(22, &layout) || !r.U8At(23, &b23) || !r.U8At(24, &b24) ||
      !r.U8At(25, &storage) || !r.U8At(26, &b26))
    return HT_ERR_MODE;
  if (version != 3 || (form != 1 && form != 2)) return HT_ERR_MODE;
  if (form == 1 && n >= 8) return HT_ERR_MODE;
  if (form == 2 && storage != 0) return HT_ERR_MODE;
  // The kernels index the matrix modulo Mw x Mh and read rows in pairs.
  const uint32_t cells = static_cast<uint32_t>(mw) * static_cast<uint32_t>(mh);
  // A power-of-two cell count lets the row walk wrap its index with cells - 1 as a mask. For 64 x
  // 32, 2048 & 2047 is 0 and passes; for 48 x 32, 1536 & 1535 is 1024 and is refused.
  if (mw <= 0 || mh <= 0 || (cells & (cells - 1)) != 0 || valuesAt < 0) return HT_ERR_MODE;
  // Plain rows are placed in row pairs; an odd last row would run past the matrix.
  if (storage != 1 && (mh & 1) != 0) return HT_ERR_MODE;

  screen[kScreenWidth] = mw;
  screen[kScreenHeight] = mh;
  screen[2] = b26;
  screen[3] = 0;
  screen[4] = b24;
  int32_t pairs = 0;
  const int32_t tableAt = OffsetTableStart(form, n, &pairs);
  if (tableAt < 0) return HT_ERR_MODE;
  // One channel sets only slot 3, to a zero offset; the other slots keep what the caller had
  // there.
  if (n == 1) {
    screen[kScreenOffsets + 6] = 0;
    screen[kScreenOffsets + 7] = 0;
  }
  // Each pair takes four bytes, x before y, both signed. With form 2 and n = 4 the table starts at
  // 32, so k = 3 reads bytes 44 and 46 into words 11 and 12.
  for (int32_t k = 0; k < pairs; ++k) {
    int16_t x, y;
    if (!r.I16At(tableAt + 4 * k, &x) || !r.I16At(tableAt + 4 * k + 2, &y)) return HT_ERR_MODE;
    screen[kScreenOffsets + 2 * k] = x;
    screen[kScreenOffsets + 2 * k + 1] = y;
  }
  if (n >= 9) {
    screen[kScreenOffsets + 16] = 100;
    screen[kScreenOffsets + 17] = 70;
  }
  if (n >= 10) {
    screen[kScreenOffsets + 18] = 250;
    screen[kScreenOffsets + 19] = 110;
  }

  if (layout != 2 || (storage == 1 && b23 != 0)) return HT_ERR_MODE;
  // Storage 1 holds the two values past the matrix as well; other storage holds the cells alone,
  // and the two are added at the end.
  const size_t stored = storage == 1 ? size_t{cells} + 2 : size_t{cells};
  std::span<const uint8_t> values;
  // The stored bytes are bounds-checked before the allocation, so a size the data cannot back
  // never reaches the allocator.
  if (!r.BytesAt(static_cast<size_t>(valuesAt), stored * 2, &values)) return HT_ERR_MODE;

  int32_t status = HtBlockAlloc(matrixBlock, size_t{cells} * 2 + 4, true);
  if (status != HT_OK) return status;
  auto* m = static_cast<int16_t*>(matrixBlock->pointer);
  const ByteReader v(values);
  // Storage 1 is already in row-pair order and is copied straight through.
  if (storage == 1) {
    for (size_t i = 0; i < stored; ++i)
      if (!v.I16At(2 * i, &m[i])) return HT_ERR_MODE;
    return HT_OK;
  }
  // Two rows share one stretch of 2 * mw values, the even row at even places and the odd row at
  // odd ones. With mw = 4, row 1 column 2 goes to 0 + 4 + 1 = 5, and row 2 column 1 to 8 + 2 + 0 =
  // 10.
  for (int32_t row = 0; row < mh; ++row) {
    const size_t stretch = static_cast<size_t>(row & ~1) * mw;
    for (int32_t col = 0; col < mw; ++col) {
      int16_t value;
      if (!v.I16At((static_cast<size_t>(row) * mw + col) * 2, &value) || value < 0)
        return HT_ERR_MODE;
      m[stretch + 2 * col + (row & 1)] = value;
    }
  }
  // The first pair is repeated past the end, so a read of two neighbouring pairs that starts at
  // the last one gets the wrapped values without masking again.
  m[cells] = m[0];
  m[cells + 1] = m[1];
  return HT_OK;
}

// Needs the width and height words in place, as the offsets scale with them, so it must run after
// ReadScreenResource has filled the screen words.
int32_t ReadMatrixOffsets(int32_t screen[kScreenWords], int32_t n, std::span<const uint8_t> data) {
  const ByteReader r(data);
  uint32_t version, first, count;
  if (!HasMagicAt(data, kLengthWordMagicOffset, kMatrixOffsetsMagic) || !r.U32At(8, &version) ||
      !r.U32At(12, &first) || !r.U32At(16, &count) || version != 1)
    return HT_ERR_MODE;
  if (n < 0 || count < static_cast<uint32_t>(n)) return HT_ERR_MODE;
  // For other channel counts a well-formed header is enough, and the offsets already in the screen
  // words stay.
  if (n != 4 && n != 5 && n != 8 && n != 9 && n != 10) return HT_OK;
  std::span<const uint8_t> records;
  if (!r.BytesAt(first, static_cast<size_t>(n) * 6, &records)) return HT_ERR_MODE;
  constexpr int32_t kSlotOrder[10] = {3, 0, 1, 2, 4, 5, 6, 7, 8, 9};
  const int32_t size[2] = {screen[kScreenWidth], screen[kScreenHeight]};
  // A record is num, den, add for x, then the same for y. With width 128, the bytes 1, 4, 3 give
  // 128 / 4 + 3 = 35; den = 0 means add alone, which also avoids the division.
  for (int32_t k = 0; k < n; ++k) {
    const uint8_t* rec = records.data() + 6 * k;
    for (int32_t axis = 0; axis < 2; ++axis) {
      const int32_t num = rec[3 * axis], den = rec[3 * axis + 1], add = rec[3 * axis + 2];
      screen[kScreenOffsets + 2 * kSlotOrder[k] + axis] =
          den == 0 ? add : num * size[axis] / den + add;
    }
  }
  return HT_OK;
}

}  // namespace dotgen
