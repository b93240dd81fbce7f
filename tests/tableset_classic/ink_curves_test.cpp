// Ink curves: composition into the dot-table records and the host curve blob.
#include "tableset_classic/ink_curves.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "dotgen/dotgen.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

// A dot-table area with records for the given ink codes, curves at level * 256.
std::unique_ptr<DotTables> AreaWithInks(std::initializer_list<int32_t> codes) {
  // The record count is used from here without being set, so the helper relies on a fresh area
  // starting with a count of zero.
  auto area = std::make_unique<DotTables>();
  for (int32_t r = 0; r < kInkRecords; ++r) {
    // Every record gets the identity curve, including those past recordCount, so level 100 holds
    // 25600 wherever a test looks.
    for (int32_t v = 0; v < kLevels; ++v) area->records[r].curve[v] = v * 256;
  }
  // Codes are not merged: {3, 3, 0} takes three records in list order, two of them with code 3.
  // The list must not be longer than kInkRecords, as nothing here checks it.
  for (int32_t code : codes) area->records[area->recordCount++].inkCode = code;
  return area;
}

// Stores the low byte first whatever the host byte order. The caller must leave four bytes from at
// onwards inside the vector.
void PutU32(std::vector<uint8_t>* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A host blob with one curve per (ink code, function of level giving level * 16).
template <typename F>
std::vector<uint8_t> HostBlob(std::vector<int32_t> codes, F curve) {
  const size_t n = codes.size();
  // 128 bytes of header and directory, then 256 two-byte values per curve, so one code gives 640
  // bytes and two give 1152.
  std::vector<uint8_t> b(128 + 512 * n, 0);
  PutU32(&b, 0, static_cast<uint32_t>(b.size()));
  PutU32(&b, 8, 400);
  PutU32(&b, 16, 256);
  PutU32(&b, 20, 12);
  PutU32(&b, 24, static_cast<uint32_t>(n));
  for (size_t e = 0; e < n; ++e) {
    const size_t offset = 128 + 512 * e;
    // Directory entries are 8 bytes from offset 32, so the space below 128 holds 12. A thirteenth
    // would be overwritten by the first curve.
    PutU32(&b, 32 + 8 * e, static_cast<uint32_t>(offset));
    PutU32(&b, 36 + 8 * e, static_cast<uint32_t>(codes[e]));
    for (int i = 0; i < 256; ++i) {
      uint16_t v = static_cast<uint16_t>(curve(i));
      b[offset + 2 * i] = static_cast<uint8_t>(v);
      b[offset + 2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return b;
}

TEST(HostCurvesRead, IdentityCurveChangesNothingButMarksTheRecords) {
  testing::LiveBlockGuard guard;
  auto area = AreaWithInks({1, 2, 254});
  auto blob = HostBlob({1, 2}, [](int i) { return i * 16; });
  ASSERT_EQ(HostCurvesRead(*area, blob.data()), kHostCurvesAccepted);
  for (int r = 0; r < 3; ++r) {
    // Code 254 has no curve in the blob, yet its record must also be marked and get an identity
    // supplied curve.
    EXPECT_EQ(area->records[r].curveSet, 1);
    for (int v = 0; v < 256; ++v) {
      ASSERT_EQ(area->records[r].curve[v], v * 256);
      ASSERT_EQ(area->records[r].suppliedCurve[v], v * 256);
    }
  }
  EXPECT_EQ(area->records[3].curveSet, 0);  // not in use
}

TEST(HostCurvesRead, EmptyBlobIsAccepted) {
  auto area = AreaWithInks({1, 254});
  auto blob = HostBlob({}, [](int) { return 0; });
  ASSERT_EQ(HostCurvesRead(*area, blob.data()), kHostCurvesAccepted);
  EXPECT_EQ(area->records[0].curveSet, 1);
  EXPECT_EQ(area->records[1].curveSet, 1);
  EXPECT_EQ(area->records[1].suppliedCurve[200], 200 * 256);
}

TEST(HostCurvesRead, HalfCurveComposesWithInterpolation) {
  auto area = AreaWithInks({3, 3, 0});
  // Level i maps to level i / 2: odd levels fall half way between two curve values.
  auto blob = HostBlob({3}, [](int i) { return i * 8; });
  ASSERT_EQ(HostCurvesRead(*area, blob.data()), kHostCurvesAccepted);
  for (int v = 0; v < 256; ++v) {
    // Level 3 is stored as 24, which is level 1.5. Half way between the old values 256 and 512
    // lies 384, or 3 * 128.
    ASSERT_EQ(area->records[0].curve[v], v * 128) << v;
    ASSERT_EQ(area->records[1].curve[v], v * 256) << "only the first record of a code";
    ASSERT_EQ(area->records[2].curve[v], v * 256);
  }
}

TEST(HostCurvesRead, RejectedBlobsChangeNothing) {
  testing::LiveBlockGuard guard;
  // Each case overwrites one 32-bit word of a valid 640-byte blob. An offset of 129 makes the
  // curve end at 641, one byte too far, while 0xFFFFFF00 + 512 wraps to 256 in 32 bits and would
  // seem to fit.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int32_t expected;
  } cases[] = {
      {"marker", 8, 401, kHostCurvesBadMagic},
      {"levels", 16, 255, kHostCurvesBadLayout},
      {"count above 19", 24, 20, kHostCurvesBadLayout},
      {"length below the curves", 0, 128 + 512 - 1, kHostCurvesBadMagic},
      {"layout word", 20, 11, kHostCurvesBadLayout},
      {"curve outside the blob", 32, 128 + 1, kHostCurvesBadLayout},
      {"offset that wraps", 32, 0xFFFFFF00u, kHostCurvesBadLayout},
  };
  for (const Case& c : cases) {
    auto area = AreaWithInks({1, 254});
    auto blob = HostBlob({1}, [](int i) { return i * 4; });
    PutU32(&blob, c.at, c.value);
    EXPECT_EQ(HostCurvesRead(*area, blob.data()), c.expected) << c.what;
    // Had the curve been applied, level 100 would map to level 25 and read 6400 instead of 25600.
    EXPECT_EQ(area->records[0].curve[100], 100 * 256) << c.what;
    EXPECT_EQ(area->records[0].curveSet, 0) << c.what;
  }
  auto area = AreaWithInks({1});
  EXPECT_EQ(HostCurvesRead(*area, nullptr), kHostCurvesBadMagic);
}

TEST(HostCurvesRead, MemoryFailureIsReported) {
  testing::LiveBlockGuard guard;
  auto area = AreaWithInks({1});
  auto blob = HostBlob({1}, [](int i) { return i * 16; });
  for (HtFaultOp op : {HtFaultOp::kAlloc, HtFaultOp::kLock, HtFaultOp::kUnlock}) {
    HtFaultArm(op, 1);
    EXPECT_EQ(HostCurvesRead(*area, blob.data()), kHostCurvesMemory);
    // Disarms the fault before the next operation is armed, so each pass tests one failure.
    HtFaultReset();
  }
}

TEST(CurveListApply, ShiftOutsideRangeIsRefused) {
  auto area = AreaWithInks({1});
  auto list = std::make_unique<CurveList>();
  list->count = 1;
  list->inkCode[0] = 1;
  list->shift = 9;
  EXPECT_EQ(CurveListApply(*list, *area), HT_ERR_PARAM);
  list->shift = -1;
  EXPECT_EQ(CurveListApply(*list, *area), HT_ERR_PARAM);
  list->shift = 8;
  // A constant curve gives the same result whichever level is looked up, so entry 0 must go from 0
  // to 65280.
  for (int i = 0; i < 256; ++i) list->curves[0][i] = 255 * 256;  // everything to full
  EXPECT_EQ(CurveListApply(*list, *area), HT_OK);
  EXPECT_EQ(area->records[0].curve[0], 255 * 256);
}

}  // namespace
}  // namespace dotgen
