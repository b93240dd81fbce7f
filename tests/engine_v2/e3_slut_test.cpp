// Engine V2's E3 S-LUT on engines built from in-memory tables: block sizes and chunk
// order, which slot each channel chunk describes, the sections and their offsets,
// the matrix attribute, the refusals, the work size and allocation faults.
#include "engine_v2/e3_slut.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2.h"
#include "engine_v2/engine_v2_fixture.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/ink_description_fixture.h"
#include "support/live_blocks.h"
#include "support/slut_block.h"
#include "support/v2_dot_tables.h"

namespace dotgen {
namespace {

using testing::LiveBlockGuard;
using testing::SlutChunk;
using testing::SlutU16;
using testing::SlutU32;
using testing::V5DotTable;

// Output channel i: its slot and its ink code.
constexpr int32_t kSlotOf[10] = {1, 2, 3, 0, 4, 5, 6, 7, 8, 9};
constexpr int32_t kInkOf[10] = {1, 2, 3, 0, 4, 5, 7, 11, 14, 15};

// Stored dot value of size s at level i for ink `code`: different for every ink, and
// three sizes together stay below a full dot.
uint32_t DotValue(int code, int s, int i) { return static_cast<uint32_t>(2 * i + s + code); }

// A version-5 table of q dot sizes for the inks of `layout`, each ink with its own values.
V5DotTable Dots(int32_t layout, int q, uint8_t edgeMode = 0) {
  V5DotTable t =
      V5DotTable::ForInks(layout == 9 ? testing::kLayout8Inks : testing::kLayout10Inks, q);
  t.edgeMode = edgeMode;
  for (auto& ink : t.inks) {
    const int code = ink.code;
    ink.value = [code](int s, int i) { return DotValue(code, s, i); };
  }
  return t;
}

std::vector<uint8_t> Bytes(const V5DotTable& t) {
  const auto b = t.Build();
  return {b.span().begin(), b.span().end()};
}

// An engine loaded without tone map, ink response or curves (unless a case adds them),
// and the block it hands out.
struct Slut {
  testing::V2Setup s;
  EngineV2* e = nullptr;
  const uint8_t* block = nullptr;
  uint32_t size = 0;

  Slut(int32_t layout, int32_t bits) {
    s.params.inkSetRow = layout;
    s.params.outBits = bits;
    s.tables->inkHeader.channelCount = layout == 9 ? 8 : 10;
    s.tables->inkDesc.curveMode = 0;
    for (int i = 0; i < 2560; ++i) s.tables->inkTable[i] = static_cast<uint16_t>(i * 3 + 1);
  }
  ~Slut() {
    if (e != nullptr) {
      EXPECT_EQ(V2Destroy(e), HT_OK);
    }
  }
  int32_t Load(const std::vector<uint8_t>& dots, const std::vector<uint8_t>& screen) {
    return testing::BuildV2(s, &e, dots, screen);
  }
  int32_t Load(int q, int16_t mw = 16, int16_t mh = 16) {
    return Load(Bytes(Dots(s.params.inkSetRow, q)), testing::V2Screen(mw, mh, {}));
  }
  bool Get() {
    block = static_cast<const uint8_t*>(V2GetE3Slut(e, &size));
    return block != nullptr;
  }
  std::vector<SlutChunk> All() const { return testing::SlutChunks(block, size); }
  const uint8_t* Data(const SlutChunk& c) const { return block + c.data; }

