// Engine V2's Halftone call on the test module: call checks, per-call level tables, and
// the threshold kernels for gray and 16-bit input at one and two bits.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_fixture.h"
#include "engine_v2/kernels.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::LiveBlockGuard;
using testing::V2Planes;
using testing::V2Setup;
using testing::V2TestModule;

// Builds engines with a few setup fields changed, feeds them rows of known ink amounts and
// compares dot counts, level tables or output bytes with values worked out by hand. On a uniform
// row a 16-pixel tile shows ink amount a as a dots in a plane, so a slip in the arithmetic appears
// as a wrong count. Tests of the level tables call V2RebuildLevels before reading them. Later
// tests pass phases, spans, lines and null rows straight to V2Halftone to pin down what a call may
// touch and when it is refused.
constexpr int32_t kMapColumnToPlane[10] = {0, 4, 1, 5, 2, 3, 6, 7, 8, 9};

using Engine = testing::V2Engine;
using testing::Ceil;
using testing::GrayRow;
using testing::RunTile;
using testing::TileCounts;

// 16-bit row: pixel x holds channel c's value(c, x).
std::vector<uint8_t> WideRow(int32_t width, int32_t channels, std::function<int(int, int)> value) {
  // Samples are interleaved by pixel, low byte first: 5376 is stored as 0, 21. A value above 65535
  // would lose its upper bits in the casts.
  std::vector<uint8_t> row;
  for (int32_t x = 0; x < width; ++x)
    for (int32_t c = 0; c < channels; ++c) {
      const int v = value(c, x);
      row.push_back(static_cast<uint8_t>(v));
      row.push_back(static_cast<uint8_t>(v >> 8));
    }
  return row;
}

TEST(V2Halftone, DotsPerTileFollowTheInkAmount) {
  for (int32_t bits : {1, 2}) {
    for (int32_t layout : {9, 16}) {
      // Declared before the engine, so it is destroyed after it.
      LiveBlockGuard guard;
      Engine g([&](V2Setup& s) {
        s.params.outBits = bits;
        s.params.inkSetRow = layout;
      });
      ASSERT_EQ(g.status, HT_OK);
      for (int a : {0, 1, 37, 128, 255}) {
        const auto row =
            GrayRow(32, static_cast<uint8_t>(a), static_cast<uint8_t>(a), static_cast<uint8_t>(a));
        TileCounts t = RunTile(g, row, 32);
        ASSERT_EQ(t.status, HT_OK);
        for (int32_t p = 0; p < g.Channels(); ++p) {
          const std::string where = "bits " + std::to_string(bits) + " layout " +
                                    std::to_string(layout) + " a " + std::to_string(a) + " plane " +
                                    std::to_string(p);
          // The 32-pixel row covers the 16-pixel tile twice, hence the factor 2. Index k counts
          // codes of k or more, and the shares round up: at two bits a = 37 gives 74 dots in all,
          // 2 x 19 = 38 of code 2 or 3, and 2 x 10 = 20 of code 3.
          EXPECT_EQ(t.atLeast[p][1], 2 * a) << where;
          if (bits == 2) {
            EXPECT_EQ(t.atLeast[p][2], 2 * Ceil(a, 2)) << where;
            EXPECT_EQ(t.atLeast[p][3], 2 * Ceil(a, 4)) << where;
          } else {
            // One-bit codes stop at 1, so nothing may be counted at 2.
            EXPECT_EQ(t.atLeast[p][2], 0) << where;
          }
        }
      }
    }
  }
}

// The kernel is selected by aspect, yet the count must not depend on it: at each resolution pair
// gray 100 gives 100 dots, a quarter of them (25) with code 3.
TEST(V2Halftone, EveryTwoBitAspectThresholds) {
  const int32_t res[4][2] = {{720, 720}, {1440, 720}, {1440, 360}, {720, 1440}};
  for (const auto& r : res) {
    LiveBlockGuard guard;
    Engine g([&](V2Setup& s) { s.params.hRes = r[0], s.params.vRes = r[1]; });
    ASSERT_EQ(g.status, HT_OK);
    TileCounts t = RunTile(g, GrayRow(16, 100, 100, 100), 16);
    ASSERT_EQ(t.status, HT_OK) << r[0] << "x" << r[1];
    EXPECT_EQ(t.atLeast[5][1], 100) << r[0] << "x" << r[1];
    EXPECT_EQ(t.atLeast[5][3], 25) << r[0] << "x" << r[1];
  }
}

