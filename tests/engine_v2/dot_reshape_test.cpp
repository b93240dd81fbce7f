// Reshaping of Engine V2's dot triples: one slot against its nominal amounts, and the
// whole chain with a tone map and an ink response, down to the dots of a tile.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/ink_description.h"
#include "engine_v2/ink_description_fixture.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::Bytes;
using testing::ConstantResponse;
using testing::kLayout16Codes;
using testing::kLayout9Codes;
using testing::LiveBlockGuard;
using testing::V2Engine;
using testing::V2Setup;

// Checks how corrected ink amounts are turned back into dot triples, first for one slot and then
// through a built engine. The slot tests fill dots from a function of the entry number, run
// V2ReshapeSlot and judge its status or the triples in out. An entry's nominal amount sums its
// used sizes times their scales; a correction c multiplies it by (c + 128) / 256, and the result
// is looked up among the nominal amounts. The engine tests must set tone bytes, tone map and ink
// response before building; activeDots then tells whether reshaping took place.
struct Slot {
  ToneTriple dots[kV2DotEntries];
  ToneTriple out[kV2DotEntries];
};

std::unique_ptr<Slot> SlotOf(std::function<ToneTriple(int32_t j)> d) {
  auto s = std::make_unique<Slot>();
  for (int32_t j = 0; j < kV2DotEntries; ++j) s->dots[j] = d(j);
  return s;
}

ToneTriple Same(int32_t v) { return {v, v, v}; }
// Reaches the full dot, 4080, at entry 510, so entries 510 and 511 are equal and the table ends in
// a step of zero.
int32_t Capped8(int32_t j) { return j * 8 > 4080 ? 4080 : j * 8; }

bool Equal(const ToneTriple& a, const ToneTriple& b) {
  return a.small == b.small && a.medium == b.medium && a.large == b.large;
}

