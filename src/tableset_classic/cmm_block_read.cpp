// Colour-conversion block reader of the classic table set. Every chunk field is read
// through the block's bounds; grids the LUT evaluators cannot use (fewer than two or
// more than 64 points, positions that do not rise strictly from 0 to 255) and plane
// counts above 16 are refused.
#include "tableset_classic/cmm_block_read.h"

#include <cstring>

#include "store/cmm_block.h"

namespace dotgen {
namespace {

// Equals the length of ClassicTables::planeCodes, which receives one byte per plane.
constexpr int32_t kMaxPlanes = 16;
// Equals the row length of ClassicTables::gridPos; GridValid enforces it before positions are
// copied.
constexpr int32_t kMaxGrid = 64;
constexpr int32_t kDocTypeTwo = 2;

// Positions 0, 128, 255 pass; 0, 128, 128, 255 fail, because two equal neighbours would leave an
// interval of width zero. The size test comes first so that front and back exist.
bool GridValid(std::span<const uint8_t> positions) {
  if (positions.size() < 2 || positions.size() > kMaxGrid) return false;
  if (positions.front() != 0 || positions.back() != 255) return false;
  for (size_t i = 1; i < positions.size(); ++i) {
    if (positions[i] <= positions[i - 1]) return false;
  }
  return true;
}

// What the directory walk remembers for the steps after it.
struct Chunks {
  // The spans are views into the caller's block, not copies, so they hold only while that block
  // does. If a tag occurs twice, the later chunk replaces the earlier.
  bool encoded = false;
  uint8_t encd2 = 0;
  bool colour = false;
  std::span<const uint8_t> clutTable;
  bool haveMlut = false;
  std::span<const uint8_t> mlutValues;
  bool haveCgry = false;
  std::span<const uint8_t> cgry;  // from the grey table's first byte
  bool haveGmcn = false;
  std::span<const uint8_t> gmcn;
  bool haveEgry = false;
  std::span<const uint8_t> egryValues;  // n rows of k 16-bit values
};

// Parses into locals and writes to the tables only after every check has passed, so a refused
// chunk leaves the grid and plane codes untouched. With 3 inputs of 17 points and 4 planes, the
// sizes are bytes 7 to 9, the codes 10 to 13, the positions 14 to 64, and the 19652 node bytes
// start at 65.
int32_t ReadClut(ClassicTableSet& set, const ByteReader& c, Chunks* chunks) {
  ClassicTables& t = *set.block;
  uint8_t inputs = 0, planes = 0, form = 0;
  if (!c.U8At(4, &inputs) || !c.U8At(5, &planes) || !c.U8At(6, &form)) return HT_ERR_MODE;
  // Any count other than 3 is read as four inputs.
  const int32_t inputCount = inputs == 3 ? 3 : 4;
  if (planes == 0 || planes > kMaxPlanes) return HT_ERR_MODE;
  size_t at = 7;
  // Unused axes keep size 1, so a three-input table drops out of the node product correctly and is
  // recognised later by gridSize[3] == 1.
  uint8_t sizes[4] = {1, 1, 1, 1};
  for (int32_t j = 0; j < inputCount; ++j) {
    if (!c.U8At(at++, &sizes[j])) return HT_ERR_MODE;
  }
  std::span<const uint8_t> codes;
  if (!c.BytesAt(at, planes, &codes)) return HT_ERR_MODE;
  at += planes;
  uint8_t positions[4][kMaxGrid] = {};
  for (int32_t j = 0; j < inputCount; ++j) {
    std::span<const uint8_t> list;
    // GridValid rejects lists above 64 points, which keeps the copy below inside its row.
    if (!c.BytesAt(at, sizes[j], &list) || !GridValid(list)) return HT_ERR_MODE;
    std::memcpy(positions[j], list.data(), list.size());
    at += sizes[j];
  }
  size_t nodes = size_t{sizes[0]} * sizes[1] * sizes[2] * sizes[3];
  if (!c.BytesAt(at, nodes * planes, &chunks->clutTable)) return HT_ERR_MODE;

  t.planeCount = planes;
  t.lutForm = form == 2 ? 1 : form;
  for (int32_t j = 0; j < 4; ++j) t.gridSize[j] = sizes[j];
  std::memset(t.planeCodes, 0xFF, sizeof t.planeCodes);
  std::memcpy(t.planeCodes, codes.data(), planes);
  set.blackPlane = -1;
  for (int32_t p = 0; p < planes; ++p) {
    // If several planes carry code 0, the last one is kept.
    if (codes[p] == 0) set.blackPlane = static_cast<int16_t>(p);
  }
  std::memcpy(t.gridPos, positions, sizeof t.gridPos);
  return HT_OK;
}

// One position list serves all three axes, giving an n x n x n grid with a single plane. The n
// values are only noted here; CmmBlockRead places them once the LUT is allocated.
int32_t ReadMlut(ClassicTableSet& set, const ByteReader& c, Chunks* chunks) {
  ClassicTables& t = *set.block;
  uint8_t n = 0;
  std::span<const uint8_t> list;
  if (!c.U8At(7, &n) || !c.BytesAt(8, n, &list) || !GridValid(list) ||
      !c.BytesAt(8 + size_t{n}, n, &chunks->mlutValues)) {
    return HT_ERR_MODE;
  }
  t.lutForm = 0;
  t.planeCount = 1;
  for (int32_t j = 0; j < 3; ++j) {
    t.gridSize[j] = n;
    std::memset(t.gridPos[j], 0, sizeof t.gridPos[j]);
    std::memcpy(t.gridPos[j], list.data(), n);
  }
  t.gridSize[3] = 1;
  set.blackPlane = 0;
  chunks->haveMlut = true;
  return HT_OK;
}

int32_t ReadEgry(ClassicTableSet& set, const ByteReader& c, Chunks* chunks) {
  GreyBlock* grey = set.block->greyBlock;
  uint8_t k = 0, n = 0, shift = 0;
  int16_t value = 0;
  std::span<const uint8_t> levels;
  // The levels start after a 14-byte header and k further bytes, and the values follow the levels.
  // With k = 4 and n = 33 the levels are bytes 18 to 50 and the 264 value bytes run from 51 to
  // 314. As n is a single byte, it fits the 256-byte level array.
  if (!c.U8At(5, &k) || !c.U8At(7, &n) || !c.I16At(8, &value) || !c.U8At(10, &shift) ||
      !c.BytesAt(14 + size_t{k}, n, &levels) ||
      !c.BytesAt(14 + size_t{k} + n, size_t{n} * k * 2, &chunks->egryValues)) {
    return HT_ERR_MODE;
  }
  if (grey != nullptr) {
    grey->shift = shift;
    grey->levelCount = n;
    grey->planes = k;
    grey->value = value;
    std::memset(grey->levels, 0, sizeof grey->levels);
    std::memcpy(grey->levels, levels.data(), n);
  }
  chunks->haveEgry = true;
  return HT_OK;
}

// One directory entry; tags the classic reader does not know are skipped.
int32_t TakeChunk(ClassicTableSet& set, const CmmChunk& chunk, Chunks* chunks) {
  ClassicTables& t = *set.block;
  const ByteReader c(chunk.bytes);
  const bool monochrome = set.engine.inkSetRow == 0;
  int8_t b[4] = {};
  // Payload starts at byte 4 of the chunk. Bytes are taken as signed, so 0xFE becomes -2.
  auto signedBytes = [&](int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      uint8_t v = 0;
      if (!c.U8At(4 + static_cast<size_t>(i), &v)) return false;
      b[i] = static_cast<int8_t>(v);
    }
    return true;
  };
  switch (chunk.tag) {
    case kTagDncn:
      if (!signedBytes(4)) return HT_ERR_MODE;
      for (int i = 0; i < 4; ++i) set.dncn[i] = b[i];
      return HT_OK;
    case kTagHucn:
      if (!signedBytes(3)) return HT_ERR_MODE;
      for (int i = 0; i < 3; ++i) set.hucn[i] = b[i];
      return HT_OK;
    case kTagChcn:
      if (!signedBytes(1)) return HT_ERR_MODE;
      set.chcn = b[0];
      return HT_OK;
    case kTagGama:
      return c.I16At(4, &set.gammaValue) ? HT_OK : HT_ERR_MODE;
    case kTagCdbg:
    case kTagMdbg: {
      // Each of the two tags serves one mode: mdbg for monochrome, cdbg for colour. The one that
      // does not apply is skipped without being checked.
      if ((chunk.tag == kTagMdbg) != monochrome) return HT_OK;
      int16_t zero = 0, full = 0;
      if (!c.I16At(4, &zero) || !c.I16At(6, &full)) return HT_ERR_MODE;
      t.balance0 = zero;
      t.balance255 = full;
      return HT_OK;
    }
    case kTagEncd: {
      uint8_t e[4];
      for (size_t i = 0; i < 4; ++i) {
        if (!c.U8At(4 + i, &e[i])) return HT_ERR_MODE;
      }
      t.encd0 = e[0];
      t.encd1 = e[1];
      t.encd3 = e[3];
      chunks->encd2 = e[2];
      chunks->encoded = true;
      return HT_OK;
    }
    case kTagClut:
      // A block may carry both table kinds; the one for the other mode is ignored.
      return monochrome ? HT_OK : ReadClut(set, c, chunks);
    case kTagMlut:
      return monochrome ? ReadMlut(set, c, chunks) : HT_OK;
    case kTagCgry: {
      uint8_t a = 0, bb = 0;
      // The zero-length read only proves that the start offset lies within the chunk, which
      // subspan requires. The table's length is checked later, when the grid and plane count are
      // known.
      if (!c.U8At(5, &a) || !c.U8At(7, &bb) ||
          !c.BytesAt(8 + size_t{a} + bb, 0, &chunks->cgry)) {
        return HT_ERR_MODE;
      }
      chunks->cgry = chunk.bytes.subspan(8 + size_t{a} + bb);
      chunks->haveCgry = true;
      return HT_OK;
    }
    case kTagGmcn:
      if (!c.BytesAt(6, 256, &chunks->gmcn)) return HT_ERR_MODE;
      chunks->haveGmcn = true;
      return HT_OK;
    case kTagEgry:
      return ReadEgry(set, c, chunks);
    default:
      return HT_OK;
  }
}

// Clearing both fields makes the block count as absent for ClassicWorkSize, DropGreyBlock's caller
// and ReleaseBlock.
void ReleaseGreyBlock(ClassicTables& t) {
  if (t.greyBlockHandle != 0) HtFreeLocked(t.greyBlockHandle);
  t.greyBlockHandle = 0;
  t.greyBlock = nullptr;
}

}  // namespace

