// Colour adjustments of a three-input LUT: the tone construction, the gamma map,
// the host's tone tables, saturation, the statuses, and the colour correctors.
#include "tableset_classic/colour_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "support/live_blocks.h"
#include "tableset_classic/colour_correctors.h"

namespace dotgen {
namespace {

// A keyed directory with room for a few keys, laid out as the host lays it out.
struct Directory {
  // The count must come first and the entries directly after it, because get() reinterprets this
  // object as the host's KeyedDirectory.
  intptr_t count = 0;
  HtKeyedEntry entry[4] = {};
  // Appends without looking for an existing key, so the same key set twice leaves two entries, and
  // the array has room for four. Only the pointer is stored here, so the value must stay alive as
  // long as the directory is read.
  void Set(intptr_t key, const void* value) { entry[count++] = HtKeyedEntry{key, value}; }
  const KeyedDirectory* get() const { return reinterpret_cast<const KeyedDirectory*>(this); }
};

// Parameters with a directory; every adjustment 0 unless a test sets it.
struct Adjustments {
  // Value-initialised, so the seven adjustment words start at 0 and a test changes just the ones
  // it is about.
  TableSetParams params{};
  Directory directory;
  // Kept as a member because the directory entry stores its address; a local in SetLevel would be
  // gone before AdjustCreate reads it.
  int32_t level = 0;
  // params points into this same object. A copy would still point at the directory of its source,
  // which is why copying is deleted.
  Adjustments() { params.directory = directory.get(); }
  Adjustments(const Adjustments&) = delete;
  Adjustments& operator=(const Adjustments&) = delete;
  // Key 1 stays absent until this is called. Call it at most once per object, as each call appends
  // another entry.
  void SetLevel(int32_t percent) {
    level = percent;
    directory.Set(HT_KEY_GAMMA_LEVEL, &level);
  }
};

// Builds the object; the test fails when it cannot.
struct Created {
  AdjustObject* object = nullptr;
  // The expectation does not stop the test, so a failed creation leaves object null and the body
  // still runs. Some tests therefore assert on the pointer before reading through it. Selector 3
  // is the four-byte layout with the channels in bytes 1 to 3.
  Created(const TableSetParams& params, int32_t reference, int32_t selector = 3) {
    EXPECT_EQ(AdjustCreate(params, 0, selector, &object, reference), HT_OK);
  }
  // AdjustRelease answers HT_OK for null, so a creation that failed is not reported a second time
  // here.
  ~Created() { EXPECT_EQ(AdjustRelease(object), HT_OK); }
  Created(const Created&) = delete;
  Created& operator=(const Created&) = delete;
};

TEST(AdjustCreate, AllZeroGivesIdentityTables) {
  // Declared before the Created objects, so it is destroyed after them, when their blocks have
  // been released.
  testing::LiveBlockGuard guard;
  // Key 1 absent, key 1 = 0 (both mean 150) and key 1 = 150, against reference 150.
  for (int32_t level : {-1, 0, 150}) {
    // A fresh set for each pass, since SetLevel appends to the directory instead of replacing an
    // entry.
    Adjustments a;
    // -1 stands for leaving key 1 out, which has to behave like a stored 0.
    if (level >= 0) a.SetLevel(level);
    Created c(a.params, 150);
    ASSERT_NE(c.object, nullptr);
    for (int32_t j = 0; j < 3; ++j) {
      for (int32_t v = 0; v < 256; ++v) {
        ASSERT_EQ(c.object->tables[j][v], v) << "level " << level << " table " << j;
      }
    }
    EXPECT_EQ(c.object->saturation, 0);
    EXPECT_EQ(c.object->mode, 0);
    EXPECT_EQ(c.object->selector, 3);
  }
}

// The values sit on both sides of each knee, so a shifted knee or a wrong comparison shows. With
// brightness 50, v = 63 gives 63 * 200 / 100 = 126, while at 64 doubling would give 128 and the
// cubic gives 129. With contrast 50 the linear part doubles the distance from 128: 96 gives 128 -
// 64 = 64, and 160 would give 192 where the cubic gives 193.
TEST(AdjustToneCurve, BrightnessAndContrastKnees) {
  struct Case {
    int32_t brightness, contrast, v, expected;
  } cases[] = {
      {50, 0, 63, 126},   // a = 200: doubled below the knee k = 64
      {50, 0, 64, 129},   // cubic above it
      {0, 50, 95, 62},    // cubic below k1 = 96
      {0, 50, 96, 64},    // linear between the knees
      {0, 50, 160, 193},  // cubic from k2 = 160
      {0, -50, 0, 64},    // halved around 128
      {0, -50, 255, 191}, {0, 0, 77, 77},
  };
  for (const Case& c : cases) {
    int32_t curve[256];
    AdjustToneCurve(c.brightness, c.contrast, curve);
    EXPECT_EQ(curve[c.v], c.expected)
        << "brightness " << c.brightness << " contrast " << c.contrast << " T[" << c.v << "]";
  }
}

// Covers all 101 * 101 pairs of brightness and contrast, both limits included. The curve values
// are later used as bytes, so one value outside 0..255 matters; the ASSERT forms stop at the first
// one instead of printing thousands.
TEST(AdjustToneCurve, StaysWithinByteRangeForEverySetting) {
  for (int32_t b = -50; b <= 50; ++b) {
    for (int32_t c = -50; c <= 50; ++c) {
      int32_t curve[256];
      AdjustToneCurve(b, c, curve);
      for (int32_t v = 0; v < 256; ++v) {
        ASSERT_GE(curve[v], 0) << b << " " << c << " " << v;
        ASSERT_LE(curve[v], 255) << b << " " << c << " " << v;
      }
    }
  }
}

TEST(AdjustCreate, TablesAfterGammaOffsetsAndSmoothing) {
  testing::LiveBlockGuard guard;
  {
    Adjustments a;
    a.params.brightness = 50;
    Created c(a.params, 150);
    EXPECT_EQ(c.object->tables[0][128], 218);  // 219 before the smoothing
    EXPECT_EQ(c.object->tables[2][128], 218);
  }
  {
    // Level 300 against reference 150: gamma 200.
    Adjustments a;
    // The gamma is the level as a percentage of the reference: 300 against 150 is 200, an exponent
    // of 2. 255 * (128 / 255)^2 is about 64.25, hence 64 below.
    a.SetLevel(300);
    Created c(a.params, 150);
    EXPECT_EQ(c.object->tables[1][128], 64);
  }
  {
    // A reference of 0 or below (no "gama") has no gamma step, whatever the level.
    for (int32_t reference : {0, -20}) {
      // Level 300 would bend the curve strongly if the step ran, so an identity table shows that
      // it was skipped.
      Adjustments a;
      a.SetLevel(300);
      Created c(a.params, reference);
      for (int32_t v = 0; v < 256; ++v) ASSERT_EQ(c.object->tables[0][v], v) << reference;
    }
  }
  {
    // Level equal to the reference: no gamma step either.
    Adjustments a;
    a.SetLevel(220);
    Created c(a.params, 220);
    for (int32_t v = 0; v < 256; ++v) ASSERT_EQ(c.object->tables[2][v], v);
  }
  {
    // Each channel takes its own offset; the clamp at 255 is smoothed into the ramp.
    Adjustments a;
    // Values at 100 lie on a straight stretch of the ramp, where smoothing changes nothing, so the
    // plain sums 110 and 90 are expected. At v = 5 the offset -10 gives -5, which is clamped to 0.
    a.params.offset0 = 10;
    a.params.offset1 = -10;
    a.params.offset2 = 0;
    Created c(a.params, 150);
    EXPECT_EQ(c.object->tables[0][100], 110);
    EXPECT_EQ(c.object->tables[1][100], 90);
    EXPECT_EQ(c.object->tables[2][100], 100);
    EXPECT_EQ(c.object->tables[1][5], 0);
    EXPECT_EQ(c.object->tables[0][255], 255);
    EXPECT_EQ(c.object->tables[1][0], 0);
  }
}

TEST(AdjustCreate, SmoothingRunsInPlaceUpTo253) {
  testing::LiveBlockGuard guard;
  // Offset +50 clamps the ramp at 255 from v = 205. In place, each level sees the
  // smoothed level below it: 254 from v = 204 on (a pass over a copy would give 255
  // from v = 206); level 254 is not smoothed and keeps 255.
  Adjustments a;
  a.params.offset0 = 50;
  Created c(a.params, 150);
  const int32_t* t = c.object->tables[0];
  // 203 + 50 = 253 is still on the straight ramp with unclamped neighbours, so smoothing leaves it
  // as it is.
  EXPECT_EQ(t[203], 253);
  for (int32_t v = 204; v <= 253; ++v) EXPECT_EQ(t[v], 254) << v;
  EXPECT_EQ(t[254], 255);
  EXPECT_EQ(t[255], 255);
  EXPECT_EQ(t[0], 50);  // level 0 is not smoothed either
}

// Besides the limits of each range, the rows with two bad inputs fix the precedence: the selector
// is judged before mode and level, and those before the adjustment words. Reordering the checks in
// AdjustCreate changes which status a caller sees.
TEST(AdjustCreate, Statuses) {
  struct Case {
    const char* name;
    int32_t word;  // 0..6 of TableSetParams, -1 for none
    int32_t value;
    int32_t mode;
    // 0 makes the loop skip SetLevel, so a stored level of 0 is not covered by this table.
    int32_t level;  // key 1, 0 for absent
    int32_t selector;
    int32_t expected;
  } cases[] = {
      {"word 0 not 0", 0, 1, 0, 0, 3, HT_ERR_ADJUST},
      {"brightness 51", 1, 51, 0, 0, 3, HT_ERR_ADJUST},
      {"contrast -51", 2, -51, 0, 0, 3, HT_ERR_ADJUST},
      {"saturation 51", 3, 51, 0, 0, 3, HT_ERR_ADJUST},
      {"offset 0 -51", 4, -51, 0, 0, 3, HT_ERR_ADJUST},
      {"offset 2 51", 6, 51, 0, 0, 3, HT_ERR_ADJUST},
      {"brightness 50 passes", 1, 50, 0, 0, 3, HT_OK},
      {"offset 1 -50 passes", 5, -50, 0, 0, 3, HT_OK},
      {"mode 4", -1, 0, 4, 0, 3, HT_ERR_ADJUST_LEVEL},
      {"mode -1", -1, 0, -1, 0, 3, HT_ERR_ADJUST_LEVEL},
      {"mode 3 passes", -1, 0, 3, 0, 3, HT_OK},
      {"level 99", -1, 0, 0, 99, 3, HT_ERR_ADJUST_LEVEL},
      {"level 301", -1, 0, 0, 301, 3, HT_ERR_ADJUST_LEVEL},
      {"level 100 passes", -1, 0, 0, 100, 3, HT_OK},
      {"level 300 passes", -1, 0, 0, 300, 3, HT_OK},
      {"level 99 and brightness 51: 514 wins", 1, 51, 0, 99, 3, HT_ERR_ADJUST_LEVEL},
      {"mode 9 and word 0: 514 wins", 0, 7, 9, 0, 3, HT_ERR_ADJUST_LEVEL},
      {"selector 0", -1, 0, 0, 0, 0, HT_ERR_SELECTOR},
      {"selector 4", -1, 0, 0, 0, 4, HT_ERR_SELECTOR},
      {"selector 8", -1, 0, 0, 0, 8, HT_ERR_SELECTOR},
      {"selector 5 with level 99 and brightness 51", 1, 51, 0, 99, 5, HT_ERR_SELECTOR},
  };
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Adjustments a;
    // Maps the word number of a row to its field. The order must match the numbering used in the
    // rows, with adjustSelect as word 0 and offset2 as word 6.
    int32_t* words[7] = {&a.params.adjustSelect, &a.params.brightness, &a.params.contrast,
                         &a.params.saturation,   &a.params.offset0,    &a.params.offset1,
                         &a.params.offset2};
    if (c.word >= 0) *words[c.word] = c.value;
    if (c.level != 0) a.SetLevel(c.level);
    // A non-null start value tells a written null from a pointer that was left alone. The failing
    // rows need AdjustCreate to store null, so a caller never holds a stale pointer after an
    // error.
    AdjustObject placeholder{};
    AdjustObject* object = &placeholder;  // must be overwritten
    EXPECT_EQ(AdjustCreate(a.params, c.mode, c.selector, &object, 150), c.expected) << c.name;
    if (c.expected == HT_OK) {
      ASSERT_NE(object, nullptr) << c.name;
      EXPECT_EQ(object->mode, c.mode) << c.name;
      // Released by hand because Created expects HT_OK and cannot be used for rows that fail.
      EXPECT_EQ(AdjustRelease(object), HT_OK);
    } else {
      EXPECT_EQ(object, nullptr) << c.name;
    }
  }
}

TEST(AdjustCreate, SelectorsPlaceTheChannels) {
  // Offsets 10, 20, 30 make each channel's table visible in the byte it writes.
  struct Case {
    int32_t selector;
    // Byte position of channels 0, 1 and 2 inside a pixel. Selector 2 has {2, 1, 0}, so channel 0
    // is the third byte.
    int32_t at[3];
    int32_t pixelBytes;
  } cases[] = {{1, {0, 1, 2}, 3}, {2, {2, 1, 0}, 3}, {3, {1, 2, 3}, 4}, {7, {0, 1, 2}, 4}};
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Adjustments a;
    a.params.offset0 = 10;
    a.params.offset1 = 20;
    a.params.offset2 = 30;
    Created made(a.params, 150, c.selector);
    ASSERT_NE(made.object, nullptr);
    EXPECT_EQ(made.object->pixelBytes, c.pixelBytes) << c.selector;
    // Two pixels of 100s with a marker in the byte that is no channel (if any).
    uint8_t in[12], out[12];
    std::memset(in, 100, sizeof in);
    std::memset(out, 0xEE, sizeof out);
    // The positions 0 to 3 add up to 6, so subtracting the three channel positions leaves the
    // unused one: 6 - 1 - 2 - 3 = 0 for selector 3 and 6 - 0 - 1 - 2 = 3 for selector 7. Only the
    // first pixel gets the marker.
    if (c.pixelBytes == 4) in[6 - c.at[0] - c.at[1] - c.at[2]] = 7;  // the spare byte
    ASSERT_EQ(AdjustApply(made.object, 2, in, out), HT_OK);
    for (int32_t p = 0; p < 2; ++p) {
      for (int32_t j = 0; j < 3; ++j) {
        // The input is 100 everywhere, so 110, 120 and 130 name the channel whose table was
        // applied to the byte.
        EXPECT_EQ(out[p * c.pixelBytes + c.at[j]], 100 + 10 * (j + 1))
            << "selector " << c.selector << " channel " << j;
      }
    }
    if (c.pixelBytes == 4) {
      EXPECT_EQ(out[6 - c.at[0] - c.at[1] - c.at[2]], 7);
    }
    EXPECT_EQ(out[2 * c.pixelBytes], 0xEE) << "wrote past the pixels";
  }
}

