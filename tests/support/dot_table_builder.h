// Stored dot tables for tests: a byte builder and the version-4 form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "store/module_layout.h"

namespace dotgen::testing {

namespace dot_layout = ::dotgen::dot_table;

class TableBytes {
 public:
  void U8(size_t at, uint32_t v) { Put(at, 1, v); }
  void U16(size_t at, uint32_t v) { Put(at, 2, v); }
  void U32(size_t at, uint32_t v) { Put(at, 4, v); }
  size_t size() const { return bytes_.size(); }
  void Resize(size_t n) { bytes_.resize(n, 0); }
  std::span<const uint8_t> span() const { return bytes_; }
  std::span<const uint8_t> prefix(size_t n) const { return span().first(n); }
  uint8_t operator[](size_t i) const { return bytes_[i]; }

 private:
  void Put(size_t at, size_t n, uint32_t v) {
    if (bytes_.size() < at + n) bytes_.resize(at + n, 0);
    for (size_t i = 0; i < n; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
  std::vector<uint8_t> bytes_;
};

inline void Magic(TableBytes* t, int32_t version) {
  for (size_t i = 0; i < sizeof kDotTableMagic; ++i) {
    t->U8(kLengthWordMagicOffset + i, kDotTableMagic[i]);
  }
  t->U32(dot_layout::kVersion, static_cast<uint32_t>(version));
}

// Stored value i of dot size s in a block made from `seed`: distinct for neighbouring
// i, s and seeds, so a value read from the wrong place shows.
inline uint32_t StoredValue(int seed, int s, int i, int widthBits) {
  const uint32_t v = static_cast<uint32_t>(seed * 1009 + s * 4001 + i * 13 + 7);
  return widthBits == 8 ? v & 0xFF : v & 0xFFFF;
}

// Version 4: a header, 8-byte ink entries naming blocks by offset, then the blocks
// (in `fileOrder`, so that numbering by first appearance can differ from file order).
struct V4Block {
  uint16_t sizes = 3;
  std::vector<uint16_t> sizeValues{400, 900, 1550};
  int seed = 0;
};
struct V4Table {
  uint16_t perSize = 512, widthBits = 16, exponent = 4, form = 0;
  int declaredBlocks = -1;                       // -1: as many as `blocks`
  std::vector<std::pair<uint8_t, int>> entries;  // ink code, index into `blocks`
  std::vector<V4Block> blocks;
  std::vector<int> fileOrder;  // empty: the order of `blocks`

  size_t EntryAt(size_t k) const { return dot_layout::kEntries + dot_layout::kEntryBytes * k; }

  TableBytes Build() const {
    TableBytes t;
    Magic(&t, 4);
    t.U16(dot_layout::kPerSize, perSize);
    t.U16(dot_layout::kWidthBits, widthBits);
    t.U16(dot_layout::kScaleExponent, exponent);
    t.U16(dot_layout::kScaleForm, form);
    t.U16(dot_layout::kBlockCount,
          declaredBlocks < 0 ? blocks.size() : static_cast<size_t>(declaredBlocks));
    t.U16(dot_layout::kEntryCount, entries.size());
    std::vector<size_t> offsets(blocks.size());
    size_t at = EntryAt(entries.size());
    std::vector<int> order = fileOrder;
    for (size_t b = 0; order.size() < blocks.size(); ++b) order.push_back(static_cast<int>(b));
    const size_t width = widthBits / 8;
    for (int b : order) {
      const V4Block& block = blocks[b];
      offsets[b] = at;
      t.U16(at + dot_layout::kBlockSizeCount, block.sizes);
      for (size_t s = 0; s < block.sizeValues.size(); ++s)
        t.U16(at + dot_layout::kBlockSizeValues + dot_layout::kBlockSizeValueBytes * s,
              block.sizeValues[s]);
      for (int s = 0; s < block.sizes; ++s) {
        for (int i = 0; i < perSize; ++i) {
          const size_t p = at + dot_layout::kBlockValues + (s * perSize + i) * width;
          const uint32_t v = StoredValue(block.seed, s, i, widthBits);
          width == 1 ? t.U8(p, v) : t.U16(p, v);
        }
      }
      at += dot_layout::kBlockValues + block.sizes * perSize * width;
      t.Resize(at);
    }
    for (size_t k = 0; k < entries.size(); ++k) {
      t.U8(EntryAt(k), entries[k].first);
      t.U32(EntryAt(k) + dot_layout::kEntryBlock,
            static_cast<uint32_t>(offsets[entries[k].second]));
    }
    t.U32(dot_layout::kLength, t.size());
    return t;
  }
};

// The form of the delivered colour dot tables: L = 512, 16-bit values, scale 255 << 4.
// Blocks are stored in the file in the order C, A, B; entries name A first.
inline V4Table Resource311() {
  V4Table table;
  table.blocks = {V4Block{3, {400, 900, 1550}, 1}, V4Block{3, {400, 900, 1550}, 2},
                  V4Block{3, {400, 900, 1550}, 3}};
  table.fileOrder = {2, 0, 1};
  table.entries = {{1, 0}, {2, 0}, {3, 0}, {0, 1}, {4, 0}, {5, 0}, {14, 0}, {15, 0}, {16, 2}};
  return table;
}

}  // namespace dotgen::testing