// Works in two passes: the directory walk collects sizes and views, then the tables are allocated
// and filled. Chunks can therefore come in any order. After a failure the buffers already
// allocated stay with the set until ReleaseBlock.
int32_t CmmBlockRead(ClassicTableSet* set, std::span<const uint8_t> block) {
  if (set == nullptr || set->block == nullptr || block.data() == nullptr) return HT_ERR_PARAM;
  if (set->params.reserved11 != 0) return HT_ERR_PARAM;
  set->blackPlane = -1;
  CmmDirectory directory;
  if (directory.Open(block) != HT_OK || directory.count() == 0) return HT_ERR_MODE;

  ClassicTables& t = *set->block;
  Chunks chunks;
  for (uint32_t i = 0; i < directory.count(); ++i) {
    CmmChunk chunk;
    if (directory.Entry(i, &chunk) != HT_OK) return HT_ERR_MODE;
    const int32_t status = TakeChunk(*set, chunk, &chunks);
    if (status != HT_OK) return status;
  }
  const bool monochrome = set->engine.inkSetRow == 0;
  if (!chunks.encoded) return HT_ERR_MODE;
  if (monochrome && !chunks.haveMlut) return HT_ERR_MODE;
  // A colour block without a table would leave the LUT empty.
  if (!monochrome && chunks.clutTable.data() == nullptr) return HT_ERR_MODE;
  t.colorLut = monochrome ? 0 : 1;
  // Grey chunks count only for colour. Dropping them here makes the steps below release the grey
  // block and leave the grey table unfilled.
  if (monochrome) chunks.haveCgry = chunks.haveGmcn = chunks.haveEgry = false;

  size_t lutBytes = static_cast<size_t>(t.planeCount);
  for (int32_t g : t.gridSize) lutBytes *= static_cast<size_t>(g);
  int32_t status = HT_OK;
  t.lut = static_cast<uint8_t*>(HtAllocLocked(&t.lutHandle, &status, lutBytes, true));
  if (t.lut == nullptr) return status;

  if (chunks.haveEgry && t.greyBlock != nullptr) {
    GreyBlock& grey = *t.greyBlock;
    const size_t count = static_cast<size_t>(grey.levelCount) * static_cast<size_t>(grey.planes);
    grey.values =
        static_cast<uint16_t*>(HtAllocLocked(&grey.valuesHandle, &status, count * 2, true));
    if (grey.values == nullptr) return status;
    ByteReader values(chunks.egryValues);
    for (size_t i = 0; i < count; ++i) {
      if (!values.U16(&grey.values[i])) return HT_ERR_MODE;
    }
    // This byte comes from the encd chunk, which may follow egry in the directory, so it is stored
    // only after the walk.
    grey.valueForm = chunks.encd2;
  } else {
    ReleaseGreyBlock(t);
  }

  // One byte per plane for each point of the first axis: 17 points and 4 planes give 68 bytes.
  const size_t greyBytes = static_cast<size_t>(t.gridSize[0]) * static_cast<size_t>(t.planeCount);
  set->greyTable =
      static_cast<uint8_t*>(HtAllocLocked(&set->greyTableHandle, &status, greyBytes, true));
  if (set->greyTable == nullptr) return status;

  if (!monochrome) {
    std::memcpy(t.lut, chunks.clutTable.data(), lutBytes);
  } else {
    if (t.planeCount != 1 || set->blackPlane != 0) return HT_ERR_MODE;
    const int32_t n = t.gridSize[0];
    for (int32_t g = 0; g < n; ++g) {
      // Places the values on the grid's diagonal, where all three indices are equal: g*n*n + g*n +
      // g. For n = 17 the step is 307, and the last value lands on node 16 * 307 = 4912, the final
      // one of 4913.
      t.lut[static_cast<size_t>(g) * static_cast<size_t>(n * n + n + 1)] = chunks.mlutValues[g];
    }
    std::memset(t.planeCodes, 0xFF, sizeof t.planeCodes);
    // The single plane gets ink code 0, in line with blackPlane being 0.
    t.planeCodes[0] = 0;
  }

  const bool docTypeTwo = set->params.docType == kDocTypeTwo;
  if (chunks.haveCgry) {
    if (docTypeTwo && t.colorLut == 1 && set->params.docTypeModifier == 0) {
      // The chunk kept only its start offset, so its length must be tested before the copy.
      if (chunks.cgry.size() < greyBytes) return HT_ERR_MODE;
      std::memcpy(set->greyTable, chunks.cgry.data(), greyBytes);
    }
  } else if (docTypeTwo && t.colorLut == 1) {
    return HT_ERR_MODE;
  }
  // Set before the copy, so 0xFF remains in the first byte only when no map is loaded or the
  // loaded map itself starts with it.
  set->greyMap[0] = 0xFF;
  if (chunks.haveGmcn && docTypeTwo) std::memcpy(set->greyMap, chunks.gmcn.data(), 256);
  return HT_OK;
}

}  // namespace dotgen