TEST(AdjustCreate, HostToneTablesFollowTheConstruction) {
  testing::LiveBlockGuard guard;
  std::vector<uint8_t> tables(768);
  for (int v = 0; v < 256; ++v) {
    // Three clearly different tables, falling, halved and constant, so a mix-up between channels
    // cannot give the expected values.
    tables[v] = static_cast<uint8_t>(255 - v);
    tables[256 + v] = static_cast<uint8_t>(v / 2);
    tables[512 + v] = 7;
  }
  // Plain 768 bytes, and the "ZEVE" form with the tables at offset 0x104 (little-endian
  // 04 01 00 00; read big-endian it would point 64 MiB away).
  std::vector<uint8_t> zeve(0x104 + 768, 0xAB);
  std::memcpy(zeve.data(), "ZEVE", 4);
  zeve[100] = 0x04;
  zeve[101] = 0x01;
  zeve[102] = 0x00;
  zeve[103] = 0x00;
  std::memcpy(zeve.data() + 0x104, tables.data(), 768);
  for (const std::vector<uint8_t>* host : {&tables, &zeve}) {
    Adjustments a;
    a.params.offset0 = 5;
    // The directory refers to the vector's own bytes, so both vectors are declared outside the
    // loop and outlive the object built from them.
    a.directory.Set(HT_KEY_TONE_TABLES, host->data());
    Created c(a.params, 150);
    ASSERT_NE(c.object, nullptr);
    // The host table is looked up with the already offset level, not offset afterwards: host_0[5]
    // is 250, whereas host_0[0] + 5 would exceed 255.
    EXPECT_EQ(c.object->tables[0][0], 255 - 5);  // host_0[0 + offset 5]
    EXPECT_EQ(c.object->tables[0][100], 255 - 105);
    // 255 + 5 = 260 is held at 255 before the lookup, and host table 0 has 0 there.
    EXPECT_EQ(c.object->tables[0][255], 0);
    EXPECT_EQ(c.object->tables[1][200], 100);
    EXPECT_EQ(c.object->tables[2][31], 7);
  }
}

