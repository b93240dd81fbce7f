// The faster forms of the two-bit diffusion rows against the reference forms: the same
// output bytes and the same error rows, call after call, for random levels, screens,
// phases, span starts and lengths, with one and two output lines.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine_v2/diffusion_two_bit_rows.h"
#include "engine_v2/ed_table.h"
#include "kernels/dot_codes.h"

namespace dotgen {
namespace {

constexpr int32_t kMaxWidth = 700;
constexpr int32_t kLeft = 32;

using TwoBitRoutine = void (*)(const V2Row&, const V2TwoBitDiffusionRow&, const V2TwoBitLevels&,
                               const uint32_t (*)[17]);

struct Pair {
  const char* name;
  TwoBitRoutine reference, fast;
  int32_t aspectCode;
  bool wide;
};
const Pair kPairs[] = {
    {"2-A", V2Diffusion2A, V2Diffusion2AFast, 0, false},
    {"2-B", V2Diffusion2B, V2Diffusion2BFast, 1, false},
    {"2-C", V2Diffusion2C, V2Diffusion2CFast, 2, false},
    {"W2-A", V2DiffusionW2A, V2DiffusionW2AFast, 0, true},
    {"W2-B", V2DiffusionW2B, V2DiffusionW2BFast, 1, true},
    {"W2-C", V2DiffusionW2C, V2DiffusionW2CFast, 2, true},
};

// One form's persistent state: its two error rows, and the output lines of its last call.
struct FormState {
  std::vector<int32_t> mediumRow = std::vector<int32_t>(kMaxWidth + 2 * kLeft, 0);
  std::vector<int32_t> smallRow = std::vector<int32_t>(kMaxWidth + 2 * kLeft, 0);
  std::vector<uint8_t> lines[2];
};

// Cumulative triples {any, mediumOrLarge, large}, drawn so that every band of every
// family occurs: many low amounts, some at and near full scale.
ToneTriple RandomTriple(std::mt19937& rng) {
  auto amount = [&] {
    switch (rng() % 4) {
      case 0: return static_cast<int32_t>(rng() % 64);
      case 1: return static_cast<int32_t>(rng() % 1024);
      case 2: return static_cast<int32_t>(rng() % 4081);
      default: return 4080 - static_cast<int32_t>(rng() % 8);
    }
  };
  int32_t a = amount(), b = amount(), c = amount();
  if (a < b) std::swap(a, b);
  if (a < c) std::swap(a, c);
  if (b < c) std::swap(b, c);
  return {a, b, rng() % 5 == 0 ? 0 : c};
}

TEST(TwoBitDiffusionFast, SameBytesAndErrorRowsAsTheReference) {
  uint32_t dotCode[4][17], bitMask[33];
  BuildDotCode(dotCode);
  BuildBitMask(bitMask);
  const std::vector<uint32_t> allDetail(kMaxWidth / 32 + 1, ~0u);
  HSegment line[5];
  const int32_t margins[2][4] = {};
  BuildSegments(kMaxWidth, margins, line);
  std::mt19937 rng(1803);

  for (const Pair& pair : kPairs) {
    SCOPED_TRACE(pair.name);
    int32_t edTable[kEdTableEntries];
    ASSERT_TRUE(BuildEdTable(pair.aspectCode, 2, edTable));
    // Level tables: table 1 random, tables 0 and 2 as well (only the zone's table is read).
    std::vector<ToneTriple> set(3 * 256);
    for (auto& t : set) t = RandomTriple(rng);
    std::vector<ToneTriple> wide(65536);
    for (auto& t : wide) t = RandomTriple(rng);
    int32_t screen[2] = {16, 16};
    std::vector<int16_t> matrix(256);
    for (auto& v : matrix) v = static_cast<int16_t>(rng() % 4080);
    FormState ref, fast;

    for (int32_t call = 0; call < 300; ++call) {
      SCOPED_TRACE(testing::Message() << "call " << call);
      const int32_t phase = pair.wide ? 2 * static_cast<int32_t>(rng() % 2)
                                      : static_cast<int32_t>(rng() % 4);
      const int32_t startX = pair.wide ? 0 : 2 * static_cast<int32_t>(rng() % 40);
      const int32_t count =
          1 + static_cast<int32_t>(rng() % static_cast<uint32_t>(kMaxWidth - startX));
      const FrameView view{screen, line, kMaxWidth, phase, count};
      HSegment segments[5];
      ASSERT_EQ(ClipSegments(view, startX, segments), HT_OK);
      const int32_t blocks = (count + 1) / 2;
      std::vector<uint32_t> grays(blocks);
      for (auto& w : grays) w = static_cast<uint32_t>(rng());
      std::vector<int32_t> pairs(2 * blocks);
      for (auto& w : pairs) w = static_cast<int32_t>(rng());
      // The leading words hold the caller's pixels before the first block's position.
      const int32_t groupPos = (phase + 1) & ~1;
      uint32_t before = 0;
      for (int32_t k = 0; k < groupPos; ++k) before |= dotCode[3][k];
      const uint32_t group[2] = {static_cast<uint32_t>(rng()) & before,
                                 static_cast<uint32_t>(rng()) & before};
      const bool oneLine = rng() % 4 == 0;
      const uint32_t seed = static_cast<uint32_t>(rng());
      const int32_t zone = rng() % 8 == 0 ? 0 : 1;
      const int32_t index = static_cast<int32_t>(rng() % 64) * 4;

      for (FormState* st : {&ref, &fast}) {
        for (auto& l : st->lines) l.assign(kMaxWidth / 4 + 8, 0x5A);
        uint8_t* out[2] = {st->lines[0].data(), oneLine ? st->lines[0].data() : st->lines[1].data()};
        const V2Row row{&view,         segments,         group, groupPos, index,
                        matrix.data(), allDetail.data(), out,   bitMask};
        const V2TwoBitDiffusionRow diff{st->mediumRow.data() + kLeft, st->smallRow.data() + kLeft,
                                        edTable, seed};
        const auto* tables = reinterpret_cast<const ToneTriple(*)[256]>(set.data());
        const V2TwoBitLevels levels{tables, zone, grays.data(), zone == 1 ? wide.data() : nullptr,
                                    pairs.data()};
        (st == &ref ? pair.reference : pair.fast)(row, diff, levels, dotCode);
      }
      ASSERT_EQ(fast.lines[0], ref.lines[0]);
      ASSERT_EQ(fast.lines[1], ref.lines[1]);
      ASSERT_EQ(fast.mediumRow, ref.mediumRow);
      ASSERT_EQ(fast.smallRow, ref.smallRow);
    }
  }
}

}  // namespace
}  // namespace dotgen