  // The tone map and ink response as their load steps would leave them: sections A and
  // B switched on, index groups {10 + s, 20 + s, 30 + s} of g bytes each, and a record
  // for every ink of the layout (or all but `missing`).
  void Describe(int32_t groupSize, int32_t form, int32_t missing = -1) {
    InkDescription& d = e->inkDesc;
    d.inkIdIndex = 931;
    d.groupSize = groupSize;
    d.selectedGroup = 1;
    for (int s = 0; s < kV2Slots; ++s)
      for (int g = 0; g < 3; ++g)
        for (int b = 0; b < groupSize; ++b)
          d.indexGroups[s][g * groupSize + b] = static_cast<uint8_t>(10 * (g + 1) + s + b);
    InkResponse& r = e->inkResponse;
    r.form = form;
    r.inkCount = 0;
    for (auto& ink : r.inks) ink.inkCode = -1;
    for (int c = 0; c < e->channelCount; ++c) {
      if (kInkOf[c] == missing) continue;
      InkResponseRecord& ink = r.inks[r.inkCount++];
      ink.inkCode = kInkOf[c];
      for (int w = 0; w < 12; ++w) ink.shape[w] = 1000 * kInkOf[c] + w;
      for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) ink.levels[k][v] = 100 * k + v + kInkOf[c];
    }
  }
};

// Tags and lengths of the whole block for channel chunks of one length.
void ExpectChunks(const std::vector<SlutChunk>& c, int32_t n, uint32_t inkTable, uint32_t channel,
                  uint32_t matrix) {
  ASSERT_EQ(c.size(), static_cast<size_t>(2 * n + 4));
  EXPECT_EQ(c[0].tag, 2u);
  EXPECT_EQ(c[0].length, inkTable);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(c[1 + i].tag, 0x10001u + i) << i;
    EXPECT_EQ(c[1 + i].length, channel) << i;
    EXPECT_EQ(c[n + 3 + i].tag, 0x30003u + i) << i;
    EXPECT_EQ(c[n + 3 + i].length, 8u) << i;
  }
  EXPECT_EQ(c[n + 1].tag, 0x20001u);
  EXPECT_EQ(c[n + 1].length, 264u);
  EXPECT_EQ(c[n + 2].tag, 0x30001u);
  EXPECT_EQ(c[n + 2].length, matrix);
  EXPECT_EQ(c.back().tag, 0u);
  EXPECT_EQ(c.back().length, 0u);
}

TEST(V2E3Slut, BlockSizesAndChunkOrder) {
  struct Case {
    const char* what;
    int32_t layout, bits, q;
    int16_t mw, mh;
    uint32_t size, inkTable, channel, matrix;
  };
  const Case cases[] = {
      {"eight one-size channels, 512 x 512", 9, 1, 1, 512, 512, 537352, 4112, 1056, 524304},
      {"eight channels at one bit, 16 x 16", 9, 1, 1, 16, 16, 13576, 4112, 1056, 528},
      {"ten channels at one bit, 16 x 16", 16, 1, 1, 16, 16, 16760, 5136, 1056, 528},
      // 28 + 6 + 3072 = 3106, rounded up.
      {"eight channels of three sizes, 16 x 16", 9, 2, 3, 16, 16, 29992, 4112, 3108, 528},
      // 32 x 2 x 2 + 16 = 144.
      {"a 32 x 2 matrix", 9, 1, 1, 32, 2, 13192, 4112, 1056, 144},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LiveBlockGuard guard;
    Slut t(k.layout, k.bits);
    ASSERT_EQ(t.Load(k.q, k.mw, k.mh), HT_OK);
    ASSERT_TRUE(t.Get());
    EXPECT_EQ(t.size, k.size);
    const std::vector<SlutChunk> c = t.All();
    ExpectChunks(c, k.layout == 9 ? 8 : 10, k.inkTable, k.channel, k.matrix);
    EXPECT_EQ(c.back().data, t.size) << "the end chunk closes the block";
  }
}

TEST(V2E3Slut, ChannelChunksDescribeTheirSlots) {
  for (int32_t q : {1, 3}) {
    SCOPED_TRACE(q);
    LiveBlockGuard guard;
    Slut t(9, q == 1 ? 1 : 2);
    ASSERT_EQ(t.Load(q), HT_OK);
    ASSERT_TRUE(t.Get());
    const std::vector<SlutChunk> c = t.All();
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      const uint8_t* d = t.Data(c[1 + i]);
      const uint8_t head[8] = {2, 0, 0, 0, static_cast<uint8_t>(q), 2, 0, 0};
      EXPECT_EQ(std::memcmp(d, head, 8), 0);
      EXPECT_EQ(SlutU16(d + 8), 4080u);
      EXPECT_EQ(SlutU16(d + 10), 512u);
      EXPECT_EQ(SlutU32(d + 12), 28u + 2 * q);
      EXPECT_EQ(SlutU32(d + 16), 0u);
      EXPECT_EQ(SlutU32(d + 20), 0u);
      EXPECT_EQ(SlutU32(d + 24), 0u);
      // One size: the first size value / 10; three: each of them.
      const uint32_t scales[3] = {40, 90, 155};
      for (int k = 0; k < q; ++k) EXPECT_EQ(SlutU16(d + 28 + 2 * k), scales[k]) << k;
      // Entry 2j holds level j of the channel's ink; one size reads its small values.
      const int code = kInkOf[i];
      const uint8_t* values = d + 28 + 2 * q;
      for (int j : {0, 1, 100, 255}) {
        for (int k = 0; k < q; ++k)
          EXPECT_EQ(SlutU16(values + 2 * (2 * j * q + k)), DotValue(code, k, j)) << j << " " << k;
      }
    }
    // Tag 0x10001 is ink 1 (slot 1), tag 0x10004 ink 0 (slot 0).
    EXPECT_EQ(SlutU16(t.Data(c[1]) + 30 + 2 * 20 * q), DotValue(1, 0, 10));
    EXPECT_EQ(SlutU16(t.Data(c[4]) + 30 + 2 * 20 * q), DotValue(0, 0, 10));
  }
}