// Each channel becomes m + (c - m) * F / 100, with m the smallest channel, and is then clamped. F
// is 100 plus the saturation when channel 0 or 1 is the smallest, but only four fifths of the
// saturation counts when it is channel 2: 50 becomes 40. So 200 over a smallest value of 100 gives
// 250 in the first row and 240 in the third.
TEST(AdjustApply, SaturationMovesChannelsAwayFromTheSmallest) {
  struct Case {
    int32_t saturation;
    uint8_t in[3];
    uint8_t out[3];
  } cases[] = {
      {50, {100, 150, 200}, {100, 175, 250}},  // reference channel 0, F 150
      {50, {150, 100, 200}, {175, 100, 250}},  // reference channel 1
      {50, {200, 150, 100}, {240, 170, 100}},  // reference channel 2, F = 40 + 100
      {50, {100, 200, 50}, {120, 255, 50}},    // channel 2 again; 260 becomes 255
      {-50, {100, 150, 200}, {100, 125, 150}},
      {-50, {200, 150, 100}, {160, 130, 100}},  // F = -40 + 100
      {50, {90, 90, 90}, {90, 90, 90}},         // all equal: nothing to move
      {50, {90, 90, 91}, {90, 90, 91}},         // 90 + 1 * 150 / 100 = 91
      {0, {10, 200, 30}, {10, 200, 30}},
  };
  for (const Case& c : cases) {
    testing::LiveBlockGuard guard;
    Adjustments a;
    a.params.saturation = c.saturation;
    Created made(a.params, 150);
    // In the default selector 3 layout byte 0 is no channel, so 0x5A has to come through unchanged
    // whatever the saturation.
    const uint8_t in[4] = {0x5A, c.in[0], c.in[1], c.in[2]};
    uint8_t out[4] = {};
    ASSERT_EQ(AdjustApply(made.object, 1, in, out), HT_OK);
    EXPECT_EQ(out[0], 0x5A);
    for (int j = 0; j < 3; ++j) {
      EXPECT_EQ(out[1 + j], c.out[j]) << "saturation " << c.saturation << " in " << int(c.in[0])
                                      << "," << int(c.in[1]) << "," << int(c.in[2]) << " ch " << j;
    }
  }
}