TEST(V2Halftone, GrayOfRgb) {
  struct Case {
    uint8_t r, g, b;
    uint32_t gray;
  };
  // Red, green and blue alone give 76, 150 and 28, which add up to 254, while white must give 255.
  // Rounding therefore happens once, on the weighted sum; rounding each channel first would fail
  // the white case.
  const Case cases[] = {{255, 255, 255, 255}, {255, 0, 0, 76},  {0, 255, 0, 150},
                        {0, 0, 255, 28},      {10, 20, 30, 18}, {0, 0, 0, 0}};
  for (const Case& c : cases) {
    // Byte 0 takes no part in the gray value: with 99 there, black must still give 0.
    const uint8_t pixel[4] = {99, c.r, c.g, c.b};
    EXPECT_EQ(V2Gray(pixel), c.gray) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
  // Through the call: red prints 76 dots per tile.
  LiveBlockGuard guard;
  Engine g([](V2Setup& s) { s.params.outBits = 1; });
  TileCounts t = RunTile(g, GrayRow(16, 255, 0, 0), 16);
  ASSERT_EQ(t.status, HT_OK);
  EXPECT_EQ(t.atLeast[0][1], 76);
}

TEST(V2Halftone, InkTableColumnsGoToTheirPlanes) {
  LiveBlockGuard guard;
  // The amounts do not depend on the table row, so the gray level of the input is irrelevant. They
  // differ from column to column, from 10 up to 73, so two swapped planes show up: column 3 must
  // put 31 dots on plane 5.
  Engine g([](V2Setup& s) { s.params.inkSetRow = 16, s.params.outBits = 1; },
           [](int, int c) { return 10 + 7 * c; });
  ASSERT_EQ(g.status, HT_OK);
  TileCounts t = RunTile(g, GrayRow(16, 50, 50, 50), 16);
  ASSERT_EQ(t.status, HT_OK);
  for (int32_t c = 0; c < 10; ++c) EXPECT_EQ(t.atLeast[kMapColumnToPlane[c]][1], 10 + 7 * c) << c;
}

TEST(V2Halftone, InkAmountsAboveTheFullDotActAsIt) {
  LiveBlockGuard guard;
  // The fill value is stored times 256, so 255 becomes 65280. For 256 the product would be 65536,
  // one more than a 16-bit entry holds, and the entry is 65535 instead.
  Engine full([](V2Setup& s) { s.params.outBits = 1; }, [](int, int) { return 255; });
  Engine over([](V2Setup& s) { s.params.outBits = 1; }, [](int, int) { return 256; });  // 65535
  ASSERT_EQ(over.setup.tables->inkTable[0], 65535);
  // Steps of 51 reach both ends, 0 and 255. Both tables are the same in every row, so each step
  // has to print 255 dots.
  for (int32_t row = 0; row < 256; row += 51) {
    TileCounts a = RunTile(full, GrayRow(16, row, row, row), 16);
    TileCounts b = RunTile(over, GrayRow(16, row, row, row), 16);
    EXPECT_EQ(a.atLeast, b.atLeast);
    EXPECT_EQ(a.atLeast[0][1], 255);
  }
}

TEST(V2Halftone, LevelTablesOfACall) {
  LiveBlockGuard guard;
  // v = 128 i + 15 interpolates toward D[i + 1] = 8 i + 8 and rounds up to 8 i + 1.
  Engine one([](V2Setup& s) { s.params.outBits = 1; }, [](int, int) { return 0; });
  // Writing inkCopy directly allows amounts that are not multiples of 256; the level tables follow
  // only after V2RebuildLevels. For i = 77, v = 9871 is 77 steps of 128 with 15 left over: 616 + 8
  // x 15 / 128 = 616.94, which rounds up to 617.
  for (int r = 0; r < 256; ++r)
    for (int c = 0; c < 8; ++c) one.e->inkCopy[r * 8 + c] = static_cast<uint16_t>(128 * r + 15);
  ASSERT_EQ(V2RebuildLevels(*one.e), HT_OK);
  for (int32_t i : {0, 1, 77, 255}) {
    EXPECT_EQ(one.e->levelTable[1][1][i].large, 8 * i + 1) << i;
    EXPECT_EQ(one.e->oneBitLut[1][i], 8 * i + 1) << i;
  }
  // Two bits: cumulative thresholds {s + m + l, m + l, l} of D = {4j, 2j, 2j}.
  Engine two({}, [](int r, int) { return r; });
  ASSERT_EQ(V2RebuildLevels(*two.e), HT_OK);
  // Summing from the largest size down gives 40, then 40 + 40 = 80, then 80 + 40 + 40 = 160. This
  // 4:2:1 ratio is also why a tile holds a, Ceil(a, 2) and Ceil(a, 4) dots at codes 1, 2 and 3.
  const ToneTriple& t = two.e->levelTable[3][1][10];  // v = 2560: D[20] = {80, 40, 40}
  EXPECT_EQ(t.small, 160);
  EXPECT_EQ(t.medium, 80);
  EXPECT_EQ(t.large, 40);
  // A dot code outside 1..3 refuses the call at one bit.
  one.e->dots.dotCode[2] = 4;
  EXPECT_EQ(V2RebuildLevels(*one.e), HT_ERR_MODE);
}

TEST(V2Halftone, OneBitTwoSizeLutHalves) {
  LiveBlockGuard guard;
  V2Setup s;
  s.params.outBits = 1;
  s.params.inkSetRow = 9;
  auto table = testing::V5DotTable::ForInks(testing::kLayout8Inks, 2);
  table.edgeMode = 1;
  // The two sizes get different slopes so that a missing sum or swapped halves would show: entry
  // 100 is {300, 100}, whose cumulative form is 400 and 100.
  for (auto& ink : table.inks) ink.value = [](int k, int i) { return k == 0 ? 3u * i : 1u * i; };
  const auto dots = table.Build();
  V2TestModule::Inks(s, 8, [](int r, int) { return r; });
  // This engine comes from BuildV2 with its own dot table, not from the Engine wrapper, so the
  // test has to destroy it itself.
  EngineV2* e = nullptr;
  ASSERT_EQ(testing::BuildV2(s, &e, {dots.span().begin(), dots.span().end()},
                             testing::V2Screen(16, 16, V2TestModule::Matrix(), true)),
            HT_OK);
  ASSERT_EQ(V2RebuildLevels(*e), HT_OK);
  // v = 256 r: entry 2r of the stretched table, t[r] = {3r, r}.
  EXPECT_EQ(e->oneBitLut[4][100], 400);
  // The first 256 entries hold the sum of both sizes, and the second 256 hold the second size
  // alone.
  EXPECT_EQ(e->oneBitLut[4][256 + 100], 100);
  // The wide tables of a two-size slot take the cumulative form as well.
  EXPECT_EQ(e->wideLevels[4][256 * 100].small, 400);
  V2Destroy(e);
}

TEST(V2Halftone, WideInputDotsPerTile) {
  for (int32_t bits : {1, 2}) {
    for (int32_t kind : {9, 10}) {
      LiveBlockGuard guard;
      Engine g([&](V2Setup& s) {
        s.params.outBits = bits;
        s.params.inputKind = kind;
        // Kind 9 is paired with the eight-ink layout and kind 10 with the ten-ink one. The row
        // must carry one sample per channel, so its width follows g.Channels().
        s.params.inkSetRow = kind == 9 ? 9 : 16;
      });
      ASSERT_EQ(g.status, HT_OK);
      const int32_t n = g.Channels();
      // Channel c at 256 a_c; channel 1 at 65535 prints as the last interpolated block.
      auto a = [](int c) { return 9 * c + 3; };
      // Channel c prints on plane c, without the column map that ink tables go through. Channel 2
      // has a = 21 and is stored as 5376; it must give 21 dots, Ceil(21, 4) = 6 of them with code
      // 3 at two bits.
      const auto row = WideRow(16, n, [&](int c, int) { return c == 1 ? 65535 : 256 * a(c); });
      TileCounts t = RunTile(g, row, 16);
      ASSERT_EQ(t.status, HT_OK);
      for (int32_t c = 0; c < n; ++c) {
        const int32_t want = c == 1 ? 255 : a(c);
        EXPECT_EQ(t.atLeast[c][1], want) << bits << " " << kind << " " << c;
        if (bits == 2 && c != 1) {
          EXPECT_EQ(t.atLeast[c][3], Ceil(want, 4)) << kind << " " << c;
        }
      }
    }
  }
}

TEST(V2Halftone, NegativeLineY) {
  for (int32_t bits : {1, 2}) {
    for (int32_t kind : {1, 9}) {
      LiveBlockGuard guard;
      Engine g([&](V2Setup& s) { s.params.outBits = bits, s.params.inputKind = kind; });
      const auto row = kind == 9 ? WideRow(16, 8, [](int, int) { return 200 * 256; })
                                 : GrayRow(16, 200, 200, 200);
      V2Planes out(8, 4);
      const uint8_t* in[2] = {row.data(), row.data()};
      ASSERT_EQ(V2Halftone(g.e, in, out.Pointers(), 4, 0, 16, 0, 2, -1, 0, 0), HT_OK);
      int dots = 0;
      for (int x = 0; x < 16; ++x) dots += out.Code(0, 0, x, bits) != 0;
      // Zone 0 has no levels; the one-bit gray path reads oneBitLut, which has no zones.
      if (bits == 1 && kind == 1) {
        EXPECT_GT(dots, 0);
      } else {
        EXPECT_EQ(dots, 0) << bits << " " << kind;
      }
    }
  }
}

TEST(V2Halftone, LeadingPixelsBeforeStartPhaseStay) {
  struct Case {
    int32_t bits, phase;
  };
  // These phases lie inside the first output byte (below 8 at one bit, below 4 at two), so
  // untouched pixels share a byte with the span. The call has to merge into that byte rather than
  // overwrite it.
  for (const Case c : {Case{1, 3}, Case{1, 4}, Case{1, 7}, Case{2, 1}, Case{2, 2}, Case{2, 3}}) {
    LiveBlockGuard guard;
    Engine g([&](V2Setup& s) { s.params.outBits = c.bits; });
    const auto row = GrayRow(40, 0, 0, 0);  // level 0: no dots in the span
    // Filled with ones, so an untouched pixel reads as the full code, 1 or 3, and a written one as
    // 0.
    V2Planes out(8, 16, 0xFF);
    const uint8_t* in[2] = {row.data(), nullptr};
    // startX 4 does not shift the output, which still begins at the phase: with phase 3 the span
    // covers pixels 3 to 23. The second input row may be null because only one row is asked for.
    ASSERT_EQ(V2Halftone(g.e, in, out.Pointers(), 16, c.phase, 21, 4, 1, 0, 0, 0), HT_OK);
    const int full = (1 << c.bits) - 1;
    for (int32_t p = 0; p < 8; ++p) {
      for (int x = 0; x < c.phase; ++x) EXPECT_EQ(out.Code(0, p, x, c.bits), full) << c.phase;
      for (int x = c.phase; x < c.phase + 21; ++x)
        EXPECT_EQ(out.Code(0, p, x, c.bits), 0) << c.bits << " " << c.phase << " " << x;
    }
    // One row: the second output line is not touched.
    EXPECT_EQ(out.rows[1], std::vector<uint8_t>(8 * 16, 0xFF));
  }
}

TEST(V2Halftone, StepCodeRepeatsInputPixels) {
  // stepCode 1 takes each input pixel for two output pixels: the same dots as stepCode 0
  // on the input with every pixel doubled.
  for (int32_t kind : {1, 9}) {
    LiveBlockGuard guard;
    Engine plain([&](V2Setup& s) { s.params.inputKind = kind; });
    Engine doubled([&](V2Setup& s) { s.params.inputKind = kind, s.params.magnify = 1; });
    ASSERT_EQ(doubled.status, HT_OK);
    // Neighbouring levels are 53 apart modulo 256, so reading one pixel too early or too late
    // changes the input.
    auto level = [](int x) { return (x * 53) % 256; };
    const auto half = kind == 9 ? WideRow(24, 8, [&](int c, int x) { return 256 * level(x + c); })
                                : GrayRow(0, 0, 0, 0);
    std::vector<uint8_t> halfRow = half, fullRow;
    if (kind == 1) {
      for (int x = 0; x < 24; ++x) {
        const auto p = GrayRow(1, level(x), level(x), level(x));
        halfRow.insert(halfRow.end(), p.begin(), p.end());
      }
    }
    const size_t pixelBytes = kind == 9 ? 16 : 4;
    // Output pixel x takes input pixel x / 2, so pixels 6 and 7 both copy input pixel 3 and 24
    // pixels become 48.
    for (size_t x = 0; x < 48; ++x)
      fullRow.insert(fullRow.end(), halfRow.begin() + (x / 2) * pixelBytes,
                     halfRow.begin() + (x / 2 + 1) * pixelBytes);
    V2Planes a(8, 12), b(8, 12);
    const uint8_t* inA[2] = {fullRow.data(), fullRow.data()};
    const uint8_t* inB[2] = {halfRow.data(), halfRow.data()};
    // The count is in output pixels for both engines: 48 each, although the doubled one has only
    // 24 input pixels to read.
    ASSERT_EQ(V2Halftone(plain.e, inA, a.Pointers(), 12, 0, 48, 0, 2, 6, 0, 0), HT_OK);
    ASSERT_EQ(V2Halftone(doubled.e, inB, b.Pointers(), 12, 0, 48, 0, 2, 6, 0, 0), HT_OK);
    EXPECT_EQ(a.rows[0], b.rows[0]) << kind;
    EXPECT_EQ(a.rows[1], b.rows[1]) << kind;
  }
}

// ---- Call checks ----

struct CallCase {
  std::string name;
  std::function<void(V2Setup&)> engine;
  int32_t phase, count, startX, rows, line;
  int32_t expected;
  // Cases are filled in by position, so one that nulls a later pointer must spell out the flags
  // before it.
  bool nullInput1 = false, nullOutput1 = false, nullLists = false;
};

TEST(V2Halftone, CallChecksLeaveTheOutputAlone) {
  auto bits1 = [](V2Setup& s) { s.params.outBits = 1; };
  auto step = [](int code, int bits) {
    return [=](V2Setup& s) { s.params.magnify = code, s.params.outBits = bits; };
  };
  auto wide = [](V2Setup& s) { s.params.inputKind = 9; };
  // With a step code, phase and startX must be multiples of the code plus one: step 3 takes startX
  // 4 but not 2, step 15 takes 16 but not 8. The width limit is inclusive: 64 + 36 = 100 passes
  // and 64 + 37 = 101 does not.
  const std::vector<CallCase> cases = {
      {"plain", {}, 0, 16, 0, 2, 0, HT_OK},
      {"step 3, one bit, phase 4", step(3, 1), 4, 16, 4, 2, 0, HT_OK},
      {"step 3, one bit, phase 2", step(3, 1), 2, 16, 4, 2, 0, HT_ERR_PARAM},
      {"step 3, two bits, phase 2", step(3, 2), 2, 16, 4, 2, 0, HT_ERR_PARAM},
      {"step 3, startX 2", step(3, 2), 0, 16, 2, 2, 0, HT_ERR_PARAM},
      {"step 1, odd phase", step(1, 2), 1, 16, 0, 2, 0, HT_ERR_PARAM},
      {"step 1, odd startX", step(1, 2), 0, 16, 3, 2, 0, HT_ERR_PARAM},
      {"step 15, startX 8", step(15, 2), 0, 16, 8, 2, 0, HT_ERR_PARAM},
      {"step 15, startX 16", step(15, 2), 0, 16, 16, 2, 0, HT_OK},
      {"step 7, phase 2", step(7, 2), 2, 16, 0, 2, 0, HT_ERR_PARAM},
      {"step 2", step(2, 2), 0, 16, 0, 2, 0, HT_ERR_PARAM},
      {"span ends at maxWidth", {}, 0, 36, 64, 2, 0, HT_OK},
      {"span past maxWidth", {}, 0, 37, 64, 2, 0, HT_ERR_PARAM},
      {"720 x 1440, method 1", [](V2Setup& s) { s.params.vRes = 1440, s.params.halftoneKind = 1; },
       0, 16, 0, 2, 0, HT_ERR_PARAM},
      {"720 x 1440, method 3", [](V2Setup& s) { s.params.vRes = 1440; }, 0, 16, 0, 2, 0, HT_OK},
      {"one bit, 1440 x 360",
       [](V2Setup& s) { s.params.outBits = 1, s.params.hRes = 1440, s.params.vRes = 360; }, 0, 16,
       0, 2, 0, HT_ERR_PARAM},
      {"rows 0", {}, 0, 16, 0, 0, 0, HT_ERR_PARAM},
      {"rows 3", {}, 0, 16, 0, 3, 0, HT_ERR_PARAM},
      {"two bits, phase 4", {}, 4, 16, 0, 2, 0, HT_ERR_PARAM},
      {"one bit, phase 7", bits1, 7, 16, 0, 2, 0, HT_OK},
      {"one bit, phase 8", bits1, 8, 16, 0, 2, 0, HT_ERR_PARAM},
      {"negative phase", {}, -1, 16, 0, 2, 0, HT_ERR_PARAM},
      {"second input row null", {}, 0, 16, 0, 2, 0, HT_ERR_PARAM, true},
      {"second input row null, one row", {}, 0, 16, 0, 1, 0, HT_OK, true},
      {"second output row null", {}, 0, 16, 0, 2, 0, HT_ERR_PARAM, false, true},
      {"null row lists", {}, 0, 16, 0, 2, 0, HT_ERR_PARAM, false, false, true},
      {"last line", {}, 0, 16, 0, 2, 0x7FFFFFFE, HT_ERR_PARAM},
      {"method 1 diffuses channels 4 to 6", [](V2Setup& s) { s.params.halftoneKind = 1; }, 0, 16, 0,
       2, 0, HT_OK},
      {"16-bit, startX 2", wide, 0, 16, 2, 2, 0, HT_ERR_MODE},
      {"16-bit, odd count", wide, 0, 15, 0, 2, 0, HT_ERR_MODE},
      {"16-bit, odd phase", wide, 1, 16, 0, 2, 0, HT_ERR_MODE},
      {"16-bit, phase 2", wide, 2, 16, 0, 2, 0, HT_OK},
      // The zone is checked before the 16-bit span: a line past the last bound is
      // HT_ERR_PARAM even when the span would also be refused.
      {"16-bit, startX 2, last line", wide, 0, 16, 2, 2, 0x7FFFFFFE, HT_ERR_PARAM},
      {"16-bit, odd count, last line", wide, 0, 15, 0, 2, 0x7FFFFFFE, HT_ERR_PARAM},
  };
  for (const CallCase& c : cases) {
    LiveBlockGuard guard;
    Engine g([&](V2Setup& s) {
      s.params.maxWidth = 100;
      // Runs after maxWidth is set, so a case could override it. An empty std::function would
      // throw when called, hence the test.
      if (c.engine) c.engine(s);
    });
    // Every engine must be created, including those whose call is refused, so the refusals belong
    // to the call.
    ASSERT_EQ(g.status, HT_OK) << c.name;
    // Twenty bytes for each of the 100 pixels is more than the 16 that eight 16-bit channels need,
    // so one buffer serves every case.
    const std::vector<uint8_t> row(100 * 20, 0x80);
    V2Planes out(8, 32, 0xA5);
    const uint8_t* in[2] = {row.data(), c.nullInput1 ? nullptr : row.data()};
    uint8_t* outRows[2] = {out.rows[0].data(), c.nullOutput1 ? nullptr : out.rows[1].data()};
    const int32_t status =
        V2Halftone(g.e, c.nullLists ? nullptr : in, c.nullLists ? nullptr : outRows, 32, c.phase,
                   c.count, c.startX, c.rows, c.line, 0, 0);
    EXPECT_EQ(status, c.expected) << c.name;
    // Both rows are compared in full: a refused call must fail before its first write, even when
    // only the second row is at fault.
    if (status != HT_OK) {
      EXPECT_EQ(out.rows[0], std::vector<uint8_t>(8 * 32, 0xA5)) << c.name;
      EXPECT_EQ(out.rows[1], std::vector<uint8_t>(8 * 32, 0xA5)) << c.name;
    }
  }
}

TEST(V2Halftone, KernelTable) {
  struct Case {
    int32_t bits, aspect, channels;
    bool served;
  };
  // Null means no kernel. One bit is served at aspects 0 and 1 only, two bits at 0 to 3; nine
  // channels or three bits get none even at aspect 0.
  const Case cases[] = {{1, 0, 8, true},  {1, 1, 10, true}, {1, 2, 8, false}, {1, 3, 10, false},
                        {2, 0, 8, true},  {2, 1, 10, true}, {2, 2, 8, true},  {2, 3, 10, true},
                        {2, 4, 8, false}, {2, 0, 9, false}, {3, 0, 8, false}};
  for (const Case& c : cases)
    EXPECT_EQ(V2SelectKernel(c.bits, c.aspect, c.channels) != nullptr, c.served)
        << c.bits << " " << c.aspect << " " << c.channels;
}

}  // namespace
}  // namespace dotgen