TEST(V2E3Slut, InkTableLevelMapMatrixAndOffsets) {
  for (int32_t layout : {9, 16}) {
    SCOPED_TRACE(layout);
    LiveBlockGuard guard;
    Slut t(layout, 1);
    const int n = layout == 9 ? 8 : 10;
    ASSERT_EQ(t.Load(1, 32, 4), HT_OK);
    ASSERT_TRUE(t.Get());
    const std::vector<SlutChunk> c = t.All();
    ASSERT_EQ(c.size(), static_cast<size_t>(2 * n + 4));

    const uint8_t* ink = t.Data(c[0]);
    EXPECT_EQ(SlutU32(ink), 1u);
    EXPECT_EQ(ink[4], n);
    EXPECT_EQ(ink[5], layout);
    EXPECT_EQ(SlutU16(ink + 6), 256u);
    EXPECT_EQ(SlutU32(ink + 8) | SlutU32(ink + 12), 0u);
    // 256 rows of n amounts, as handed over.
    for (int v : {0, 1, n, 255 * n + n - 1}) EXPECT_EQ(SlutU16(ink + 16 + 2 * v), v * 3u + 1) << v;

    const uint8_t* map = t.Data(c[n + 1]);
    EXPECT_EQ(SlutU32(map), 1u);
    EXPECT_EQ(SlutU16(map + 4), 256u);
    for (int v = 0; v < 256; ++v) ASSERT_EQ(map[6 + v], v);
    EXPECT_EQ(SlutU16(map + 262), 0u);

    // The matrix in its row-pair order: row 1, column 0 follows row 0, column 0.
    const uint8_t* m = t.Data(c[n + 2]);
    EXPECT_EQ(SlutU32(m), 1u);
    EXPECT_EQ(SlutU16(m + 4), 32u);
    EXPECT_EQ(SlutU16(m + 6), 4u);
    EXPECT_EQ(m[8], 1);
    EXPECT_EQ(SlutU16(m + 16), 0u);
    EXPECT_EQ(SlutU16(m + 18), 32u);
    for (int k = 0; k < 128; ++k)
      ASSERT_EQ(SlutU16(m + 16 + 2 * k), uint16_t(t.e->screenMatrix[k]));

    // Offset chunk s carries pair s: (s, 0) from the screen, (100, 70) and (250, 110)
    // for slots 8 and 9.
    for (int s = 0; s < n; ++s) {
      const uint8_t* o = t.Data(c[n + 3 + s]);
      const uint32_t x = s < 8 ? s : s == 8 ? 100 : 250, y = s < 8 ? 0 : s == 8 ? 70 : 110;
      EXPECT_EQ(SlutU32(o), 1u);
      EXPECT_EQ(SlutU16(o + 4), x) << s;
      EXPECT_EQ(SlutU16(o + 6), y) << s;
    }
  }
}

TEST(V2E3Slut, OffsetsTakeTheLow16Bits) {
  LiveBlockGuard guard;
  Slut t(9, 1);
  ASSERT_EQ(t.Load(1), HT_OK);
  t.e->screen[kScreenOffsets + 2 * 5] = -3;
  t.e->screen[kScreenOffsets + 2 * 5 + 1] = 0x12345;
  ASSERT_TRUE(t.Get());
  const uint8_t* o = t.Data(t.All()[8 + 3 + 5]);
  EXPECT_EQ(SlutU16(o + 4), 0xFFFDu);
  EXPECT_EQ(SlutU16(o + 6), 0x2345u);
}