TEST(AdjustApply, SaturationComesBeforeTheTables) {
  testing::LiveBlockGuard guard;
  Adjustments a;
  a.params.saturation = 50;
  a.params.offset1 = 3;
  Created made(a.params, 150);
  // Channel 1: 150 -> 175 by saturation, then table 1 adds 3: 178 (the other order
  // would give 100 + 53 * 1.5 = 179).
  uint8_t px[4] = {0, 100, 150, 100};
  // Input and output are the same buffer, so this also relies on a pixel being read completely
  // before it is written.
  ASSERT_EQ(AdjustApply(made.object, 1, px, px), HT_OK);
  EXPECT_EQ(px[2], 178);
  EXPECT_EQ(px[1], 100);
}

TEST(AdjustCurves, SameConstructionWithoutOffsets) {
  testing::LiveBlockGuard guard;
  Adjustments plain;
  plain.params.brightness = 50;
  plain.params.contrast = -20;
  plain.SetLevel(250);
  // With all offsets 0 the finished tables equal the bare construction, which makes them the
  // yardstick for the curves.
  Created reference(plain.params, 170);

  Adjustments a;
  a.params.brightness = 50;
  a.params.contrast = -20;
  a.params.offset0 = 40;
  a.params.offset2 = -40;
  // AdjustCreate would refuse this value, as its limit is 50.
  a.params.saturation = 99;  // not a word AdjustCurves reads
  a.SetLevel(250);
  // Built against reference 150 while the curves below use 170, so its tables and its curves hold
  // different gammas (about 167 and 147). Mapping through the wrong set would show in the pixel
  // check.
  Created target(plain.params, 150);
  ASSERT_EQ(AdjustCurves(a.params, 0, 3, target.object, 170), HT_OK);
  for (int32_t j = 0; j < 3; ++j) {
    for (int32_t v = 0; v < 256; ++v) {
      ASSERT_EQ(target.object->curves[j][v], reference.object->tables[j][v]) << j << " " << v;
    }
  }
  // AdjustTablesApply maps through the curves, not the tables.
  uint8_t px[8] = {9, 0, 128, 255, 9, 64, 64, 64};
  // The four-byte layout comes from the target's selector: bytes 0 and 4 are no channels and keep
  // their 9.
  ASSERT_EQ(AdjustTablesApply(target.object, 2, px, px), HT_OK);
  const uint8_t expected[8] = {9,
                               uint8_t(reference.object->tables[0][0]),
                               uint8_t(reference.object->tables[1][128]),
                               uint8_t(reference.object->tables[2][255]),
                               9,
                               uint8_t(reference.object->tables[0][64]),
                               uint8_t(reference.object->tables[0][64]),
                               uint8_t(reference.object->tables[0][64])};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(px[i], expected[i]) << i;
  // If the curve were the identity at 128, the comparisons above could pass without any mapping.
  EXPECT_NE(expected[2], 128);  // the curves did something
}

