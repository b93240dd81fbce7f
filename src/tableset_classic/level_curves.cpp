// Level curves of the ink path: the dot table is read a second time, through the
// dot-table view, for the dot amounts of its three dot sizes per level, which mix the
// measured rows ("dual") or the per-size rates ("smbrate", "smbrate2") into one value
// per ink and level. Its own rules: versions 0, 3 and 4 only, 3 sizes, L of 256 or HT_ERR_PARAM,
// 16-bit values from version 3 on, the table no longer than its stored length.
#include <algorithm>
#include <cstring>

#include "platform/byte_reader.h"
#include "store/dot_table_view.h"
#include "store/module_layout.h"
#include "tableset_classic/ink_path.h"

namespace dotgen {
namespace {

constexpr int32_t kSizes = 3;

int32_t InkLimit(int32_t n) { return std::clamp(n, 0, kMaxMeasureValues); }

// Versions 0 and 3: one block, the three values of a level together; its length must
// reach the size values.
bool ReadVersion0Or3(const DotTableView& view, LevelWork* work, uint32_t (&w)[3], int32_t* levels) {
  const ByteReader& in = view.table();
  DotTableHead head;
  if (in.size() < dot_table::kPlainValues || !view.Head(&head) || head.sizeCount != kSizes ||
      (head.perSize != 256 && head.perSize != 512)) {
    return false;
  }
  if (view.version() == 3 && (head.widthBits != 16 || head.exponent > 4)) return false;
  const size_t u = head.widthBits / 8;
  const size_t length = head.perSize;
  if (in.size() < kSizes * length * u + 42) return false;
  const DotValues values = view.PlainValues(head);
  for (uint32_t j = 0; j < length; ++j) {
    for (uint32_t s = 0; s < kSizes; ++s) {
      if (!values.At(s, j, &work->entry[j][s])) return false;
    }
  }
  for (uint32_t s = 0; s < kSizes; ++s) {
    uint16_t v = 0;
    if (!view.PlainSizeValue(head, s, &v)) return false;
    w[s] = v;
  }
  *levels = head.perSize;
  return true;
}

// Version 4: the dot block of the first ink entry whose code is not 0 (or of the last
// entry) serves every ink; its values are stored size by size, 16 bits each.
bool ReadVersion4(const DotTableView& view, LevelWork* work, uint32_t (&w)[3], int32_t* levels) {
  DotTableHead head;
  if (view.table().size() < 112 || !view.Head(&head) ||
      (head.perSize != 256 && head.perSize != 512) || head.widthBits != 16 || head.exponent > 8 ||
      head.form > 1 || head.entryCount < 1) {
    return false;
  }
  int32_t block = -1;
  for (uint32_t k = 0; k < head.entryCount; ++k) {
    uint8_t code = 0;
    uint32_t offset = 0;
    if (!view.Entry(k, &code, &offset)) return false;
    block = static_cast<int32_t>(offset);
    if (code != 0) break;
  }
  DotTableBlock stored;
  if (block < 0 || !view.Block(static_cast<uint32_t>(block), &stored)) return false;
  const uint32_t length = head.perSize;
  const DotValues values = stored.Values(kSizes, length, 2);
  for (uint32_t s = 0; s < kSizes; ++s) {
    uint16_t v = 0;
    if (!stored.SizeValue(s, &v)) return false;
    w[s] = v;
    for (uint32_t j = 0; j < length; ++j) {
      if (!values.At(s, j, &work->entry[j][s])) return false;
    }
  }
  *levels = head.perSize;
  return true;
}

int32_t ReadAmounts(std::span<const uint8_t> table, LevelWork* work, uint32_t (&w)[3]) {
  uint32_t stored = 0;
  if (!ByteReader(table).U32At(dot_table::kLength, &stored)) return HT_ERR_MODE;
  // The stored length counts only as far as the resource reaches.
  DotTableView view;
  if (!view.Open(table.first(std::min<size_t>(stored, table.size())))) return HT_ERR_MODE;
  int32_t levels = 0;
  bool read = false;
  if (view.version() == 0 || view.version() == 3) read = ReadVersion0Or3(view, work, w, &levels);
  if (view.version() == 4) read = ReadVersion4(view, work, w, &levels);
  if (!read) return HT_ERR_MODE;
  if (levels == 512) {
    for (int32_t j = 1; j < 256; ++j) std::memcpy(work->entry[j], work->entry[2 * j], 16);
  }
  return HT_OK;
}

// The number of halvings that bring x to 0.
int32_t BitLength(uint64_t x) {
  int32_t n = 0;
  for (; x != 0; x >>= 1) ++n;
  return n;
}

uint64_t ShiftRight(uint64_t x, int32_t s) { return s >= 64 ? 0 : x >> s; }

}  // namespace

int32_t LevelCurvesRead(InkPathState* state, std::span<const uint8_t> dotTable) {
  HtHandle handle = 0;
  int32_t status = HT_OK;
  auto* work = HtNewZeroed<LevelWork>(&handle, &status);
  if (work == nullptr) return status;
  uint32_t w[3] = {};
  status = ReadAmounts(dotTable, work, w);
  if (status == HT_OK) {
    if (state->inkMode == kInkModeDual) {
      DualLevelCurves(state, *work, w);
    } else if (state->inkMode == kInkModeRate || state->inkMode == kInkModeRate2) {
      RateLevelCurves(state, *work, w);
    } else {
      status = HT_ERR_MODE;
    }
  }
  // The block goes even when the unlock is refused; a refused free reports -1.
  const int32_t unlocked = HtMemUnlock(handle);
  const int32_t freed = HtMemFree(handle);
  if (status != HT_OK) return status;
  return unlocked != 0 ? HT_ERR_UNLOCK : freed;
}

void DualLevelCurves(InkPathState* state, const LevelWork& work, const uint32_t (&w)[3]) {
  const InkRows& m = state->measured;
  for (int32_t i = 0; i < InkLimit(m.inkCount); ++i) {
    uint8_t* curve = state->levelCurves[i];
    curve[0] = m.rows[0][i];
    for (int32_t t = 1; t < 256; ++t) {
      // Each row weighs by how much its dot size covers at this level: up to
      // 3 * 255 * 65535 * 65535 in the numerator.
      int64_t num = 0, den = 0;
      for (int32_t s = 0; s < kSizes; ++s) {
        const int64_t cover = int64_t{w[s]} * work.entry[t][s];
        num += m.rows[s][i] * cover;
        den += cover;
      }
      // A level without any dot keeps the row-0 value.
      curve[t] =
          den == 0 ? m.rows[0][i] : static_cast<uint8_t>(std::clamp<int64_t>(num / den, 0, 255));
    }
  }
}

void RateLevelCurves(InkPathState* state, const LevelWork& work, const uint32_t (&w)[3]) {
  const int64_t lo = int64_t{state->idLowest} + state->rankLower;
  const int64_t hi = int64_t{state->idLowest} + state->rankUpper;
  const uint32_t wMax = std::max({w[0], w[1], w[2]});
  const int32_t rateBits = BitLength(static_cast<uint64_t>(std::max(
      {int64_t{state->rates[0]}, int64_t{state->rates[1]}, int64_t{state->rates[2]}, int64_t{0}})));
  for (int32_t t = 0; t < 256; ++t) {
    const uint32_t* d = work.entry[t];
    const int32_t bits = BitLength(std::max({d[0], d[1], d[2]})) + BitLength(wMax);
    const int32_t s1 = std::max(bits - 32, 0);
    const int32_t e = std::min(32, bits);
    uint64_t a[kSizes];
    for (int32_t s = 0; s < kSizes; ++s) a[s] = ShiftRight(d[s], s1) * w[s];
    for (int32_t i = 0; i < InkLimit(state->inkNum); ++i) {
      int64_t delta[kSizes];
      for (int32_t s = 0; s < kSizes; ++s) {
        delta[s] = int64_t{state->measured.rows[s][i]} - state->reference.rows[s][i] + 50;
      }
      int64_t value = delta[0];  // no dots at this level, or none left after the shift
      if (a[0] + a[1] + a[2] != 0) {
        const int64_t deltaMax = std::max({delta[0], delta[1], delta[2]});
        // Three negative values: the largest magnitude sets the shift.
        const int64_t deltaSpan =
            deltaMax >= 0 ? deltaMax : -std::min({delta[0], delta[1], delta[2]});
        const int32_t s2 =
            std::max(e + rateBits - 29 + BitLength(static_cast<uint64_t>(deltaSpan)), 0);
        int64_t b[kSizes], weightSum = 0, sum = 0;
        for (int32_t s = 0; s < kSizes; ++s) {
          b[s] = static_cast<int64_t>(ShiftRight(a[s], s2));
          weightSum += b[s];
          sum += b[s] * delta[s] * state->rates[s];
        }
        if (weightSum != 0) value = (sum / weightSum + 50) / 100;
      }
      if (value < lo) {
        value = lo;
      } else if (value > hi) {
        value = hi;
      }
      state->levelCurves[i][t] = static_cast<uint8_t>(std::clamp<int64_t>(value, 0, 255));
    }
  }
}

}  // namespace dotgen
