// Stored dot tables (the form with the dot-table magic after its length word): where
// the head, the ink entries, the dot blocks, the value arrays and the version-5
// sections and records lie, bounded by the table.
//
// The view judges only whether a field lies inside the table (and, for version-5
// record offsets, at most at the stored length T). What a reader accepts (counts,
// widths, scale forms, ink codes, limits of its own area) and which status it gives
// is each reader's own rule; the classic table set, its ink path and Engine V2 read
// the same bytes through this view with different rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/byte_reader.h"
#include "store/module_layout.h"

namespace dotgen {

// Stored dot values from `start` of `bytes`: `sizes` arrays of `perSize` values of
// `width` bytes (1 or 2), either size by size (every value of size 0, then of size 1,
// ...) or level by level (the values of all sizes of one stored position together).
// Each value is bounded when it is read; nothing is judged before.
class DotValues {
 public:
  DotValues() = default;
  DotValues(const ByteReader& bytes, size_t start, uint32_t sizes, uint32_t perSize, uint32_t width,
            bool sizeBySize)
      : bytes_(bytes),
        start_(start),
        sizes_(sizes),
        perSize_(perSize),
        width_(width),
        sizeBySize_(sizeBySize) {}

  uint32_t sizes() const { return sizes_; }
  uint32_t perSize() const { return perSize_; }
  // True when the first value's place lies inside the table or at its end.
  bool StartsInside() const { return start_ <= bytes_.size(); }

  // Stored value i of dot size s; false when it lies outside the table or the width is
  // neither 1 nor 2.
  [[nodiscard]] bool At(uint32_t s, uint32_t i, uint32_t* value) const;

 private:
  ByteReader bytes_;
  size_t start_ = 0;
  uint32_t sizes_ = 0;
  uint32_t perSize_ = 0;
  uint32_t width_ = 0;
  bool sizeBySize_ = false;
};

// The head fields of the plain versions. Version 0 defines sizeCount and perSize (its
// values are bytes: widthBits reads 8); version 3 adds widthBits, exponent and form;
// version 4 has perSize, widthBits, exponent, form, blockCount and entryCount.
struct DotTableHead {
  uint16_t sizeCount = 0;
  uint16_t perSize = 0;
  uint16_t widthBits = 8;
  uint16_t exponent = 0;
  uint16_t form = 0;
  uint16_t blockCount = 0;
  uint16_t entryCount = 0;
};

// A version-4 dot block: a reader from its offset to the end of the table.
class DotTableBlock {
 public:
  [[nodiscard]] bool SizeCount(uint16_t* d) const;      // the 2-byte count
  [[nodiscard]] bool SizeCountWord(uint32_t* d) const;  // the count as a 4-byte word
  [[nodiscard]] bool Mark(uint32_t s, uint8_t* present) const;
  [[nodiscard]] bool SizeValue(uint32_t s, uint16_t* value) const;
  // The values of `sizes` dot sizes, size by size from block byte 96.
  DotValues Values(uint32_t sizes, uint32_t perSize, uint32_t width) const;

 private:
  friend class DotTableView;
  ByteReader bytes_;
};

// Version 5: the head fields and the records that directory elements point to.
struct DotSectionHead {
  uint32_t total = 0;      // T: no record lies beyond it
  uint32_t directory = 0;  // offset of the directory
  uint16_t levelMark = 0;
  uint8_t edgeMode = 0;
};

struct DotSection {
  uint8_t type = 0;
  uint8_t count = 0;
  uint8_t elementSize = 0;
  ByteReader elements;  // count * elementSize bytes
};

struct DotEntryRecord {
  uint8_t block = 0;
  uint8_t curve = 0;
  [[nodiscard]] bool Read(const ByteReader& record);
};

struct DotFormatRecord {
  uint8_t mark = 0;
  uint16_t full = 0;
  uint8_t largest = 0;
  ByteReader bytes;
  [[nodiscard]] bool Read(const ByteReader& record);
  // The size value of size record `index`.
  [[nodiscard]] bool SizeValue(uint32_t index, uint16_t* value) const;
};

struct DotParameterRecord {
  uint8_t mark = 0;
  [[nodiscard]] bool Read(const ByteReader& record);
};

struct DotBlockRecord {
  uint8_t format = 0;
  uint8_t dotCount = 0;
  uint8_t parameter = 0;
  ByteReader bytes;
  [[nodiscard]] bool Read(const ByteReader& record);
  // The dotCount arrays of kLevels5 16-bit values.
  DotValues Values() const;
  // For dot size s, the index of its size record in the value format.
  [[nodiscard]] bool SizeIndex(uint32_t s, uint8_t* index) const;
};

struct DotCurveFormatRecord {
  uint8_t shift = 0;
  uint8_t format = 0;
  [[nodiscard]] bool Read(const ByteReader& record);
};

struct DotCurveRecord {
  uint8_t curveFormat = 0;
  uint8_t block = 0;
  ByteReader bytes;
  [[nodiscard]] bool Read(const ByteReader& record);
  [[nodiscard]] bool Value(uint32_t level, uint16_t* value) const;
};

// The section directory of a version-5 table, walked once: at most kMaxSections
// sections, each head and its elements inside the table. Types, element sizes and
// which sections must be there are the readers' rules.
class DotSectionDirectory {
 public:
  uint32_t count() const { return count_; }
  const DotSection& section(uint32_t i) const { return sections_[i]; }

  // Element k of the ink-entry section: its ink code and entry offset.
  [[nodiscard]] bool InkEntry(const DotSection& section, uint32_t k, uint8_t* code,
                              uint32_t* offset) const;
  // The record that element k of `section` points to; false for a null section, an
  // element outside it, or an offset beyond T or the table.
  [[nodiscard]] bool Record(const DotSection* section, uint32_t k, ByteReader* record) const;
  // A reader from a stored offset, which must lie at most at T and inside the table.
  [[nodiscard]] bool At(uint32_t offset, ByteReader* record) const;

 private:
  friend class DotTableView;
  ByteReader table_;
  uint32_t total_ = 0;
  uint32_t count_ = 0;
  DotSection sections_[dot_table::kMaxSections];
};

class DotTableView {
 public:
  // True when bytes 4 to 7 carry the magic and the version word fits.
  [[nodiscard]] bool Open(std::span<const uint8_t> table);

  int32_t version() const { return version_; }
  const ByteReader& table() const { return table_; }

  // Versions 0, 3 and 4: the head of the table's version; false when the table ends
  // inside it.
  [[nodiscard]] bool Head(DotTableHead* head) const;

  // Versions 0 and 3: the values, level by level from byte 32 (a width of widthBits / 8
  // bytes, one for version 0), and size value s after them.
  DotValues PlainValues(const DotTableHead& head) const;
  [[nodiscard]] bool PlainSizeValue(const DotTableHead& head, uint32_t s, uint16_t* value) const;

  // Version 4: ink entry k, its code alone, and the dot block at a stored offset.
  [[nodiscard]] bool EntryCode(uint32_t k, uint8_t* code) const;
  [[nodiscard]] bool Entry(uint32_t k, uint8_t* code, uint32_t* blockOffset) const;
  [[nodiscard]] bool Block(uint32_t offset, DotTableBlock* block) const;

  // Version 5: the head fields, and the directory walk (its offset at most T).
  [[nodiscard]] bool SectionHead(DotSectionHead* head) const;
  [[nodiscard]] bool Directory(const DotSectionHead& head, DotSectionDirectory* directory) const;

 private:
  ByteReader table_;
  int32_t version_ = 0;
};

}  // namespace dotgen
