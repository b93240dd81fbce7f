// Directory walk of "RK" colour-conversion blocks: lookups, the later chunk
// winning, and refusal of anything that points outside the block.
#include "store/cmm_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "store/packer_samples.h"

namespace dotgen {
namespace {

using Bytes = std::vector<uint8_t>;

// A block with the given directory entries; chunks are written where the
// offsets point when they fit.
Bytes Block(const std::vector<std::pair<const char*, uint32_t>>& entries, size_t size) {
  Bytes b(std::max(size, 24 + 8 * entries.size()), 0);
  std::memcpy(b.data(), "RK", 2);
  std::memcpy(b.data() + 14, "355100", 6);
  uint32_t n = static_cast<uint32_t>(entries.size());
  std::memcpy(b.data() + 20, &n, 4);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::memcpy(b.data() + 24 + 8 * i, entries[i].first, 4);
    std::memcpy(b.data() + 28 + 8 * i, &entries[i].second, 4);
    if (size_t{entries[i].second} + 4 <= size) {
      std::memcpy(b.data() + entries[i].second, entries[i].first, 4);
    }
  }
  b.resize(size);  // may cut the directory short
  return b;
}

TEST(CmmDirectory, DeliveredLayoutFindsEveryChunk) {
  Bytes block = SampleClutBlock(17, 8, 1);
  CmmDirectory dir;
  ASSERT_EQ(dir.Open(block), HT_OK);
  ASSERT_EQ(dir.count(), 7u);
  const std::pair<uint32_t, uint32_t> want[] = {{kTagRstp, 80},  {kTagInkd, 88},  {kTagCdbg, 136},
                                                {kTagMdbg, 144}, {kTagGama, 152}, {kTagEncd, 160},
                                                {kTagClut, 172}};
  for (uint32_t i = 0; i < 7; ++i) {
    CmmChunk chunk;
    ASSERT_EQ(dir.Entry(i, &chunk), HT_OK);
    EXPECT_EQ(chunk.tag, want[i].first);
    EXPECT_EQ(chunk.offset, want[i].second);
    EXPECT_EQ(chunk.bytes.data(), block.data() + want[i].second);
    EXPECT_EQ(chunk.bytes.size(), block.size() - want[i].second);
  }
  CmmChunk clut;
  bool found = false;
  ASSERT_EQ(dir.Find(kTagClut, &clut, &found), HT_OK);
  ASSERT_TRUE(found);
  EXPECT_EQ(std::memcmp(clut.bytes.data(), "clut", 4), 0);
  // The table begins 87 bytes into the chunk: 11 + 17 + 8 + 3 * 17.
  EXPECT_EQ(clut.offset + 87u, 259u);

  ASSERT_EQ(dir.Find(kTagMlut, &clut, &found), HT_OK);
  EXPECT_FALSE(found);
}

TEST(CmmDirectory, LaterChunkWins) {
  Bytes block = Block({{"gama", 40}, {"encd", 48}, {"gama", 56}}, 64);
  CmmDirectory dir;
  ASSERT_EQ(dir.Open(block), HT_OK);
  CmmChunk chunk;
  bool found = false;
  ASSERT_EQ(dir.Find(kTagGama, &chunk, &found), HT_OK);
  ASSERT_TRUE(found);
  EXPECT_EQ(chunk.offset, 56u);
}

TEST(CmmDirectory, AnythingOutsideTheBlockIsRefused) {
  struct Case {
    const char* name;
    Bytes block;
    int32_t open;
  };
  Bytes cut = Block({{"encd", 40}}, 48);
  cut.resize(23);
  std::vector<Case> cases = {
      {"header cut before the count", cut, HT_ERR_MODE},
      {"directory longer than the block", Block({{"encd", 40}, {"gama", 44}}, 30), HT_ERR_MODE},
      {"count that would wrap",
       [] {
         Bytes b = Block({}, 64);
         uint32_t n = 0x20000001;  // 8 * n wraps to 8 in 32 bits
         std::memcpy(b.data() + 20, &n, 4);
         return b;
       }(),
       HT_ERR_MODE},
      {"no chunks", Block({}, 24), HT_OK},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    CmmDirectory dir;
    EXPECT_EQ(dir.Open(c.block), c.open);
    if (c.open != HT_OK) {
      EXPECT_EQ(dir.count(), 0u);
    }
  }

  // Offsets: past the end, and a chunk whose tag would cross the end.
  Bytes block = Block({{"gama", 56}, {"encd", 200}, {"dncn", 70}, {"gama", 0xFFFFFFFE}}, 72);
  CmmDirectory dir;
  ASSERT_EQ(dir.Open(block), HT_OK);
  CmmChunk chunk;
  EXPECT_EQ(dir.Entry(0, &chunk), HT_OK);
  EXPECT_EQ(dir.Entry(1, &chunk), HT_ERR_MODE);
  EXPECT_EQ(dir.Entry(2, &chunk), HT_ERR_MODE);
  EXPECT_EQ(dir.Entry(3, &chunk), HT_ERR_MODE);
  EXPECT_EQ(dir.Entry(4, &chunk), HT_ERR_MODE);
  bool found = true;
  // The winning "gama" is the broken one: refused, not replaced by the first.
  EXPECT_EQ(dir.Find(kTagGama, &chunk, &found), HT_ERR_MODE);
  EXPECT_FALSE(found);
  // A lookup that never meets a broken entry is unaffected by it.
  Bytes other = Block({{"encd", 200}, {"gama", 40}}, 48);
  ASSERT_EQ(dir.Open(other), HT_OK);
  ASSERT_EQ(dir.Find(kTagGama, &chunk, &found), HT_OK);
  EXPECT_TRUE(found);
}

TEST(CmmDirectory, TagsAreTheirCharactersInOrder) {
  Bytes block = Block({{"clut", 32}}, 40);
  uint32_t stored = 0;
  std::memcpy(&stored, block.data() + 24, 4);
  EXPECT_EQ(stored, kTagClut);
  EXPECT_NE(kTagClut, ChunkTag("tulc"));
}

}  // namespace
}  // namespace dotgen
