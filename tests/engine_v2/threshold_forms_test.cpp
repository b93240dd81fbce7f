// Engine V2's block-at-once threshold routine against the pixel-by-pixel reference:
// the same bytes on random matrices, levels and spans, odd widths and every phase.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine_v2/kernels.h"
#include "kernels/dot_codes.h"

namespace dotgen {
namespace {

// Runs two threshold routines on the same V2Row and compares their whole output buffers. Each
// round draws a fresh matrix, tone set, gray data and span, has ClipSegments cut the span into
// segments, then calls the reference and the block routine with only row.out changed in between.
// The fixed seed makes a failing run number repeatable.
TEST(V2ThresholdForms, BlocksEqualTheReferenceByteForByte) {
  std::mt19937 rng(20261215);
  auto below = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
  uint32_t bitMask[33], dotCode[4][17];
  BuildBitMask(bitMask);
  BuildDotCode(dotCode);
  constexpr int32_t kMaxWidth = 301;
  std::vector<uint32_t> allDetail(kMaxWidth / 32 + 1, 0xFFFFFFFFu);
  int32_t hMargins[2][4] = {};
  HSegment line[5];
  BuildSegments(kMaxWidth, hMargins, line);

  for (int32_t run = 0; run < 400; ++run) {
    const int32_t mw = 1 << (2 + below(4)), mh = 1 << (1 + below(4));
    std::vector<int16_t> matrix(mw * mh + 2);
    for (auto& m : matrix) m = static_cast<int16_t>(below(4096));
    // The first two entries are repeated past the end, so a read up to two places beyond the
    // matrix sees its start again.
    matrix[mw * mh] = matrix[0];
    matrix[mw * mh + 1] = matrix[1];
    static ToneTriple set[3][256];
    for (auto& table : set)
      for (ToneTriple& t : table) {
        // Keeps large <= medium <= small. small can reach 4096, one above the highest matrix value
        // of 4095.
        t.large = below(4096);
        t.medium = t.large + below(4096 - t.large);
        t.small = t.medium + below(4097 - t.medium);
      }
    std::vector<uint32_t> gray(kMaxWidth / 2 + 2);
    for (auto& g : gray) g = static_cast<uint32_t>(rng());

    const int32_t phase = run % 4;
    const int32_t startX = below(120);
    const int32_t count = 1 + below(kMaxWidth - startX);
    const int32_t screen[25] = {mw, mh};
    const FrameView view{screen, line, kMaxWidth, phase, count};
    HSegment segments[5];
    ASSERT_EQ(ClipSegments(view, startX, segments), 0);
    const uint32_t group[2] = {static_cast<uint32_t>(rng() & 0xFF),
                               static_cast<uint32_t>(rng() & 0xFF)};
    const int32_t z = below(2);
    const bool twoLines = below(2) == 1;

    std::vector<uint8_t> a[2], b[2];
    for (int32_t r = 0; r < 2; ++r) {
      // Both copies start from one fill, so a stray write by one routine shows up even outside the
      // span.
      a[r].assign(kMaxWidth / 4 + 8, 0x5A);
      b[r] = a[r];
    }
    // With one line, both output pointers lead to the same buffer.
    uint8_t* outA[2] = {a[0].data(), twoLines ? a[1].data() : a[0].data()};
    uint8_t* outB[2] = {b[0].data(), twoLines ? b[1].data() : b[0].data()};
    // The start index is even and can be as low as -4, before the first matrix entry.
    const int32_t index = (below(mw * mh) & ~1) - 4;
    V2Row row{&view,         segments,         group, (phase + 1) & ~1, index,
              matrix.data(), allDetail.data(), outA,  bitMask};
    V2Threshold2(row, set, z, gray.data(), dotCode);
    row.out = outB;
    V2Threshold2Blocks(row, set, z, gray.data(), dotCode);
    ASSERT_EQ(a[0], b[0]) << "run " << run << " x " << startX << " count " << count;
    ASSERT_EQ(a[1], b[1]) << "run " << run << " x " << startX << " count " << count;
  }
}

}  // namespace
}  // namespace dotgen