// With a correction of 128 the factor is (128 + 128) / 256 = 1, so each corrected amount is found
// exactly at its own entry and no interpolation may disturb it.
TEST(V2ReshapeSlot, Correction128KeepsEveryEntry) {
  struct Case {
    std::string name;
    std::function<ToneTriple(int32_t)> dots;
    int32_t dotCode;
    int32_t scales[3];
  };
  const Case cases[] = {
      {"one size, capped", [](int32_t j) { return Same(Capped8(j)); }, 1, {155, 155, 155}},
      {"three sizes",
       [](int32_t j) {
         // The stop at 510 keeps the whole dot in range: 4 * 510 + 2 * 510 + 2 * 510 = 4080.
         const int32_t k = j > 510 ? 510 : j;
         return ToneTriple{4 * k, 2 * k, 2 * k};
       },
       3,
       {40, 90, 155}},
      {"two sizes, steps of one",
       [](int32_t j) {
         // Repeated amounts are the point here: entries 0, 1 and 2 all give {0, 0, 9}. Neither
         // quotient ever falls, so equal amounts mean equal triples, and it does not matter which
         // of the tied entries the lookup finds.
         return ToneTriple{j / 3, j / 5, 9};
       },
       2,
       {1, 1, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = SlotOf(c.dots);
    const int32_t correction[3] = {128, 128, 128};
    ASSERT_EQ(V2ReshapeSlot(s->dots, c.scales, c.dotCode, correction, s->out), HT_OK);
    for (int32_t j = 0; j < kV2DotEntries; ++j) ASSERT_TRUE(Equal(s->out[j], s->dots[j])) << j;
  }
}

TEST(V2ReshapeSlot, Correction160AddsAnEighth) {
  // Amounts 8j x 155 corrected by 288/256 are 9j x 155: entry j becomes 9j until the
  // full dot.
  auto s = SlotOf([](int32_t j) { return Same(Capped8(j)); });
  const int32_t scales[3] = {155, 155, 155};
  // dotCode 1 uses the small correction alone, so the other two may be absent without a refusal.
  const int32_t correction[3] = {160, kV2NoCorrection, kV2NoCorrection};
  ASSERT_EQ(V2ReshapeSlot(s->dots, scales, 1, correction, s->out), HT_OK);
  EXPECT_EQ(s->out[128].small, 1152);
  for (int32_t j = 0; j < kV2DotEntries; ++j) {
    // Most results fall between two stored triples: entry 1 becomes 9, one above the stored 8.
    // Entry 453 gives 4077, while 454 would give 4086 and is held at the full dot.
    const int32_t want = j <= 453 ? 9 * j : 4080;
    ASSERT_TRUE(Equal(s->out[j], Same(want))) << j << ": " << s->out[j].small;
  }
}

TEST(V2ReshapeSlot, InterpolatesBetweenNeighbours) {
  // Nominal 4j, corrected 5j: r = 1, and the upper neighbour is taken when 5j lies
  // 3 above a multiple of 4.
  auto s = SlotOf([](int32_t j) { return ToneTriple{4 * j, 0, 0}; });
  const int32_t scales[3] = {1, 1, 1};
  // The factor is (192 + 128) / 256 = 5 / 4, which turns 4j into 5j.
  const int32_t correction[3] = {192, 0, 0};
  ASSERT_EQ(V2ReshapeSlot(s->dots, scales, 1, correction, s->out), HT_OK);
  // Entry 3 has the corrected amount 15, three above 12, and takes 16. Entry 2 has 10, only two
  // above 8, and stays at 8.
  for (int32_t j = 0; j < 408; ++j) EXPECT_EQ(s->out[j].small, 4 * ((5 * j + 1) / 4)) << j;
  EXPECT_EQ(s->out[511].small, 4 * 511);  // beyond the last amount: the last triple
}

TEST(V2ReshapeSlot, NeighboursOneApartTakeTheLowerTriple) {
  // Nominal amounts j: r = 0 everywhere; corrected j + j / 256 finds entry j + j / 256.
  auto s = SlotOf([](int32_t j) { return ToneTriple{j, 0, 0}; });
  const int32_t scales[3] = {1, 1, 1};
  const int32_t correction[3] = {129, 0, 0};
  ASSERT_EQ(V2ReshapeSlot(s->dots, scales, 1, correction, s->out), HT_OK);
  for (int32_t j = 0; j < kV2DotEntries; ++j) {
    // Entry 256 is the first to move, to 257. The result stops at 510 although entry 511 exists:
    // with r = 0 the last pair of neighbours also yields its lower triple.
    const int32_t want = j + j / 256 > 510 ? 510 : j + j / 256;
    EXPECT_EQ(s->out[j].small, want) << j;
  }
}

// A dotCode outside 1 to 3 is a parameter error; unusable amounts or a missing correction for a
// size in use are a mode error. Sizes that the dotCode leaves out must not influence the status.
TEST(V2ReshapeSlot, Refusals) {
  struct Case {
    std::string name;
    std::function<ToneTriple(int32_t)> dots;
    int32_t dotCode;
    int32_t correction[3];
    int32_t status;
  };
  const auto rising = [](int32_t j) { return ToneTriple{j, j, j}; };
  const Case cases[] = {
      {"nominal amount decreases",
       [](int32_t j) { return Same(j == 300 ? 10 : j); },
       1,
       {128, 128, 128},
       HT_ERR_MODE},
      {"a decrease in an unused size counts for nothing",
       [](int32_t j) {
         return ToneTriple{j, 511 - j, 0};
       },
       1,
       {128, 128, 128},
       HT_OK},
      {"negative amount", [](int32_t j) { return Same(j - 1); }, 1, {128, 128, 128}, HT_ERR_MODE},
      {"dotCode 0", rising, 0, {128, 128, 128}, HT_ERR_PARAM},
      {"dotCode 4", rising, 4, {128, 128, 128}, HT_ERR_PARAM},
      {"dotCode 2 without a medium correction",
       rising,
       2,
       {128, kV2NoCorrection, 128},
       HT_ERR_MODE},
      {"dotCode 3 without a large correction", rising, 3, {128, 128, kV2NoCorrection}, HT_ERR_MODE},
      {"dotCode 1 needs only the small correction",
       rising,
       1,
       {128, kV2NoCorrection, kV2NoCorrection},
       HT_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto s = SlotOf(c.dots);
    const int32_t scales[3] = {3, 2, 1};
    EXPECT_EQ(V2ReshapeSlot(s->dots, scales, c.dotCode, c.correction, s->out), c.status);
  }
}

// Skipped
TEST(V2ReshapeSlot, LargestAmountsStayExact) {
  // Form-0 corrections reach 65535 and scales 6553: amounts above 32 bits.
  auto s = SlotOf([](int32_t j) { return Same(Capped8(j)); });
  const int32_t scales[3] = {6553, 6553, 6553};
  const int32_t correction[3] = {65535, 65535, 65535};
  // dotCode 3 adds three products, and entry 1 alone reaches 3 x 65663 x 6553 x 8, about 10.3
  // billion, before the division by 256.
  ASSERT_EQ(V2ReshapeSlot(s->dots, scales, 3, correction, s->out), HT_OK);
  EXPECT_TRUE(Equal(s->out[0], Same(0)));
  // Entry 1: corrected 3 x 65663 x 6553 x 8 / 256 = 40339653 between the nominal
  // amounts of entries 256 and 257 (157272 apart): r = 39318, q = 19505, 2048 + 4.
  EXPECT_TRUE(Equal(s->out[1], Same(2052)));
  // The corrected amount is 80679307, above the largest nominal amount of 3 x 4080 x 6553 =
  // 80208720.
  EXPECT_TRUE(Equal(s->out[2], Same(4080)));  // twice that lies past every amount
}

// The chain with the tone steps: layout 9 at one bit, one tone byte per ink, every
// ink corrected by `correction`.
void OneBitTones(V2Setup& s, uint16_t correction, int32_t sizes = 1) {
  s.params.outBits = 1;
  testing::WithToneSteps(s, std::vector<uint8_t>(8, 100), testing::OneBytePerInkMap(9, 1),
                         ConstantResponse(kLayout9Codes, sizes, correction));
}

TEST(V2ReshapeDots, ATileHoldsAnEighthMoreDots) {
  LiveBlockGuard guard;
  V2Engine plain([](V2Setup& s) { s.params.outBits = 1; });
  V2Engine toned([](V2Setup& s) { OneBitTones(s, 160); });
  ASSERT_EQ(plain.status, HT_OK);
  ASSERT_EQ(toned.status, HT_OK);
  // Equal pointers show that the engine draws from the reshaped triples, so the counts below do
  // measure the correction.
  EXPECT_EQ(toned.e->activeDots, toned.e->inkedDots);
  for (int a : {0, 1, 37, 128, 200, 226}) {
    const auto row = testing::GrayRow(32, static_cast<uint8_t>(a), static_cast<uint8_t>(a),
                                      static_cast<uint8_t>(a));
    const testing::TileCounts before = RunTile(plain, row, 32);
    const testing::TileCounts after = RunTile(toned, row, 32);
    ASSERT_EQ(after.status, HT_OK);
    for (int32_t p = 0; p < 8; ++p) {
      EXPECT_EQ(before.atLeast[p][1], 2 * a) << a << " " << p;
      // A fraction counts as a whole step: gray 37 gives 333 / 8, rounded up to 42, hence 84 dots
      // where the plain engine sets 74.
      EXPECT_EQ(after.atLeast[p][1], 2 * testing::Ceil(9 * a, 8)) << a << " " << p;
    }
  }
}

// A tone map without the engine's layout, or tone bytes that are all zero, leaves the dots as they
// were and still succeeds. Once the step applies, an ink response that does not fit the channels
// refuses the build.
TEST(V2ReshapeDots, ChainCases) {
  struct Case {
    std::string name;
    std::function<void(V2Setup&)> setup;
    int32_t status;
    bool reshaped;  // activeDots ends at inkedDots
  };
  const Case cases[] = {
      {"constant 160", [](V2Setup& s) { OneBitTones(s, 160); }, HT_OK, true},
      {"tone map names only other layouts",
       [](V2Setup& s) {
         OneBitTones(s, 160);
         s.toneMap = testing::OneBytePerInkMap(15, 1);
       },
       HT_OK, false},
      {"tone bytes all zero",
       [](V2Setup& s) {
         OneBitTones(s, 160);
         testing::WithToneSteps(s, std::vector<uint8_t>(8, 0), s.toneMap, s.inkResponse);
       },
       HT_OK, false},
      {"three sizes at one bit from a version-2 map", [](V2Setup& s) { OneBitTones(s, 160, 3); },
       HT_ERR_MODE, false},
      {"fewer inks than channels",
       [](V2Setup& s) {
         OneBitTones(s, 160);
         s.inkResponse = ConstantResponse({0, 1, 2, 3, 4, 5, 7}, 1, 160);
       },
       HT_ERR_MODE, false},
      {"a channel's ink missing from the response",
       [](V2Setup& s) {
         OneBitTones(s, 160);
         // Eight inks are enough for the channel count, so the refusal has to come from matching
         // the ink codes.
         s.inkResponse = ConstantResponse({0, 1, 2, 3, 4, 5, 7, 14}, 1, 160);
       },
       HT_ERR_MODE, false},
      {"x0 = x1",
       [](V2Setup& s) {
         OneBitTones(s, 160);
         // Both points of the line share x = 50, which leaves no slope to interpolate with.
         s.inkResponse = testing::Response(kLayout9Codes, 1, 1, {50, 100, 50, 200});
       },
       HT_ERR_MODE, false},
      {"bad tone map",
       [](V2Setup& s) {
         OneBitTones(s, 160);
         s.toneMap[8] = 3;
       },
       HT_ERR_MODE, false},
      {"ten channels at two bits",
       [](V2Setup& s) {
         s.params.inkSetRow = 16;
         std::vector<uint8_t> tones(30, 100);
         testing::WithToneSteps(s, tones, testing::OneBytePerInkMap(16, 2),
                                ConstantResponse(kLayout16Codes, 3, 128));
       },
       HT_OK, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveBlockGuard guard;
    V2Engine g(c.setup);
    ASSERT_EQ(g.status, c.status);
    if (c.status != HT_OK) continue;
    EXPECT_EQ(g.e->activeDots == g.e->inkedDots, c.reshaped);
  }
}

TEST(V2ReshapeDots, Correction128ThroughTheChainKeepsTheTriples) {
  LiveBlockGuard guard;
  V2Engine g([](V2Setup& s) {
    std::vector<uint8_t> tones(24, 100);
    testing::WithToneSteps(s, tones, testing::OneBytePerInkMap(9, 2),
                           ConstantResponse(kLayout9Codes, 3, 128));
  });
  ASSERT_EQ(g.status, HT_OK);
  // Must hold before the triples are compared: it shows that they passed through the reshaping and
  // were not merely left alone.
  ASSERT_EQ(g.e->activeDots, g.e->inkedDots);
  for (int32_t s = 0; s < 8; ++s)
    for (int32_t j = 0; j < kV2DotEntries; ++j)
      ASSERT_TRUE(Equal(g.e->inkedDots[s][j], g.e->dots.rawDots[s][j])) << s << " " << j;
  // Slots 8 and 9 serve no channel of layout 9: zero.
  EXPECT_TRUE(Equal(g.e->inkedDots[8][300], Same(0)));
}

// Version-5 dot tables with two sizes per ink at one bit and the given edge mode.
Bytes TwoSizeDots(uint8_t edgeMode) {
  auto t = testing::V5DotTable::ForInks(testing::kLayout8Inks, 2);
  t.edgeMode = edgeMode;
  const auto bytes = t.Build();
  // Copies the bytes out, because the span refers to a local table that ends with this function.
  return {bytes.span().begin(), bytes.span().end()};
}

// The response carries one size while the dots have two. Edge mode 5 fills the second correction
// from the first; edge mode 1 leaves it absent, and the build is refused.
TEST(V2ReshapeDots, EdgeModeFiveLendsTheFirstCorrection) {
  for (uint8_t edge : {5, 1}) {
    SCOPED_TRACE(int{edge});
    LiveBlockGuard guard;
    V2Setup s;
    s.params.halftoneKind = 1;
    OneBitTones(s, 160);
    EngineV2* e = nullptr;
    const int32_t status = testing::BuildV2(
        s, &e, TwoSizeDots(edge), testing::V2Screen(16, 16, testing::V2TestModule::Matrix()));
    // Without edge mode 5 the second size has no correction.
    EXPECT_EQ(status, edge == 5 ? HT_OK : HT_ERR_MODE);
    if (status == HT_OK) {
      EXPECT_EQ(e->inkResponse.correction[1], e->inkResponse.correction[0]);
      EXPECT_EQ(e->inkResponse.correction[0], 160);
    }
    V2Destroy(e);
  }
}

TEST(V2ReshapeDots, OneOf12And13SharesSlot0) {
  // A version-1 map: code 13 (position 0) corrected by 160, every other ink by 128.
  // With code 13 alone among the entries its channel reshapes slot 0; slot 7 keeps
  // ink 11's unchanged triples.
  LiveBlockGuard guard;
  V2Engine g([](V2Setup& s) {
    s.params.outBits = 1;
    Bytes entries = {9, 0, 8, 1};
    const uint8_t codes[8] = {13, 1, 2, 3, 4, 5, 7, 11};
    for (int32_t p = 0; p < 8; ++p)
      entries.insert(entries.end(), {codes[p], static_cast<uint8_t>(p)});
    const Bytes map =
        testing::MapV1({{0, {1, 8, 1, 1}}, {1, {2, 0, 1}}, {2, {0}}, {3, entries}, {255, {}}});
    Bytes response = testing::Response({13, 1, 2, 3, 4, 5, 7, 11}, 1, 1, {0, 128, 255, 128});
    // Ink 13's line: constant 160.
    response[32 + 4 * 8 + 2] = 160;
    response[32 + 4 * 8 + 6] = 160;
    testing::WithToneSteps(s, std::vector<uint8_t>(8, 100), map, response);
  });
  ASSERT_EQ(g.status, HT_OK);
  EXPECT_EQ(g.e->inkDesc.slotCode[0], 13);
  // Entry 128 holds 1024 before the correction, and 1024 * 288 / 256 = 1152.
  EXPECT_EQ(g.e->inkedDots[0][128].large, 1152);
  EXPECT_EQ(g.e->inkedDots[7][128].large, 1024);
}

TEST(V2ReshapeDots, AllocationFaultsReleaseEverything) {
  testing::SweepFaults(
      [] {
        V2Setup s;
        OneBitTones(s, 160);
        EngineV2* e = nullptr;
        int32_t status =
            testing::BuildV2(s, &e, testing::V2TestModule::Dots(1),
                             testing::V2Screen(16, 16, testing::V2TestModule::Matrix()));
        if (status == HT_OK) status = testing::PostInitNamingFault(e);
        // Release depends on the pointer and not on the status, so an engine whose later steps
        // failed is destroyed too.
        if (e != nullptr) V2Destroy(e);
        return status;
      },
      [] {});
}

}  // namespace
}  // namespace dotgen