TEST(V2E3Slut, MatrixAttribute) {
  struct Case {
    int byte24;
    uint8_t expected[4];
  };
  const Case cases[] = {{2, {1, 1, 2, 0}}, {0, {1, 0, 0, 0}}, {200, {1, 1, 200, 0}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.byte24);
    LiveBlockGuard guard;
    Slut t(9, 1);
    testing::ScreenSpec screen;
    screen.valuesAt = 160;
    screen.byte24 = k.byte24;
    ASSERT_EQ(t.Load(Bytes(Dots(9, 1)), screen.Build()), HT_OK);
    ASSERT_TRUE(t.Get());
    EXPECT_EQ(std::memcmp(t.Data(t.All()[10]) + 8, k.expected, 4), 0);
  }
}

// Sections: A (g = 1) at 28 + 2n + 1024n, B of form 1 right after it, the curve
// section after B; a curve of the dot table's own for ink 0.
TEST(V2E3Slut, SectionsAndTheirOffsets) {
  struct Case {
    const char* what;
    int32_t groupSize, form;
    bool curve;
    uint32_t a, b, curveAt, length;
  };
  const Case cases[] = {
      // 3106 + 6 + 26 + 516 = 3654, rounded up.
      {"A (g = 1), B form 1, curve", 1, 1, true, 3106, 3112, 3138, 3656},
      {"A (g = 1), B form 1", 1, 1, false, 3106, 3112, 0, 3140},
      {"A (g = 2), B form 0, curve", 2, 0, true, 3106, 3114, 4652, 5168},
      {"curve only", -1, 0, true, 0, 0, 3106, 3624},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LiveBlockGuard guard;
    Slut t(9, 2);
    V5DotTable dots = Dots(9, 3);
    if (k.curve) {
      auto& black = dots.inks[3];  // ink 0
      ASSERT_EQ(black.code, 0);
      black.hasCurve = true;
      black.shift = 4;
      for (int i = 0; i < 256; ++i) black.curve.push_back(static_cast<uint16_t>(i * i / 255 * 16));
    }
    ASSERT_EQ(t.Load(Bytes(dots), testing::V2Screen(16, 16, {})), HT_OK);
    if (k.groupSize >= 0) t.Describe(k.groupSize, k.form);
    ASSERT_TRUE(t.Get());
    const std::vector<SlutChunk> c = t.All();
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(c[1 + i].length, k.length);
      const uint8_t* d = t.Data(c[1 + i]);
      EXPECT_EQ(SlutU32(d + 16), k.a);
      EXPECT_EQ(SlutU32(d + 20), k.b);
      EXPECT_EQ(SlutU32(d + 24), k.curveAt);
      const int s = kSlotOf[i], code = kInkOf[i], g = k.groupSize;
      if (k.a != 0) {
        // Groups 0, 1 and 2 of the slot, then a zero byte up to an even length.
        const uint8_t* a = d + k.a;
        EXPECT_EQ(a[0], g);
        EXPECT_EQ(a[1], 0);
        for (int grp = 0; grp < 3; ++grp)
          for (int b = 0; b < g; ++b) EXPECT_EQ(a[2 + grp * g + b], 10 * (grp + 1) + s + b);
        if ((2 + 3 * g) % 2 != 0) {
          EXPECT_EQ(a[2 + 3 * g], 0);
        }
        const uint8_t* b = d + k.b;
        EXPECT_EQ(b[0], k.form);
        EXPECT_EQ(b[1], 0);
        if (k.form == 1) {
          for (int w = 0; w < 12; ++w) EXPECT_EQ(SlutU16(b + 2 + 2 * w), 1000u * code + w) << w;
        } else {
          for (int sz = 0; sz < 3; ++sz)
            for (int v : {0, 77, 255})
              EXPECT_EQ(SlutU16(b + 2 + 2 * (256 * sz + v)), 100u * sz + v + code)
                  << sz << " " << v;
        }
      }
      // The dot values are the table's own, whatever curve the kernels use.
      EXPECT_EQ(SlutU16(d + 34 + 2 * (3 * 40 + 2)), DotValue(code, 2, 20));
      if (k.curveAt != 0) {
        const uint8_t* cv = d + k.curveAt;
        EXPECT_EQ(SlutU16(cv), 256u);
        EXPECT_EQ(cv[2], 16);
        EXPECT_EQ(cv[3], 0);
        // Ink 0's own curve on the 65280 scale; the other slots keep the identity.
        for (int v : {0, 1, 128, 200, 255}) {
          const uint32_t want = code == 0 ? uint32_t(v * v / 255 * 16) << 4 : 256u * v;
          EXPECT_EQ(SlutU16(cv + 4 + 2 * v), want) << v;
        }
      }
    }
  }
}

