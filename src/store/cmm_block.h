// Colour-conversion blocks: the "RK" header and the directory of tagged chunks that
// the classic and extended readers walk.
//
// Layout: "RK", 12 zero bytes, 6 format marks ("355100"), chunk count N at 20, then
// N directory entries {4-byte tag, 4-byte offset from the block start} at 24. Each
// chunk starts with its own tag. A chunk has no stored length; the span handed out
// for it runs to the end of the block, and its reader bounds every field by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_reader.h"

namespace dotgen {

inline constexpr size_t kCmmFormatMarks = 14;    // 6 text bytes
inline constexpr size_t kCmmVersionOffset = 16;  // the last four format marks
inline constexpr size_t kCmmChunkCount = 20;
inline constexpr size_t kCmmDirectory = 24;
inline constexpr size_t kCmmEntryBytes = 8;

// A chunk tag as the little-endian word of its four characters.
constexpr uint32_t ChunkTag(const char (&text)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3])) << 24;
}

inline constexpr uint32_t kTagClut = ChunkTag("clut");
inline constexpr uint32_t kTagMlut = ChunkTag("mlut");
inline constexpr uint32_t kTagEncd = ChunkTag("encd");
inline constexpr uint32_t kTagCdbg = ChunkTag("cdbg");
inline constexpr uint32_t kTagMdbg = ChunkTag("mdbg");
inline constexpr uint32_t kTagDncn = ChunkTag("dncn");
inline constexpr uint32_t kTagHucn = ChunkTag("hucn");
inline constexpr uint32_t kTagChcn = ChunkTag("chcn");
inline constexpr uint32_t kTagGama = ChunkTag("gama");
inline constexpr uint32_t kTagEgry = ChunkTag("egry");
inline constexpr uint32_t kTagCgry = ChunkTag("cgry");
inline constexpr uint32_t kTagGmcn = ChunkTag("gmcn");
inline constexpr uint32_t kTagInkd = ChunkTag("inkd");
inline constexpr uint32_t kTagMnch = ChunkTag("mnch");
inline constexpr uint32_t kTagCtcn = ChunkTag("ctcn");
inline constexpr uint32_t kTagRstp = ChunkTag("rstp");

// One directory entry. bytes starts at the chunk (its tag) and ends with the block.
struct CmmChunk {
  uint32_t tag;
  uint32_t offset;
  std::span<const uint8_t> bytes;
};

// The directory of a block whose header and directory lie inside it.
class CmmDirectory {
 public:
  // 0, or HT_ERR_MODE when the block is too short for its header or its directory. The
  // format marks are not judged here; each reader has its own rule for them.
  [[nodiscard]] int32_t Open(std::span<const uint8_t> block);

  uint32_t count() const { return count_; }
  const ByteReader& block() const { return block_; }

  // The tag of entry i, without looking at its offset; HT_ERR_MODE when i is out of
  // range.
  [[nodiscard]] int32_t TagAt(uint32_t i, uint32_t* tag) const;

  // Entry i in directory order; HT_ERR_MODE when i is out of range or the chunk's tag
  // does not fit inside the block.
  [[nodiscard]] int32_t Entry(uint32_t i, CmmChunk* chunk) const;

  // The last chunk with this tag (a later chunk wins). *found tells whether there
  // is one; HT_ERR_MODE when the winning entry points outside the block.
  [[nodiscard]] int32_t Find(uint32_t tag, CmmChunk* chunk, bool* found) const;

 private:
  ByteReader block_;
  uint32_t count_ = 0;
};

}  // namespace dotgen
