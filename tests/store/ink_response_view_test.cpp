// The ink response view: the head as stored, the ink records and the values at their
// offsets; nothing outside the block is read.
#include "store/ink_response_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "dotgen/dotgen.h"
#include "support/tone_blocks.h"

namespace dotgen {
namespace {

using testing::Bytes;
using testing::Response;

void Put16At(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(InkResponseView, HeadIsReadAsStoredAndJudgedByNoOne) {
  Bytes b = Response({1, 2}, 3, 1);
  // Values no reader serves still come through: the readers judge them.
  Put16At(b, 8, 7);
  Put16At(b, 10, 3);
  Put16At(b, 12, 300);
  Put16At(b, 14, 9);
  Put16At(b, 16, 4);
  b[20] = 5;
  InkResponseView view;
  ASSERT_EQ(view.Open(b), HT_OK);
  const InkResponseHead& h = view.head();
  EXPECT_EQ(h.version, 7);
  EXPECT_EQ(h.firstLevel, 3);
  EXPECT_EQ(h.lastLevel, 300);
  EXPECT_EQ(h.valueKind, 9);
  EXPECT_EQ(h.widthCode, 4);
  EXPECT_EQ(h.inkCount, 2);
  EXPECT_EQ(h.sizeCount, 3);
  EXPECT_EQ(h.form, 5);

  struct Case {
    const char* what;
    Bytes block;
  };
  Bytes magic = Response({1}, 1, 1);
  magic[7] = 0x4B;
  const Case cases[] = {
      {"magic", magic},
      {"head of 31 bytes", Bytes(b.begin(), b.begin() + 31)},
      {"head cut inside the counts", Bytes(b.begin(), b.begin() + 19)},
      {"magic only", Bytes(b.begin(), b.begin() + 8)},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    InkResponseView v;
    EXPECT_EQ(v.Open(c.block), HT_ERR_MODE) << c.what;
  }
  // A head of exactly 32 bytes with no inks is whole.
  Bytes empty = Response({}, 3, 1);
  ASSERT_EQ(empty.size(), 32u);
  EXPECT_EQ(view.Open(empty), HT_OK);
  InkResponseInk ink{};
  EXPECT_FALSE(view.Ink(0, &ink)) << "no ink records";
}

TEST(InkResponseView, InkRecordsFollowTheHead) {
  // Three inks of two sizes: records of 6 bytes from 32, lines from 50.
  const Bytes b = Response({7, 0, 300}, 2, 1);
  InkResponseView view;
  ASSERT_EQ(view.Open(b), HT_OK);
  const uint16_t codes[3] = {7, 0, 300};
  for (uint32_t g = 0; g < 3; ++g) {
    InkResponseInk ink{};
    ASSERT_TRUE(view.Ink(g, &ink)) << g;
    EXPECT_EQ(ink.code, codes[g]) << g;
    for (size_t a = 0; a < 2; ++a) {
      uint16_t offset = 0;
      ASSERT_TRUE(ink.Offset(a, &offset)) << g << " " << a;
      EXPECT_EQ(offset, 32 + 3 * 6 + (2 * g + a) * 8) << g << " " << a;
    }
    uint16_t offset = 0;
    EXPECT_FALSE(ink.Offset(2, &offset)) << "a size the record does not hold";
    EXPECT_FALSE(ink.Offset(~size_t{0} / 2 + 1, &offset)) << "a size whose bytes would wrap";
  }
  InkResponseInk ink{};
  EXPECT_FALSE(view.Ink(3, &ink)) << "g at inkCount";

  // A record cut at each of its bytes is refused; the records before it are whole.
  for (size_t cut = 32 + 2 * 6; cut < 32 + 3 * 6; ++cut) {
    const Bytes c(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(cut));
    ASSERT_EQ(view.Open(c), HT_OK);
    EXPECT_TRUE(view.Ink(1, &ink)) << cut;
    EXPECT_FALSE(view.Ink(2, &ink)) << cut;
  }
  // 255 inks of 255 sizes reach far past a small block, without wrapping.
  Bytes wide = Response({1}, 1, 1);
  wide[18] = 255;
  wide[19] = 255;
  ASSERT_EQ(view.Open(wide), HT_OK);
  EXPECT_FALSE(view.Ink(0, &ink));
  EXPECT_FALSE(view.Ink(254, &ink));
}

TEST(InkResponseView, ValuesLieInsideTheBlock) {
  const Bytes b = Response({1}, 1, 0, {}, [](int32_t, int32_t i) { return 1000 + i; });
  // One level table at 36: 256 values to the block end at 548.
  ASSERT_EQ(b.size(), 36u + 512);
  InkResponseView view;
  ASSERT_EQ(view.Open(b), HT_OK);
  std::vector<int32_t> out(257, -7);
  ASSERT_TRUE(view.Values(36, 256, out.data()));
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[255], 1255);
  EXPECT_EQ(out[256], -7) << "nothing past the count is written";

  struct Case {
    const char* what;
    uint16_t offset;
    size_t count;
    bool ok;
  };
  const Case cases[] = {
      {"offset 0 is the head", 0, 4, false},
      {"the last value ends the block", 546, 1, true},
      {"one value past the block", 546, 2, false},
      {"offset at the block end, nothing to read", 548, 0, true},
      {"offset past the block", 549, 0, false},
      {"offset 65535", 65535, 1, false},
      {"count beyond the block", 36, 257, false},
      {"a count that would wrap", 36, ~size_t{0} / 2 + 1, false},
      {"an odd offset", 37, 4, true},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> values(8, -7);
    EXPECT_EQ(view.Values(c.offset, c.count, values.data()), c.ok) << c.what;
    if (!c.ok) {
      EXPECT_EQ(values[0], -7) << c.what << ": nothing is written when the values are refused";
    }
  }
  // A count whose byte count wraps to 4 is refused before any value is read.
  std::vector<int32_t> wrapped(8, -7);
  EXPECT_FALSE(view.Values(36, ~size_t{0} / 2 + 3, wrapped.data()));
  EXPECT_EQ(wrapped[0], -7);
  std::vector<int32_t> odd(2);
  ASSERT_TRUE(view.Values(37, 2, odd.data()));
  EXPECT_EQ(odd[0], (1000 >> 8) | (1001 & 0xFF) << 8) << "little-endian across the pairs";
}

}  // namespace
}  // namespace dotgen