// Sections A and B from a stored tone map and ink response read by the load steps:
// ink p, size k takes tone byte p * groups + k; level table k holds i / 2 + k.
TEST(V2E3Slut, SectionsFromTheStoredToneMapAndResponse) {
  for (int32_t bits : {1, 2}) {
    SCOPED_TRACE(bits);
    LiveBlockGuard guard;
    const int q = bits == 2 ? 3 : 1;
    Slut t(9, bits);
    testing::WithToneSteps(t.s, std::vector<uint8_t>(24, 0), testing::OneBytePerInkMap(9, bits),
                           testing::Response(testing::kLayout9Codes, q, 0));
    ASSERT_EQ(t.Load(q), HT_OK);
    ASSERT_TRUE(t.Get());
    const std::vector<SlutChunk> c = t.All();
    const uint32_t a = 28 + 2 * q + 1024 * q, b = a + 2 + (q + 1) / 2 * 2;
    for (int i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      const uint8_t* d = t.Data(c[1 + i]);
      ASSERT_EQ(SlutU32(d + 16), a);
      ASSERT_EQ(SlutU32(d + 20), b);
      EXPECT_EQ(SlutU32(d + 24), 0u);
      EXPECT_EQ(c[1 + i].length, (b + 2 + 512 * q + 3) / 4 * 4);
      EXPECT_EQ(d[a], 1);
      for (int k = 0; k < q; ++k) EXPECT_EQ(d[a + 2 + k], q * kSlotOf[i] + k) << k;
      EXPECT_EQ(d[b], 0);
      for (int k = 0; k < q; ++k)
        for (int v : {0, 1, 200, 255})
          EXPECT_EQ(SlutU16(d + b + 2 + 2 * (256 * k + v)), v / 2u + k);
    }
  }
}

// With edgeMode 5 a slot of two sizes writes n = 2, byte 6 = 2, the first scale twice,
// its small and medium values, the selected index group twice and size 0's response
// for both sizes.
TEST(V2E3Slut, EdgeModeFivePairs) {
  LiveBlockGuard guard;
  Slut t(9, 1);
  t.s.params.halftoneKind = 1;
  V5DotTable dots = Dots(9, 2, 5);
  ASSERT_EQ(t.Load(Bytes(dots), testing::V2Screen(16, 16, {})), HT_OK);
  t.Describe(2, 1);
  ASSERT_TRUE(t.Get());
  const std::vector<SlutChunk> c = t.All();
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    const int s = kSlotOf[i], code = kInkOf[i];
    // 28 + 4 + 2048 = 2080, A 2 + 4, B 2 + 16.
    ASSERT_EQ(c[1 + i].length, 2104u);
    const uint8_t* d = t.Data(c[1 + i]);
    EXPECT_EQ(d[4], 2);
    EXPECT_EQ(d[6], 2);
    EXPECT_EQ(SlutU16(d + 28), 40u);
    EXPECT_EQ(SlutU16(d + 30), 40u);
    EXPECT_EQ(SlutU16(d + 32 + 4 * 20), DotValue(code, 0, 10));
    EXPECT_EQ(SlutU16(d + 32 + 4 * 20 + 2), DotValue(code, 1, 10));
    const uint8_t* a = d + 2080;
    const uint8_t groups[6] = {
        2, 0, uint8_t(20 + s), uint8_t(21 + s), uint8_t(20 + s), uint8_t(21 + s)};
    EXPECT_EQ(std::memcmp(a, groups, 6), 0);
    const uint8_t* b = d + 2086;
    EXPECT_EQ(b[0], 1);
    for (int k = 0; k < 2; ++k)
      for (int w = 0; w < 4; ++w) EXPECT_EQ(SlutU16(b + 2 + 8 * k + 2 * w), 1000u * code + w);
  }
}