// AdjustCurves keeps the range checks of AdjustCreate for the words it uses, and the level is
// again judged before them. Saturation and offsets may hold anything. The tone table row has no
// other setting, so its status comes from the presence of that key alone.
TEST(AdjustCurves, Statuses) {
  static const uint8_t kTables[768] = {};
  struct Case {
    const char* name;
    int32_t word;
    int32_t value;
    int32_t level;
    bool toneTables;
    int32_t selector;
    int32_t expected;
  } cases[] = {
      {"all 0", -1, 0, 0, false, 3, HT_OK},
      {"word 0", 0, 1, 0, false, 3, HT_ERR_ADJUST},
      {"brightness 51", 1, 51, 0, false, 3, HT_ERR_ADJUST},
      {"contrast -51", 2, -51, 0, false, 3, HT_ERR_ADJUST},
      {"saturation 51 is not read", 3, 51, 0, false, 3, HT_OK},
      {"offset 51 is not read", 5, 51, 0, false, 3, HT_OK},
      {"level 301", -1, 0, 301, false, 3, HT_ERR_ADJUST_LEVEL},
      {"level 99 and contrast 51", 2, 51, 99, false, 3, HT_ERR_ADJUST_LEVEL},
      {"host tone tables", -1, 0, 0, true, 3, kAdjustHostTables},
      {"selector 6", -1, 0, 0, false, 6, HT_ERR_SELECTOR},
  };
  testing::LiveBlockGuard guard;
  // One object serves all rows; each call either refuses or writes its curves anew, and this test
  // looks only at the status.
  Adjustments zero;
  Created made(zero.params, 150);
  for (const Case& c : cases) {
    Adjustments a;
    int32_t* words[7] = {&a.params.adjustSelect, &a.params.brightness, &a.params.contrast,
                         &a.params.saturation,   &a.params.offset0,    &a.params.offset1,
                         &a.params.offset2};
    if (c.word >= 0) *words[c.word] = c.value;
    if (c.level != 0) a.SetLevel(c.level);
    if (c.toneTables) a.directory.Set(HT_KEY_TONE_TABLES, kTables);
    EXPECT_EQ(AdjustCurves(a.params, 0, c.selector, made.object, 150), c.expected) << c.name;
  }
}

