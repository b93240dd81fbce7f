// The bounds-checked reader: every read inside the span, none outside, no wrap.
#include "platform/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace dotgen {
namespace {

// Drives the bounds-checked readers over one shared eight-byte array in which each byte is its
// position plus one, so an expected word shows directly which bytes were read. The cases cover
// cursor reads, reads at an offset, child readers and a null source.
const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(ByteReader, ReadsLittleAndBigEndian) {
  ByteReader le(kBytes, sizeof kBytes);
  uint16_t u16 = 0;
  uint32_t u32 = 0;
  ASSERT_TRUE(le.U16(&u16));
  ASSERT_TRUE(le.U32(&u32));
  EXPECT_EQ(u16, 0x0201);
  EXPECT_EQ(u32, 0x06050403u);
  // Two bytes and then four move the cursor to 6, so the U32 began at byte 2.
  EXPECT_EQ(le.pos(), 6u);

  ByteReaderBE be(kBytes, sizeof kBytes);
  ASSERT_TRUE(be.U32(&u32));
  EXPECT_EQ(u32, 0x01020304u);
  int16_t i16 = 0;
  const uint8_t negative[] = {0xFE, 0xFF};
  ASSERT_TRUE(ByteReader(negative, 2).I16At(0, &i16));
  EXPECT_EQ(i16, -2);
}

TEST(ByteReader, RefusesReadsPastTheEndAndKeepsTheCursor) {
  ByteReader r(kBytes, sizeof kBytes);
  uint32_t v = 0;
  ASSERT_TRUE(r.Skip(5));
  EXPECT_FALSE(r.U32(&v));
  EXPECT_EQ(r.pos(), 5u);
  EXPECT_FALSE(r.U32At(5, &v));
  // Four bytes from offset 4 end exactly at size 8; from offset 5 they would need a ninth.
  EXPECT_TRUE(r.U32At(4, &v));
  EXPECT_FALSE(r.Skip(4));
  EXPECT_TRUE(r.Skip(3));
  uint8_t b = 0;
  EXPECT_FALSE(r.U8(&b));
  EXPECT_FALSE(r.Seek(9));
  // The end itself is a valid cursor position, though nothing can be read there.
  EXPECT_TRUE(r.Seek(8));
}

TEST(ByteReader, OffsetsThatWouldWrapAreRefused) {
  ByteReader r(kBytes, sizeof kBytes);
  const size_t huge = std::numeric_limits<size_t>::max();
  uint32_t v = 0;
  std::span<const uint8_t> s;
  ByteReader child;
  // In size_t, huge - 1 + 4 wraps to 2, which a plain "offset + width <= size" test would accept.
  EXPECT_FALSE(r.U32At(huge - 1, &v));
  EXPECT_FALSE(r.BytesAt(4, huge - 2, &s));
  EXPECT_FALSE(r.Sub(2, huge, &child));
  EXPECT_FALSE(r.Sub(huge, 1, &child));
}

TEST(ByteReader, SubReaderIsLimitedToItsChunk) {
  ByteReader r(kBytes, sizeof kBytes);
  ByteReader child;
  ASSERT_TRUE(r.Sub(2, 4, &child));
  uint32_t v = 0;
  ASSERT_TRUE(child.U32(&v));
  EXPECT_EQ(v, 0x06050403u);
  uint8_t b = 0;
  EXPECT_FALSE(child.U8(&b));  // byte 6 of the parent lies outside the chunk
  EXPECT_TRUE(r.Sub(8, 0, &child));
  EXPECT_FALSE(r.Sub(8, 1, &child));
}

TEST(ByteReader, NullDataIsAnEmptySpan) {
  ByteReader r(nullptr, 100);
  uint8_t b = 0;
  // The stated length of 100 is dropped when the pointer is null.
  EXPECT_EQ(r.size(), 0u);
  EXPECT_FALSE(r.U8(&b));
}

}  // namespace
}  // namespace dotgen
