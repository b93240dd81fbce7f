// Level curves of the ink path: the dot table is read a second time for the dot
// amounts of its three dot sizes per level, which mix the measured rows ("dual") or
// the per-size rates ("smbrate", "smbrate2") into one value per ink and level.
#include <algorithm>
#include <cstring>

#include "platform/byte_reader.h"
#include "store/module_layout.h"
#include "tableset_classic/ink_path.h"

namespace dotgen {
namespace {

constexpr int32_t kSizes = 3;

int32_t InkLimit(int32_t n) { return std::clamp(n, 0, kMaxMeasureValues); }

// Versions 0 and 3: one block, the three values of a level together.
bool ReadLevelByLevel(const ByteReader& in, uint32_t version, LevelWork* work, uint32_t (&w)[3],
                      int32_t* levels) {
  uint16_t sizes = 0, width = 8, exponent = 0;
  int16_t perSize = 0;
  if (in.size() < 32 || !in.U16At(16, &sizes) || sizes != kSizes || !in.I16At(18, &perSize) ||
      (perSize != 256 && perSize != 512)) {
    return false;
  }
  if (version == 3) {
    if (!in.U16At(20, &width) || width != 16 || !in.U16At(22, &exponent) || exponent > 4) {
      return false;
    }
  }
  const size_t u = width / 8;
  const size_t length = static_cast<size_t>(perSize);
  if (in.size() < kSizes * length * u + 42) return false;
  for (size_t j = 0; j < length; ++j) {
    for (size_t s = 0; s < kSizes; ++s) {
      const size_t at = 32 + kSizes * u * j + u * s;
      if (u == 1) {
        uint8_t v = 0;
        if (!in.U8At(at, &v)) return false;
        work->entry[j][s] = v;
      } else {
        uint16_t v = 0;
        if (!in.U16At(at, &v)) return false;
        work->entry[j][s] = v;
      }
    }
  }
  for (size_t s = 0; s < kSizes; ++s) {
    uint16_t v = 0;
    if (!in.U16At(36 + kSizes * u * length + 2 * s, &v)) return false;
    w[s] = v;
  }
  *levels = perSize;
  return true;
}

// Version 4: the dot block of the first ink entry whose code is not 0 (or of the last
// entry) serves every ink; its values are stored size by size, 16 bits each.
bool ReadSizeBySize(const ByteReader& in, LevelWork* work, uint32_t (&w)[3], int32_t* levels) {
  uint16_t width = 0, exponent = 0, form = 0, entries = 0;
  int16_t perSize = 0;
  if (in.size() < 112 || !in.I16At(18, &perSize) || (perSize != 256 && perSize != 512) ||
      !in.U16At(20, &width) || width != 16 || !in.U16At(22, &exponent) || exponent > 8 ||
      !in.U16At(24, &form) || form > 1 || !in.U16At(34, &entries) || entries < 1) {
    return false;
  }
  int32_t block = -1;
  for (size_t k = 0; k < entries; ++k) {
    uint8_t code = 0;
    int32_t offset = 0;
    if (!in.U8At(48 + 8 * k, &code) || !in.I32At(49 + 8 * k, &offset)) return false;
    block = offset;
    if (code != 0) break;
  }
  if (block < 0) return false;
  const size_t at = static_cast<size_t>(block);
  const size_t length = static_cast<size_t>(perSize);
  for (size_t s = 0; s < kSizes; ++s) {
    uint16_t v = 0;
    if (!in.U16At(at + 32 + 4 * s, &v)) return false;
    w[s] = v;
    for (size_t j = 0; j < length; ++j) {
      if (!in.U16At(at + 96 + 2 * (s * length + j), &v)) return false;
      work->entry[j][s] = v;
    }
  }
  *levels = perSize;
  return true;
}

int32_t ReadAmounts(std::span<const uint8_t> table, LevelWork* work, uint32_t (&w)[3]) {
  uint32_t stored = 0;
  if (!ByteReader(table).U32At(0, &stored)) return HT_ERR_MODE;
  // The stored length counts only as far as the resource reaches.
  const ByteReader in(table.first(std::min<size_t>(stored, table.size())));
  uint32_t version = 0;
  if (!HasMagicAt(in.bytes(), kLengthWordMagicOffset, kDotTableMagic) || !in.U32At(8, &version)) {
    return HT_ERR_MODE;
  }
  int32_t levels = 0;
  bool read = false;
  if (version == 0 || version == 3) read = ReadLevelByLevel(in, version, work, w, &levels);
  if (version == 4) read = ReadSizeBySize(in, work, w, &levels);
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