// 100 percent is an exponent of 1, so rounding in the integer logarithms must not move a single
// level.
TEST(GammaMap, IdentityAtOneHundredPercent) {
  for (int32_t v = 0; v < 256; ++v) EXPECT_EQ(GammaMap(v, 100), v) << v;
}

TEST(GammaMap, KnownValuesAndEnds) {
  EXPECT_EQ(GammaMap(128, 200), 64);
  EXPECT_EQ(GammaMap(192, 200), 145);
  EXPECT_EQ(GammaMap(128, 150), 91);
  // 30000 is what level 300 gives against a reference of 1, the largest gamma a permitted level
  // can reach. The ends must stay exact even there, 0 in particular because it has no logarithm.
  for (int32_t gamma : {50, 150, 300, 30000}) {
    EXPECT_EQ(GammaMap(0, gamma), 0) << gamma;
    EXPECT_EQ(GammaMap(255, gamma), 255) << gamma;
  }
}

TEST(GammaMap, FollowsThePowerCurve) {
  // The integer form against 255 * (v / 255) ^ (gamma / 100). Large gammas (a low
  // reference level) need 64-bit products; the rounding of the logarithms then costs
  // a few levels.
  struct Case {
    int32_t gamma;
    double tolerance;
  } cases[] = {{50, 1.0},  {120, 1.0},  {150, 1.0},  {200, 1.0},
               {300, 1.0}, {1000, 1.0}, {5000, 3.0}, {10000, 3.0}};
  for (const Case& c : cases) {
    for (int32_t v = 0; v < 256; ++v) {
      // Both divisions are in floating point, so the yardstick is unrounded. A tolerance of 1.0
      // with a strict comparison accepts rounding either way but not a full level of error.
      const double exact = 255.0 * std::pow(v / 255.0, c.gamma / 100.0);
      EXPECT_LT(std::fabs(GammaMap(v, c.gamma) - exact), c.tolerance)
          << "gamma " << c.gamma << " v " << v;
    }
  }
}

TEST(AdjustCreate, AllocationFaultsLeakNothing) {
  Adjustments a;
  // Brightness and level are set so that the tone and gamma steps have real work to do during the
  // sweep.
  a.params.brightness = 20;
  a.SetLevel(200);
  AdjustObject* object = nullptr;
  testing::SweepFaults([&] { return AdjustCreate(a.params, 0, 3, &object, 150); },
                       [&] {
                         // Releases what a successful attempt created and clears the pointer,
                         // which is shared by both lambdas and must not be released twice.
                         EXPECT_EQ(AdjustRelease(object), HT_OK);
                         object = nullptr;
                       });
}

