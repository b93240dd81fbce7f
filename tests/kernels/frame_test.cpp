// Shared kernel routines: screen indices, segments, replication patterns, noise seed.
#include "kernels/frame.h"

#include <gtest/gtest.h>

#include <climits>

#include "dotgen/dotgen.h"
#include "engine_v1/kernel_frame.h"
#include "kernel_fixture.h"
#include "kernels/noise.h"

namespace dotgen {
namespace {

using testing::KernelFixture;

// Checks the helpers that prepare and walk a kernel call: screen positions, horizontal segments,
// vertical zones, row pointers, replication and noise. Many work on the V1Work held by
// KernelFixture, where derived state must be refreshed in order: BuildSegments turns width and
// margins into hSegments, and ClipSegments then cuts those to the requested span. Blending
// similarly combines tone tables 0 and 1 into table 2, which is the table for lines inside a
// vertical ramp.
TEST(ScreenIndexTest, WrapsNegativeCoordinatesAndShiftsAdjacentTiles) {
  int32_t screen[25] = {8, 8};
  screen[5 + 2 * 4] = 3;  // slot 4: x offset 3, y offset 4
  screen[6 + 2 * 4] = 4;
  // For this 8 by 8 tile the index is 2 x column + 16 x (row / 2), and each tile to the right
  // moves two rows down. Slot 4 at x 6 gives 6 + 3 = 9, so column 1 of the next tile, and row 0 +
  // 4 + 2 = 6: 2 + 48 = 50. At x -9 the column is 7 and the row wraps to 6: 14 + 48 = 62.
  struct Case {
    int32_t x, y, k, expected;
  } cases[] = {
      {0, 0, 0, 0},       {3, 0, 0, 6},           {7, 1, 0, 14},  // row 1 shares row 0's pair
      {8, 0, 0, 16},                                              // next tile: two rows down
      {0, 2, 0, 16},      {-1, 0, 0, 14},                         // x -1: column 7, same pair
      {0, -2, 0, 48},     {-9, 0, 0, 62},         {6, 0, 4, 50},
      {0, 7, 0, 48},      {16, 6, 0, 16},          // two tiles on, rows wrap
      {0, INT_MIN, 0, 0}, {INT_MIN + 3, 0, 0, 6},  // far negative: no loop, no wrap
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScreenIndex(screen, c.x, c.y, c.k), c.expected)
        << "x " << c.x << " y " << c.y << " slot " << c.k;
  }
}

TEST(ScreenIndexTest, StartIndicesAreFourBeforeTheFirstBlock) {
  KernelFixture f(32, 8, 8, 0, false);
  f.work->screen[5] = 2;
  int32_t index[kV1Slots];
  // Starting 4 short lets a loop advance before it uses the index, even for the first block.
  ScreenStartIndices(*f.work, 5, 3, index);
  EXPECT_EQ(index[0], ScreenIndex(f.work->screen, 5, 3, 0) - 4);
  EXPECT_EQ(index[9], ScreenIndex(f.work->screen, 5, 3, 9) - 4);
  AdvanceScreenIndices(index, 63);
  EXPECT_EQ(index[0], ScreenIndex(f.work->screen, 5, 3, 0));
  int32_t wrap[kV1Slots] = {60, -4};
  // The mask is applied after adding 4: 60 + 4 = 64 wraps to 0, and a start index of -4 also
  // becomes 0, so a negative start needs no special case.
  AdvanceScreenIndices(wrap, 63);
  EXPECT_EQ(wrap[0], 0);
  EXPECT_EQ(wrap[1], 0);
}

TEST(ReplicationPatternTest, EveryMagnify) {
  // In the accepted rows from 1 to 15, a 1 stands at every (magnify + 1) / 2-th entry: every
  // second for 3, every fourth for 7, the eighth for 15. Magnify 0 uses 2 instead. Unused entries
  // are -1, and an unsupported magnify yields nothing but -1.
  struct Case {
    int32_t magnify;
    int32_t pattern[9];
  } cases[] = {
      {0, {2, 2, 2, 2, -1, -1, -1, -1, -1}},     {1, {1, 1, 1, 1, -1, -1, -1, -1, -1}},
      {3, {0, 1, 0, 1, -1, -1, -1, -1, -1}},     {7, {0, 0, 0, 1, -1, -1, -1, -1, -1}},
      {15, {0, 0, 0, 0, 0, 0, 0, 1, -1}},        {-1, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {2, {-1, -1, -1, -1, -1, -1, -1, -1, -1}}, {31, {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    int32_t pattern[9];
    // The array starts uninitialized, so the routine has to fill all nine entries, including the
    // unused tail.
    ReplicationPatternOf(c.magnify, pattern);
    for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(pattern[i], c.pattern[i]) << c.magnify << " " << i;
  }
}

TEST(NoiseTest, GeneratorAndSeed) {
  uint32_t rng[4] = {0x207A4465, 0x218701AE, 0x4225CAB8, 0x17B9061B};
  EXPECT_EQ(RngNext(rng), 0x234A0147u);
  EXPECT_EQ(RngNext(rng), 0x8799B659u);
  // Each draw goes in at index 0 and pushes the older words up by one, dropping the last. After
  // two draws the original first two words sit at indices 2 and 3.
  EXPECT_EQ(rng[0], 0x8799B659u);
  EXPECT_EQ(rng[1], 0x234A0147u);
  EXPECT_EQ(rng[2], 0x207A4465u);
  EXPECT_EQ(rng[3], 0x218701AEu);

  KernelFixture f(32, 8, 8, 0, false);
  EXPECT_EQ(NoiseSeed(*f.work), 0x234A0147u);
  // A draw of 8 is stepped 8 -> 135 -> 2294 -> 38997 -> 662948 -> 11270115 -> 191591954.
  uint32_t small[4] = {0, 1, 0, 0};
  for (int32_t i = 0; i < 4; ++i) f.work->rng[i] = small[i];
  // Each step is x 17 - 1, as in 8 x 17 - 1 = 135, and repeats until the value is large enough;
  // 11270115 is still stepped, 191591954 is not. The larger draw 0x234A0147 above is returned
  // unchanged.
  EXPECT_EQ(NoiseSeed(*f.work), 191591954u);
  uint32_t zero[4] = {0, 0, 0, 0};
  for (int32_t i = 0; i < 4; ++i) f.work->rng[i] = zero[i];
  // A draw of 0 needs one step: 0 x 17 - 1 wraps to the largest 32-bit value.
  EXPECT_EQ(NoiseSeed(*f.work), 0xFFFFFFFFu);
}

struct Span {
  int32_t start, end;
};

// Compares only the half-open bounds of the five segments; length and flat need their own checks.
void ExpectSegments(const HSegment* got, const Span (&want)[5], const char* what) {
  for (int32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(got[k].startX, want[k].start) << what << " segment " << k;
    EXPECT_EQ(got[k].endX, want[k].end) << what << " segment " << k;
  }
}

TEST(SegmentsTest, ClipWithoutMargins) {
  KernelFixture f(20, 8, 8, 0, false);
  V1Work& w = *f.work;
  BuildSegments(w);
  EXPECT_EQ(w.hSegments[2].startX, 0);
  EXPECT_EQ(w.hSegments[2].endX, 20);
  EXPECT_EQ(w.hSegments[2].length, 20);
  struct Case {
    int32_t startX, count, status;
    Span want[5];
  } cases[] = {
      {0, 20, HT_OK, {{0, 0}, {0, 0}, {0, 20}, {0, 0}, {0, 0}}},
      {3, 5, HT_OK, {{0, 0}, {0, 0}, {3, 8}, {0, 0}, {0, 0}}},  // odd length: end clamped
      {0, 0, HT_OK, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {20, 0, HT_OK, {{20, 20}, {20, 20}, {20, 20}, {20, 20}, {20, 20}}},  // at even width
      {21, 0, HT_ERR_MODE, {}},
      {-2, 4, HT_ERR_MODE, {}},
      {18, 3, HT_ERR_MODE, {}},  // end 21 in no segment
  };
  for (const Case& c : cases) {
    // The count is read from the work while the start is an argument, so it must be set before
    // every clip.
    w.count = c.count;
    HSegment out[5];
    ASSERT_EQ(ClipSegments(w, c.startX, out), c.status) << c.startX << "+" << c.count;
    // The output is compared only on success; after a refusal the local array may hold nothing
    // usable.
    if (c.status == HT_OK) ExpectSegments(out, c.want, "no margins");
  }
  // An odd maximum width rounds up: the last pixel pair ends at 20.
  w.maxWidth = 19;
  // Segments are derived from maxWidth, so changing the width has no effect on clipping until they
  // are rebuilt.
  BuildSegments(w);
  w.count = 1;
  HSegment out[5];
  ASSERT_EQ(ClipSegments(w, 19, out), HT_OK);
  EXPECT_EQ(out[2].startX, 19);
  EXPECT_EQ(out[2].endX, 20);
}

TEST(SegmentsTest, ClipWithMarginsMakesLengthsEven) {
  KernelFixture f(40, 8, 8, 0, false);
  V1Work& w = *f.work;
  w.hMargins[0][3] = 4;  // left margin
  w.hMargins[1][3] = 4;  // left ramp
  w.hMargins[0][2] = 4;  // right margin
  w.hMargins[1][2] = 4;  // right ramp
  BuildSegments(w);
  const Span built[5] = {{0, 4}, {4, 8}, {8, 32}, {32, 36}, {36, 40}};
  ExpectSegments(w.hSegments, built, "built");
  EXPECT_EQ(w.hSegments[1].flat, 0);
  EXPECT_EQ(w.hSegments[4].flat, 1);

  w.count = 30;  // [5, 35): ramp of 3 pixels takes one more and pushes the body right
  HSegment out[5];
  // The left ramp [5, 8) grows to [5, 9), leaving the body 23 pixels from 9 to 32, so it also
  // takes one more and ends at 33. The right ramp keeps the last two pixels, and the total is
  // still 4 + 24 + 2 = 30.
  ASSERT_EQ(ClipSegments(w, 5, out), HT_OK);
  const Span clipped[5] = {{0, 0}, {5, 9}, {9, 33}, {33, 35}, {0, 0}};
  ExpectSegments(out, clipped, "clipped");
  EXPECT_EQ(out[1].length, 4);  // lengths keep the built values

  // Body squeezed out: segment 2 empties, the ramps meet at an even middle.
  w.maxWidth = 10;
  // Margins and ramps need 16 pixels but only 10 exist, so the body gives way first.
  BuildSegments(w);
  EXPECT_EQ(w.hSegments[2].startX, 0);
  EXPECT_EQ(w.hSegments[2].endX, 0);
  w.count = 2;
  ASSERT_EQ(ClipSegments(w, 0, out), HT_OK);
  EXPECT_EQ(out[0].startX, 0);
  EXPECT_EQ(out[0].endX, 2);
}

TEST(ZoneTest, BoundsAndBlend) {
  KernelFixture f(32, 8, 8, 0, false);
  V1Work& w = *f.work;
  EXPECT_EQ(VerticalZone(w, -1), 0);
  EXPECT_EQ(VerticalZone(w, 0), 1);
  EXPECT_EQ(VerticalZone(w, 2147483645), 1);
  EXPECT_EQ(VerticalZone(w, 2147483646), -1);

  const int32_t b[6] = {0, 10, 20, 100, 110, 120};
  const int32_t e[6] = {0, 10, 20, 100, 110, 0};
  // vBounds selects the zone of a line, while vZone supplies the ramp ends from which the blend
  // weight is computed.
  for (int32_t i = 0; i < 6; ++i) {
    w.vBounds[i] = b[i];
    w.vZone[i] = e[i];
  }
  EXPECT_EQ(VerticalZone(w, 5), 0);
  EXPECT_EQ(VerticalZone(w, 15), 2);
  EXPECT_EQ(VerticalZone(w, 50), 1);
  EXPECT_EQ(VerticalZone(w, 105), 2);
  EXPECT_EQ(VerticalZone(w, 115), 0);
  EXPECT_EQ(VerticalZone(w, 120), -1);

  f.FillTones([](int32_t, int32_t j, int32_t v) {
    return j == 0 ? ToneTriple{v, 2 * v, 3 * v} : ToneTriple{1000, 2000, 3000};
  });
  // Top ramp, line 15: w = (20 - 15) * 32 / 10 = 16, half body and half edge.
  BlendVerticalTables(w, 15, false);
  // Table 0 is the edge and table 1 the body; at equal weights this gives 17600 / 32 = 550.
  EXPECT_EQ(w.toneTables[5][2][100].small, (1000 * 16 + 100 * 16) / 32);
  EXPECT_EQ(w.toneTables[5][2][100].large, (3000 * 16 + 300 * 16) / 32);
  // Bottom ramp, line 103: w = (110 - 103) * 32 / 10 = 22 toward the body.
  BlendVerticalTables(w, 103, false);
  // The weight 22.4 is truncated to 22 and now applies to the body table, the edge getting 32 - 22
  // = 10: 44140 / 32 gives 1379. The earlier blend leaves no trace, because table 2 is recomputed
  // from tables 0 and 1.
  EXPECT_EQ(w.toneTables[0][2][7].medium, (14 * 10 + 2000 * 22) / 32);
  // One-bit output rewrites only the third value.
  w.toneTables[0][2][7] = {-1, -1, -1};
  BlendVerticalTables(w, 103, true);
  // The -1 written beforehand would be overwritten if the one-bit blend touched this value.
  EXPECT_EQ(w.toneTables[0][2][7].small, -1);
  EXPECT_EQ(w.toneTables[0][2][7].large, (21 * 10 + 3000 * 22) / 32);
}

TEST(RowsTest, InputAndOutputRowPointers) {
  uint8_t a0[1], a1[1], b0[1], b1[1];
  KernelFixture f(32, 8, 8, 0, false);
  const uint8_t* list[4] = {a0, a1, b0, b1};
  f.work->src = list;
  const uint8_t* rows[4];
  f.work->rows = 1;
  InputRowsOf(*f.work, rows);
  // With a single input row, the second pointer of each pair repeats the first, so code that reads
  // two rows still gets valid data.
  EXPECT_EQ(rows[1], a0);
  EXPECT_EQ(rows[3], b0);
  f.work->rows = 2;
  InputRowsOf(*f.work, rows);
  EXPECT_EQ(rows[1], a1);
  EXPECT_EQ(rows[3], b1);

  uint8_t line0[100], line1[100];
  uint8_t* dst[2] = {line0, line1};
  uint8_t* out[kV1Slots][2];
  OutputRowsOf(dst, 10, 2, 5, out);
  EXPECT_EQ(out[4][0], line0 + 40);
  EXPECT_EQ(out[4][1], line1 + 40);
  EXPECT_EQ(out[5][0], nullptr);
  OutputRowsOf(dst, 10, 1, 8, out);
  // With one output row, the second line's pointer aliases the first: plane 7 starts at 7 x 10 =
  // 70 in line0.
  EXPECT_EQ(out[7][1], line0 + 70);
  OutputRowsOf(dst, 10, 2, 1, out);
  // A single channel goes to slot 3, not slot 0, though it uses the first plane of the output.
  EXPECT_EQ(out[3][0], line0);
  EXPECT_EQ(out[0][0], nullptr);
  for (int32_t n : {0, 2, 3, 11}) {
    // The array still holds pointers from the previous call, so an unsupported count must clear
    // every slot.
    OutputRowsOf(dst, 10, 2, n, out);
    for (int32_t k = 0; k < kV1Slots; ++k) EXPECT_EQ(out[k][0], nullptr) << n;
  }
}

}  // namespace
}  // namespace dotgen
