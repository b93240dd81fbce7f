// The parts of the two-bit cascade that its row routines share: the block functions of
// each band family with their counter and second stage, the sources of a block's level
// triples and the matrix layout of a block.
#pragma once

#include <cstdint>

#include "engine_v2/diffusion_blocks.h"
#include "kernels/frame.h"

namespace dotgen::cascade {

// The block functions, empty-run counter and second stage of each band family.
struct FamilyA {
  static constexpr int32_t kCounter = 5;
  using Small = SmallStage;
  template <typename Stage>
  static uint32_t Block(DiffusionState<int32_t>& st, int32_t* R, const int32_t u[4],
                        const int32_t* edTable, const Stage& stage) {
    return DiffuseBlockA(st, R, u, edTable, stage, kCounter);
  }
};

struct FamilyB {
  static constexpr int32_t kCounter = 7;
  using Small = SmallStage;
  template <typename Stage>
  static uint32_t Block(DiffusionState<int32_t>& st, int32_t* R, const int32_t u[4],
                        const int32_t* edTable, const Stage& stage) {
    return DiffuseBlockB(st, R, u, edTable, stage, kCounter);
  }
};

struct FamilyC {
  static constexpr int32_t kCounter = 12;
  using Small = SmallBlindStage;
  template <typename Stage>
  static uint32_t Block(DiffusionState<int32_t>& st, int32_t* R, const int32_t u[4],
                        const int32_t* edTable, const Stage& stage) {
    return DiffuseBlockC(st, R, u, edTable, stage, kCounter);
  }
};

// The level triples of a block, pixels in the order row 0 x, row 0 x+1, row 1 x, row 1 x+1.
struct GrayTriples {
  const uint32_t* words;

  template <bool kRamp>
  void Of(int32_t b, const ToneTriple* prim, const ToneTriple* part, int32_t w,
          ToneTriple t[4]) const {
    const uint32_t word = words[b];
    for (int32_t k = 0; k < 4; ++k) t[k] = SegmentTriple(prim, part, !kRamp, w, word >> (24 - 8 * k));
  }
};

struct WideTriples {
  const ToneTriple* wide;  // null: every level is 0
  const int32_t* words;    // words[2b] row 0's pair, words[2b + 1] row 1's, left pixel high

  template <bool kRamp>
  void Of(int32_t b, const ToneTriple*, const ToneTriple*, int32_t, ToneTriple t[4]) const {
    if (wide == nullptr) {
      for (int32_t k = 0; k < 4; ++k) t[k] = ToneTriple{0, 0, 0};
      return;
    }
    const uint32_t w0 = static_cast<uint32_t>(words[2 * b]);
    const uint32_t w1 = static_cast<uint32_t>(words[2 * b + 1]);
    t[0] = wide[w0 >> 16];
    t[1] = wide[w0 & 0xFFFF];
    t[2] = wide[w1 >> 16];
    t[3] = wide[w1 & 0xFFFF];
  }
};

// Matrix entries i .. i + 3 hold (row 0, x), (row 1, x), (row 0, x+1), (row 1, x+1).
inline constexpr int32_t kMatrixAt[4] = {0, 2, 1, 3};

}  // namespace dotgen::cascade