TEST(AdjustCreate, ReleaseFaults) {
  Adjustments a;
  {
    // A refused unlock of the work block: the object goes too, and the answer is 515.
    testing::LiveBlockGuard guard;
    AdjustObject* object = nullptr;
    // Armed before the creation, so the refusal hits an unlock inside AdjustCreate.
    HtFaultArm(HtFaultOp::kUnlock, 1);
    EXPECT_EQ(AdjustCreate(a.params, 0, 3, &object, 150), HT_ERR_SELECTOR);
    EXPECT_TRUE(HtFaultFired(HtFaultOp::kUnlock));
    EXPECT_EQ(object, nullptr);
  }
  {
    testing::LiveBlockGuard guard;
    AdjustObject* object = nullptr;
    ASSERT_EQ(AdjustCreate(a.params, 0, 3, &object, 150), HT_OK);
    // Armed only after the creation has finished, so that the unlock refused is the one in
    // AdjustRelease.
    HtFaultArm(HtFaultOp::kUnlock, 1);
    EXPECT_EQ(AdjustRelease(object), HT_ERR_UNLOCK);  // freed all the same
  }
  {
    testing::LiveBlockGuard guard;
    AdjustObject* object = nullptr;
    ASSERT_EQ(AdjustCreate(a.params, 0, 3, &object, 150), HT_OK);
    // Read beforehand, because the object must not be read through its pointer once AdjustRelease
    // has been called on it.
    const HtHandle handle = object->selfHandle;
    HtFaultArm(HtFaultOp::kFree, 1);
    EXPECT_EQ(AdjustRelease(object), HT_ERR_FREE);
    // Clears the injected fault before the block is freed by hand, so that the guard's scope ends
    // with nothing left over.
    HtFaultReset();
    EXPECT_EQ(HtMemFree(handle), 0);  // the refused block is still there
  }
  EXPECT_EQ(AdjustRelease(nullptr), HT_OK);
}

// ---- Colour correctors ----

enum class Corrector { kPeak, kPair, kShift };

