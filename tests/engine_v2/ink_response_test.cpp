// Engine V2's ink response reader and the correction values it gives: header and
// offset faults, level tables and lines, the counts the engine needs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/ink_description.h"
#include "engine_v2/ink_description_fixture.h"

namespace dotgen {
namespace {

using testing::Bytes;
using testing::kLayout9Codes;
using testing::Response;

// Only the counts the reader checks against are set.
std::unique_ptr<EngineV2> EngineOf(int32_t channels, int32_t bits) {
  auto e = std::make_unique<EngineV2>();
  e->channelCount = channels;
  e->bitsPerDot = bits;
  return e;
}

// Stores the low byte first and overwrites in place, so the block keeps its length and only the
// chosen field changes.
void Put16At(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(ReadInkResponse, HeaderOffsetsAndCounts) {
  struct Case {
    std::string name;
    Bytes block;
    int32_t channels, bits;
    int32_t status;
  };
  const Bytes levels3 = Response(kLayout9Codes, 3, 0);
  // Takes the block by value, so levels3 stays intact and each case starts from a valid block with
  // one fault.
  auto edit = [&](std::function<void(Bytes&)> f, Bytes b) {
    f(b);
    return b;
  };
  // The response may hold more than the engine needs, but not less: three sizes pass at one bit,
  // one size fails at two, and eight inks fail for ten channels. valueKind 2 is refused only
  // together with level tables. Byte 34 lies in the first ink record, which begins at byte 32.
  const Case cases[] = {
      {"levels, three sizes", levels3, 8, 2, HT_OK},
      {"lines, one size at one bit", Response(kLayout9Codes, 1, 1), 8, 1, HT_OK},
      {"three sizes at one bit", levels3, 8, 1, HT_OK},
      {"one size at two bits", Response(kLayout9Codes, 1, 0), 8, 2, HT_ERR_MODE},
      {"inkCount below channelCount", levels3, 10, 2, HT_ERR_MODE},
      {"magic", edit([](Bytes& b) { b[7] = 0x4B; }, levels3), 8, 2, HT_ERR_MODE},
      {"version 2", edit([](Bytes& b) { b[8] = 2; }, levels3), 8, 2, HT_ERR_MODE},
      {"firstLevel 1", edit([](Bytes& b) { b[10] = 1; }, levels3), 8, 2, HT_ERR_MODE},
      {"lastLevel 254", edit([](Bytes& b) { b[12] = 254; }, levels3), 8, 2, HT_ERR_MODE},
      {"valueKind 2 with levels", edit([](Bytes& b) { b[14] = 2; }, levels3), 8, 2, HT_ERR_MODE},
      {"valueKind 2 with lines", edit([](Bytes& b) { b[14] = 2; }, Response(kLayout9Codes, 3, 1)),
       8, 2, HT_OK},
      {"widthCode 1", edit([](Bytes& b) { b[16] = 1; }, levels3), 8, 2, HT_ERR_MODE},
      {"inkCount 33", edit([](Bytes& b) { b[18] = 33; }, levels3), 8, 2, HT_ERR_MODE},
      // Four sizes would reach past an ink record's three level tables.
      {"sizeCount 4", edit([](Bytes& b) { b[19] = 4; }, levels3), 8, 2, HT_ERR_MODE},
      {"form 2", edit([](Bytes& b) { b[20] = 2; }, levels3), 8, 2, HT_ERR_MODE},
      {"offset 0", edit([](Bytes& b) { Put16At(b, 34, 0); }, levels3), 8, 2, HT_ERR_MODE},
      {"table past the end", edit([](Bytes& b) { b.pop_back(); }, levels3), 8, 2, HT_ERR_MODE},
      {"records cut short", edit([](Bytes& b) { b.resize(40); }, levels3), 8, 2, HT_ERR_MODE},
      {"header cut short", edit([](Bytes& b) { b.resize(19); }, levels3), 8, 2, HT_ERR_MODE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto e = EngineOf(c.channels, c.bits);
    auto r = std::make_unique<InkResponse>();
    EXPECT_EQ(InkResponseReadV2(e.get(), c.block, r.get()), c.status);
  }
}

TEST(ReadInkResponse, LevelTablesAndLines) {
  auto e = EngineOf(8, 2);
  auto r = std::make_unique<InkResponse>();
  // The value names its size and level, so a table read from the wrong place shows: size 2, level
  // 77 must read 2077.
  const Bytes block =
      Response(kLayout9Codes, 3, 0, {}, [](int32_t a, int32_t i) { return 1000 * a + i; });
  ASSERT_EQ(InkResponseReadV2(e.get(), block, r.get()), HT_OK);
  EXPECT_EQ(r->inkCount, 8);
  EXPECT_EQ(r->sizeCount, 3);
  EXPECT_EQ(r->form, 0);
  EXPECT_EQ(r->lastLevel, 255);
  for (int32_t g = 0; g < 8; ++g) {
    EXPECT_EQ(r->inks[g].inkCode, kLayout9Codes[g]);
    for (int32_t k = 0; k < 3; ++k) {
      // For level tables, shape holds byte offsets: 32 header bytes, eight records of 8 bytes,
      // then 512 bytes per table (256 levels of two bytes). Ink 7, size 2 is table 23, at 96 + 23
      // x 512 = 11872.
      EXPECT_EQ(r->inks[g].shape[k], 32 + 8 * 8 + (g * 3 + k) * 512) << g << " " << k;
      for (int32_t i : {0, 77, 255}) EXPECT_EQ(r->inks[g].levels[k][i], 1000 * k + i);
    }
  }
  // Slots past inkCount hold -1, because 0 is a real ink code and would match a lookup.
  for (int32_t g = 8; g < kInkResponseInks; ++g) EXPECT_EQ(r->inks[g].inkCode, -1);

  // Reads into the same object again. For lines, shape holds four numbers per size, x0, y0, x1,
  // y1, in place of offsets.
  ASSERT_EQ(InkResponseReadV2(e.get(), Response(kLayout9Codes, 3, 1, {101, 154, 151, 102}), r.get()),
            HT_OK);
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(r->inks[5].shape[4 * k], 101);
    EXPECT_EQ(r->inks[5].shape[4 * k + 1], 154);
    EXPECT_EQ(r->inks[5].shape[4 * k + 2], 151);
    EXPECT_EQ(r->inks[5].shape[4 * k + 3], 102);
  }
}

// Corrections of position 0 (ink 0) for averaged tones `tones` (one per size).
int32_t CorrectionsFor(const Bytes& block, std::vector<int32_t> tones, int32_t out[3],
                       int32_t bits = 2) {
  auto e = EngineOf(8, bits);
  auto r = std::make_unique<InkResponse>();
  // A block the reader refuses ends here with -1, and out stays unwritten.
  if (InkResponseReadV2(e.get(), block, r.get()) != HT_OK) return -1;
  auto d = testing::Description(9, 2, {1});
  // Sets the averages directly instead of deriving them from tone bytes. Sizes without a tone keep
  // the -1 that the fixture gives them.
  for (size_t k = 0; k < tones.size(); ++k) d->toneAvg[0][k] = tones[k];
  return V2Corrections(*d, *r, 0, 0, out);
}

TEST(V2Corrections, LineThroughTwoPoints) {
  // The line falls by 52 over 50 tones. Tone 200 gives 154 - 99 x 52 / 50 = 51.04, cut to 51; tone
  // 0 gives 259.04 and tone 255 gives -6.16, which is why both ends need the clamp.
  const Bytes line = Response(kLayout9Codes, 3, 1, {101, 154, 151, 102});
  struct Case {
    int32_t tone, correction;
  };
  // 128: (27 x -52 + 50 x 154) / 50 = 125.9; the ends clamp to 0 and 255.
  const Case cases[] = {{101, 154}, {151, 102}, {128, 125}, {0, 255}, {255, 0}, {200, 51}};
  for (const Case& c : cases) {
    int32_t out[3];
    ASSERT_EQ(CorrectionsFor(line, {c.tone, c.tone, c.tone}, out), HT_OK) << c.tone;
    for (int32_t k = 0; k < 3; ++k) EXPECT_EQ(out[k], c.correction) << c.tone;
  }
  // Two points with the same x would make the slope divide by zero.
  int32_t out[3];
  EXPECT_EQ(CorrectionsFor(Response(kLayout9Codes, 3, 1, {90, 10, 90, 200}), {1, 1, 1}, out),
            HT_ERR_MODE);  // x0 = x1
}

TEST(V2Corrections, LevelTablesToneRangeAndUnsetSizes) {
  // Each size has its own range of values, so the test sees both the size and the tone used: tone
  // 8 at size 1 gives 300 + 8 = 308.
  const Bytes levels =
      Response(kLayout9Codes, 3, 0, {}, [](int32_t a, int32_t i) { return 300 * a + i; });
  int32_t out[3];
  ASSERT_EQ(CorrectionsFor(levels, {7, 8, 9}, out), HT_OK);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 308);
  EXPECT_EQ(out[2], 609);
  EXPECT_EQ(CorrectionsFor(levels, {7, -1, 9}, out), HT_ERR_MODE);   // an average left unset
  // Level 255 is the last of the 256 entries, so tone 256 would index past the table.
  EXPECT_EQ(CorrectionsFor(levels, {7, 256, 9}, out), HT_ERR_MODE);  // above lastLevel

  // One size: the others stay unset.
  ASSERT_EQ(CorrectionsFor(Response(kLayout9Codes, 1, 0), {40, -1, -1}, out, 1), HT_OK);
  EXPECT_EQ(out[0], 20);
  // Only sizes the response holds are looked up. The description is still made for two bits here,
  // so the response's size count decides, and the -1 averages of the other sizes are no error.
  EXPECT_EQ(out[1], kV2NoCorrection);
  EXPECT_EQ(out[2], kV2NoCorrection);

  // An ink the response does not hold.
  EXPECT_EQ(CorrectionsFor(Response({1, 2, 3, 4, 5, 7, 11, 14}, 3, 0), {7, 8, 9}, out),
            HT_ERR_MODE);
}

}  // namespace
}  // namespace dotgen
