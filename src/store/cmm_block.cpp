// Bounds-checked walk over the directory of an "RK" colour-conversion block.
#include "store/cmm_block.h"

#include "dotgen/dotgen.h"

namespace dotgen {

int32_t CmmDirectory::Open(std::span<const uint8_t> block) {
  block_ = ByteReader();
  count_ = 0;
  ByteReader reader(block);
  uint32_t count = 0;
  if (!reader.U32At(kCmmChunkCount, &count)) return HT_ERR_MODE;
  // count * 8 is compared by division so that it cannot wrap.
  if (block.size() < kCmmDirectory || count > (block.size() - kCmmDirectory) / kCmmEntryBytes) {
    return HT_ERR_MODE;
  }
  block_ = reader;
  count_ = count;
  return HT_OK;
}

int32_t CmmDirectory::Entry(uint32_t i, CmmChunk* chunk) const {
  if (i >= count_) return HT_ERR_MODE;
  size_t at = kCmmDirectory + size_t{i} * kCmmEntryBytes;
  uint32_t tag = 0, offset = 0;
  if (!block_.U32At(at, &tag) || !block_.U32At(at + 4, &offset)) return HT_ERR_MODE;
  // The chunk must at least hold its own tag.
  if (!block_.InBounds(offset, 4)) return HT_ERR_MODE;
  chunk->tag = tag;
  chunk->offset = offset;
  chunk->bytes = block_.bytes().subspan(offset);
  return HT_OK;
}

int32_t CmmDirectory::TagAt(uint32_t i, uint32_t* tag) const {
  if (i >= count_) return HT_ERR_MODE;
  return block_.U32At(kCmmDirectory + size_t{i} * kCmmEntryBytes, tag) ? HT_OK : HT_ERR_MODE;
}

int32_t CmmDirectory::Find(uint32_t tag, CmmChunk* chunk, bool* found) const {
  *found = false;
  // The winner is the last entry with the tag, so the walk runs backwards and
  // stops at the first hit; an earlier entry never stands in for a broken later one.
  for (uint32_t i = count_; i-- > 0;) {
    uint32_t entryTag = 0;
    if (TagAt(i, &entryTag) != HT_OK) return HT_ERR_MODE;
    if (entryTag != tag) continue;
    int32_t status = Entry(i, chunk);
    if (status != HT_OK) return status;
    *found = true;
    return HT_OK;
  }
  return HT_OK;
}

}  // namespace dotgen