// All three correctors act on a strictly largest or smallest component, so a tie changes nothing
// beyond the clamp. PeakReduce takes a percentage of the gap between largest and middle off the
// largest: 200 - 100 * 50 / 100 = 150. PairReduce takes a percentage of the gap between smallest
// and middle off both others: 50 * 50 / 100 = 25 turns 100, 200 into 75, 175. SignedShift moves
// only one of the others, and the sign of the percentage selects which.
TEST(ColourCorrectors, CaseTable) {
  struct Case {
    const char* name;
    Corrector which;
    int32_t in[3];
    // Percentages for x, y and z in that order; the one used belongs to the component that is the
    // largest for the peak corrector, or the smallest for the other two.
    int32_t pqr[3];
    int32_t out[3];
  } cases[] = {
      {"peak: x largest", Corrector::kPeak, {200, 100, 50}, {50, 0, 0}, {150, 100, 50}},
      {"peak: y largest", Corrector::kPeak, {100, 200, 150}, {0, 50, 0}, {100, 175, 150}},
      {"peak: z largest, negative r", Corrector::kPeak, {10, 20, 100}, {0, 0, -50}, {10, 20, 140}},
      {"peak: tie for largest", Corrector::kPeak, {200, 200, 50}, {100, 100, 100}, {200, 200, 50}},
      {"peak: below 0", Corrector::kPeak, {100, 10, 0}, {300, 0, 0}, {0, 10, 0}},
      {"peak: truncates toward 0", Corrector::kPeak, {0, 0, 101}, {0, 0, -33}, {0, 0, 134}},
      {"peak: other percentages unused",
       Corrector::kPeak,
       {200, 100, 50},
       {0, 90, 90},
       {200, 100, 50}},
      {"pair: x smallest", Corrector::kPair, {50, 100, 200}, {50, 0, 0}, {50, 75, 175}},
      {"pair: y smallest", Corrector::kPair, {100, 50, 200}, {0, 50, 0}, {75, 50, 175}},
      {"pair: z smallest", Corrector::kPair, {200, 100, 50}, {0, 0, 100}, {150, 50, 50}},
      {"pair: below 0", Corrector::kPair, {0, 10, 20}, {300, 0, 0}, {0, 0, 0}},
      {"pair: tie for smallest", Corrector::kPair, {50, 50, 100}, {100, 100, 100}, {50, 50, 100}},
      {"pair: zero triple", Corrector::kPair, {10, 100, 200}, {0, 0, 0}, {10, 100, 200}},
      {"shift: x smallest, p >= 0: y loses",
       Corrector::kShift,
       {50, 100, 200},
       {25, 0, 0},
       {50, 87, 200}},  // (1250 + 50) / 100 = 13
      {"shift: x smallest, p < 0: z gains d < 0",
       Corrector::kShift,
       {50, 100, 200},
       {-25, 0, 0},
       {50, 100, 187}},  // (-1250 - 50) / 100 = -13
      {"shift: y smallest, q >= 0: z loses",
       Corrector::kShift,
       {100, 50, 200},
       {0, 10, 0},
       {100, 50, 195}},
      {"shift: y smallest, q < 0: x gains",
       Corrector::kShift,
       {100, 50, 200},
       {0, -10, 0},
       {95, 50, 200}},
      {"shift: z smallest, r >= 0: x loses",
       Corrector::kShift,
       {200, 100, 50},
       {0, 0, 10},
       {195, 100, 50}},
      {"shift: z smallest, r < 0: y gains",
       Corrector::kShift,
       {200, 100, 50},
       {0, 0, -10},
       {200, 95, 50}},
      {"shift: below half rounds down",
       Corrector::kShift,
       {0, 49, 60},
       {1, 0, 0},
       {0, 49, 60}},  // (49 + 50) / 100 = 0
      {"shift: clamped below", Corrector::kShift, {0, 10, 5}, {-500, 0, 0}, {0, 10, 0}},
      {"shift: clamped above", Corrector::kShift, {300, 0, 50}, {0, 0, 0}, {255, 0, 50}},
      // The three tests run in turn: x's share of 150 % takes y below x, so y is then
      // strictly the smallest and z loses (20 * 20 + 50) / 100 = 4.
      {"shift: chained after a share above 100",
       Corrector::kShift,
       {10, 50, 60},
       {150, 20, 0},
       {10, 0, 56}},
      {"shift: tie for smallest, only the clamp",
       Corrector::kShift,
       {-4, -4, 9},
       {50, 50, 50},
       {0, 0, 9}},
  };
  for (const Case& c : cases) {
    // Working copies, since the correctors change their arguments in place and the table is const.
    int32_t x = c.in[0], y = c.in[1], z = c.in[2];
    switch (c.which) {
      case Corrector::kPeak:
        PeakReduce(&x, &y, &z, c.pqr[0], c.pqr[1], c.pqr[2]);
        break;
      case Corrector::kPair:
        PairReduce(&x, &y, &z, c.pqr[0], c.pqr[1], c.pqr[2]);
        break;
      case Corrector::kShift:
        // Clamping has to wait until the three tests are done. In the chained row y drops by 60 to
        // -10, and the gap to x = 10 is then 20, so z loses 4 and ends at 56. Clamping y to 0
        // first would make the gap 10 and z 58.
        SignedShift(&x, &y, &z, c.pqr[0], c.pqr[1], c.pqr[2]);
        break;
    }
    EXPECT_EQ(x, c.out[0]) << c.name;
    EXPECT_EQ(y, c.out[1]) << c.name;
    EXPECT_EQ(z, c.out[2]) << c.name;
  }
}

TEST(ColourCorrectors, GreyMapBlend) {
  uint8_t map[256];
  // Halving with integer division keeps mapped values well apart from unmapped ones; 255 becomes
  // 127.
  for (int t = 0; t < 256; ++t) map[t] = static_cast<uint8_t>(t / 2);
  struct Case {
    int32_t in[3];
    int32_t out[3];
  } cases[] = {
      {{100, 200, 0}, {100, 200, 0}},      // no grey part: unchanged, 0 stays 0
      {{100, 200, 150}, {50, 150, 100}},   // g = 100: (100 * 50 + 0 + 50) / 100 = 50, ...
      {{255, 255, 255}, {127, 127, 127}},  // all grey: the map itself
  };
  for (const Case& c : cases) {
    int32_t x = c.in[0], y = c.in[1], z = c.in[2];
    // The grey part is the smallest component, and its share of a component decides how far that
    // component moves towards its map value. In the second row y = 200 is half grey, so it ends
    // midway between map[200] = 100 and 200, at 150; z = 150 is two thirds grey and ends at 100.
    GreyMapBlend(&x, &y, &z, map);
    EXPECT_EQ(x, c.out[0]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    EXPECT_EQ(y, c.out[1]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
    EXPECT_EQ(z, c.out[2]) << c.in[0] << "," << c.in[1] << "," << c.in[2];
  }
}

}  // namespace
}  // namespace dotgen