TEST(V2E3Slut, Refusals) {
  struct Case {
    const char* what;
    std::function<void(Slut&)> change;
  };
  const Case cases[] = {
      {"a dot code outside 1 to 3", [](Slut& t) { t.e->dots.dotCode[6] = 4; }},
      {"a dot code of 0", [](Slut& t) { t.e->dots.dotCode[0] = 0; }},
      {"two sizes without edgeMode 5", [](Slut& t) { t.e->dots.dotCode[2] = 2; }},
      {"a layout other than 9 and 16", [](Slut& t) { t.e->params[5] = 15; }},
      {"an ink response of form 2", [](Slut& t) { t.Describe(1, 2); }},
      {"no response record for ink 11", [](Slut& t) { t.Describe(1, 1, 11); }},
      {"a selected group past the groups",
       [](Slut& t) {
         t.Describe(1, 0);
         t.e->inkDesc.selectedGroup = 3;
       }},
      {"no matrix", [](Slut& t) { t.e->screen[kScreenWidth] = 0; }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    LiveBlockGuard guard;
    Slut t(9, 1);
    ASSERT_EQ(t.Load(1), HT_OK);
    k.change(t);
    const uint32_t before = V2WorkSize(t.e);
    t.size = 99;
    EXPECT_FALSE(t.Get());
    EXPECT_EQ(t.size, 0u);
    EXPECT_EQ(V2WorkSize(t.e), before) << "a refusal keeps no block";
  }
  uint32_t size = 99;
  EXPECT_EQ(V2GetE3Slut(nullptr, &size), nullptr);
  EXPECT_EQ(size, 0u);
  Slut t(9, 1);
  ASSERT_EQ(t.Load(1), HT_OK);
  EXPECT_EQ(V2GetE3Slut(t.e, nullptr), nullptr);
}

TEST(V2E3Slut, WorkSizeGrowsByTheThreeBlocksOnce) {
  LiveBlockGuard guard;
  Slut t(16, 1);
  ASSERT_EQ(t.Load(1, 64, 32), HT_OK);
  const uint32_t before = V2WorkSize(t.e);
  ASSERT_TRUE(t.Get());
  EXPECT_EQ(V2WorkSize(t.e), before + kV2SlutDescriptorBytes + 64 * 32 * 2 + t.size);
  // The block is made once per engine; a second request is refused and keeps it.
  const uint8_t* first = t.block;
  uint32_t size = 7;
  EXPECT_EQ(V2GetE3Slut(t.e, &size), nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(V2WorkSize(t.e), before + kV2SlutDescriptorBytes + 64 * 32 * 2 + t.size);
  EXPECT_EQ(SlutU32(first), 2u);
}

TEST(V2E3Slut, AllocationFaults) {
  LiveBlockGuard guard;
  Slut t(9, 2);
  ASSERT_EQ(t.Load(3), HT_OK);
  t.Describe(1, 0);
  const uint32_t before = V2WorkSize(t.e);
  // Each of the three blocks refused in turn, by its allocation or its lock.
  for (HtFaultOp op : {HtFaultOp::kAlloc, HtFaultOp::kLock}) {
    for (uint32_t n = 1; n <= 3; ++n) {
      SCOPED_TRACE(std::to_string(static_cast<int>(op)) + " " + std::to_string(n));
      const int64_t live = HtLiveBlocks();
      HtFaultReset();
      HtFaultArm(op, n);
      EXPECT_FALSE(t.Get());
      EXPECT_TRUE(HtFaultFired(op));
      HtFaultReset();
      EXPECT_EQ(t.size, 0u);
      EXPECT_EQ(HtLiveBlocks(), live);
      EXPECT_EQ(V2WorkSize(t.e), before);
    }
  }
  // Without a fault the request still succeeds afterwards.
  ASSERT_TRUE(t.Get());
  // Channel chunks of 3106 + 6 + 1538 = 4650 bytes, rounded up.
  EXPECT_EQ(t.size, 4120u + 8 * (8 + 4652) + 272 + 536 + 128 + 8);
}

}  // namespace
}  // namespace dotgen
