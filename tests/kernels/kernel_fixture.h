// Test fixture for the Engine V1 kernels: a hand-built V1Work with a small screen, level
// rows and detail mask sized from maxWidth, and optionally a colour look-up table.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine_v1/kernel_ops.h"
#include "engine_v1/v1_work.h"
#include "support/kernels_variable.h"

namespace dotgen::testing {

// The dispatch table of every level this machine runs, the plain one first.
inline std::vector<const KernelOps*> MachineKernelOps() {
  std::vector<const KernelOps*> all;
  for (int32_t l = 0; l <= static_cast<int32_t>(MachineKernelLevel()); ++l) {
    all.push_back(&KernelOpsFor(static_cast<KernelLevel>(l)));
  }
  return all;
}

struct KernelFixture {
  std::unique_ptr<V1Work> work = std::make_unique<V1Work>();
  std::vector<int16_t> matrix;
  std::vector<uint32_t> levelBlock;  // detail mask words, then ten level rows
  std::vector<uint32_t> lut;         // 32^4 nodes of two words
  std::vector<int32_t> rows;         // block-2 row buffers with their 30-word lead
  const uint8_t* src[4] = {};
  uint8_t* dst[2] = {};

  // Mw x Mh screen (power of two, Mh even) filled with `fill`; maxWidth sizes the buffers.
  KernelFixture(int32_t maxWidth, int32_t mw, int32_t mh, int16_t fill, bool withLut) {
    V1Work& w = *work;
    w.maxWidth = maxWidth;
    w.screen[0] = mw;
    w.screen[1] = mh;
    matrix.assign(static_cast<size_t>(mw) * mh + 2, fill);
    w.screenMatrix = matrix.data();
    const int32_t e = maxWidth / 32 + 1, d = maxWidth / 2 + 1;
    levelBlock.assign(static_cast<size_t>(e) + 10 * d, 0xDEADBEEF);
    w.detailMask = levelBlock.data();
    for (int32_t k = 0; k < kV1Slots; ++k) {
      w.levels[k] = reinterpret_cast<int32_t*>(levelBlock.data() + e + k * d);
    }
    const int32_t l = (maxWidth + 60) + (4 - ((maxWidth + 60) % 4));
    rows.assign(static_cast<size_t>(kV1RowCount) * l, 0);
    for (int32_t k = 0; k < kV1Slots; ++k) {
      w.rowsA[k] = rows.data() + (2 * k + 1) * l + kV1RowLead;
      w.rowsB[k] = rows.data() + (2 * k) * l + kV1RowLead;
    }
    if (withLut) {
      lut.assign(size_t{kLutGridPoints} * kLutGridPoints * kLutGridPoints * kLutGridPoints * 2, 0);
    }
    w.lut[0] = w.lut[1] = reinterpret_cast<uint8_t*>(lut.data());
    const int32_t bounds[6] = {0, 0, 0, 2147483646, 2147483646, 2147483646};
    for (int32_t i = 0; i < 6; ++i) w.vBounds[i] = w.vZone[i] = bounds[i];
    const uint32_t start[4] = {0x207A4465, 0x218701AE, 0x4225CAB8, 0x17B9061B};
    for (int32_t i = 0; i < 4; ++i) w.rng[i] = start[i];
    w.src = src;
    w.dst = dst;
    w.rows = 2;
    w.lutVariant = 1;
  }

  // Matrix entry of row y, column x in the row-pair layout.
  int16_t& At(int32_t x, int32_t y) {
    return matrix[static_cast<size_t>(y & ~1) * work->screen[0] + 2 * x + (y & 1)];
  }

  // Every node's eight ink values from its grid coordinates.
  template <typename F>
  void FillLut(F inkOf) {
    size_t i = 0;
    for (int32_t g0 = 0; g0 < 32; ++g0)
      for (int32_t g1 = 0; g1 < 32; ++g1)
        for (int32_t g2 = 0; g2 < 32; ++g2)
          for (int32_t g3 = 0; g3 < 32; ++g3, i += 2) {
            uint32_t words[2] = {0, 0};
            for (int32_t ink = 0; ink < 8; ++ink) {
              uint32_t v = inkOf(g0, g1, g2, g3, ink) & 0xFF;
              words[ink >> 2] |= v << (24 - 8 * (ink & 3));
            }
            lut[i] = words[0];
            lut[i + 1] = words[1];
          }
  }

  // Tone table j of every set: level -> triple.
  template <typename F>
  void FillTones(F tripleOf) {
    for (int32_t t = 0; t < kToneTableSets; ++t)
      for (int32_t j = 0; j < 3; ++j)
        for (int32_t v = 0; v < 256; ++v) work->toneTables[t][j][v] = tripleOf(t, j, v);
  }
};

}  // namespace dotgen::testing
