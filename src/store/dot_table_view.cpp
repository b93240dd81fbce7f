// Bounds-checked walk over a stored dot table: head, ink entries, dot blocks, value
// arrays, and the version-5 directory and records.
#include "store/dot_table_view.h"

namespace dotgen {

using namespace dot_table;

namespace {

// Where entry k starts; false when that lies past the table (no wrap with any k).
bool EntryAt(const ByteReader& table, uint32_t k, size_t* at) {
  const uint64_t start = kEntries + kEntryBytes * uint64_t{k};
  // A start equal to the table size still passes; the field reads of the callers then fail on
  // their own bounds.
  if (start > table.size()) return false;
  *at = static_cast<size_t>(start);
  return true;
}

}  // namespace

// Turns s and i into one linear index by the stored order. With 3 sizes of 5 values, value 4 of
// size 1 has index 1 * 5 + 4 = 9 size by size, but 4 * 3 + 1 = 13 level by level. The caller keeps
// s and i within the counts, as only the end of the bytes is checked here.
bool DotValues::At(uint32_t s, uint32_t i, uint32_t* value) const {
  // Far below 2^64: sizes and positions are at most 32 bits, widths 2.
  const uint64_t index = sizeBySize_ ? uint64_t{s} * perSize_ + i : uint64_t{i} * sizes_ + s;
  const uint64_t at = start_ + index * width_;
  // Tested in 64 bits before the casts below, which could cut the position where size_t has 32
  // bits.
  if (at > bytes_.size()) return false;
  if (width_ == 1) {
    uint8_t byte = 0;
    if (!bytes_.U8At(static_cast<size_t>(at), &byte)) return false;
    *value = byte;
    return true;
  }
  if (width_ == 2) {
    uint16_t word = 0;
    if (!bytes_.U16At(static_cast<size_t>(at), &word)) return false;
    *value = word;
    return true;
  }
  return false;
}

// ---- Version 4 blocks ----

bool DotTableBlock::SizeCount(uint16_t* d) const { return bytes_.U16At(kBlockSizeCount, d); }

// Reads four bytes where SizeCount reads two, so the two bytes after the short count become part
// of the number.
bool DotTableBlock::SizeCountWord(uint32_t* d) const { return bytes_.U32At(kBlockSizeCount, d); }

// The block's reader runs to the end of the table, so the caller must keep s within the block's
// own size count.
bool DotTableBlock::Mark(uint32_t s, uint8_t* present) const {
  return bytes_.U8At(kBlockMarks + size_t{s}, present);
}

bool DotTableBlock::SizeValue(uint32_t s, uint16_t* value) const {
  return bytes_.U16At(kBlockSizeValues + kBlockSizeValueBytes * size_t{s}, value);
}

// A width is in bytes while the head's widthBits is in bits: 16 there is 2 here.
DotValues DotTableBlock::Values(uint32_t sizes, uint32_t perSize, uint32_t width) const {
  return DotValues(bytes_, kBlockValues, sizes, perSize, width, true);
}

// ---- Version 5 records ----

bool DotEntryRecord::Read(const ByteReader& record) {
  return record.U8At(kEntryRecordBlock, &block) && record.U8At(kEntryRecordCurve, &curve);
}

bool DotFormatRecord::Read(const ByteReader& record) {
  // Kept because SizeValue reads from it later.
  bytes = record;
  return record.U8At(kFormatMark, &mark) && record.U16At(kFormatFull, &full) &&
         record.U8At(kFormatLargest, &largest);
}

// The index is the one DotBlockRecord::SizeIndex gives for a dot size, not the dot size itself.
bool DotFormatRecord::SizeValue(uint32_t index, uint16_t* value) const {
  return bytes.U16At(kFormatSizes + kFormatSizeBytes * size_t{index}, value);
}

bool DotParameterRecord::Read(const ByteReader& record) {
  return record.U8At(kParameterMark, &mark);
}

bool DotBlockRecord::Read(const ByteReader& record) {
  bytes = record;
  return record.U8At(kBlockRecordFormat, &format) && record.U8At(kBlockRecordDotCount, &dotCount) &&
         record.U8At(kBlockRecordParameter, &parameter);
}

DotValues DotBlockRecord::Values() const {
  return DotValues(bytes, kBlockRecordValues, dotCount, kLevels5, 2, true);
}

// The index bytes follow the last value array, one for each dot size. Their place depends on
// dotCount, so Read must have succeeded first.
bool DotBlockRecord::SizeIndex(uint32_t s, uint8_t* index) const {
  const size_t at = kBlockRecordValues + size_t{dotCount} * kLevels5 * 2 + s;
  return bytes.U8At(at, index);
}

bool DotCurveFormatRecord::Read(const ByteReader& record) {
  return record.U8At(kCurveFormatShift, &shift) && record.U8At(kCurveFormatFormat, &format);
}

bool DotCurveRecord::Read(const ByteReader& record) {
  bytes = record;
  return record.U8At(kCurveRecordFormat, &curveFormat) && record.U8At(kCurveRecordBlock, &block);
}

bool DotCurveRecord::Value(uint32_t level, uint16_t* value) const {
  return bytes.U16At(kCurveRecordValues + 2 * size_t{level}, value);
}

// ---- Version 5 directory ----

bool DotSectionDirectory::InkEntry(const DotSection& section, uint32_t k, uint8_t* code,
                                   uint32_t* offset) const {
  // The elements reader ends after count * elementSize bytes, so a k at or past the count fails in
  // the reads without a test of its own.
  const size_t at = size_t{k} * section.elementSize;
  return section.elements.U8At(at, code) && section.elements.U32At(at + kInkElementEntry, offset);
}

// Takes the offset from the start of the element, where ink-entry elements hold their code; those
// go through InkEntry and then At.
bool DotSectionDirectory::Record(const DotSection* section, uint32_t k, ByteReader* record) const {
  uint32_t offset = 0;
  return section != nullptr && k < section->count &&
         section->elements.U32At(size_t{k} * section->elementSize, &offset) && At(offset, record);
}

bool DotSectionDirectory::At(uint32_t offset, ByteReader* record) const {
  // T is a stored number and may differ from the real size, so both limits count. In a 900-byte
  // table with T 1000, offset 950 fails in Tail; with T 800, offset 850 fails the first test. An
  // offset equal to T passes.
  return offset <= total_ && table_.Tail(offset, record);
}

// ---- The table ----

bool DotTableView::Open(std::span<const uint8_t> table) {
  table_ = ByteReader(table);
  // Drops the version of an earlier table. As 0 is also a real version, only the result of Open
  // tells whether a table is open.
  version_ = 0;
  return HasMagicAt(table, kLengthWordMagicOffset, kDotTableMagic) &&
         table_.I32At(kVersion, &version_);
}

// Resets the head first, so fields that a version lacks keep their defaults; version 0 thus gets
// widthBits 8.
bool DotTableView::Head(DotTableHead* head) const {
  *head = DotTableHead{};
  const ByteReader& t = table_;
  switch (version_) {
    case 0:
      return t.U16At(kSizeCount, &head->sizeCount) && t.U16At(kPerSize, &head->perSize);
    case 3:
      return t.U16At(kSizeCount, &head->sizeCount) && t.U16At(kPerSize, &head->perSize) &&
             t.U16At(kWidthBits, &head->widthBits) && t.U16At(kScaleExponent, &head->exponent) &&
             t.U16At(kScaleForm, &head->form);
    // Version 4 leaves sizeCount at 0, because each dot block carries its own count.
    case 4:
      return t.U16At(kPerSize, &head->perSize) && t.U16At(kWidthBits, &head->widthBits) &&
             t.U16At(kScaleExponent, &head->exponent) && t.U16At(kScaleForm, &head->form) &&
             t.U16At(kBlockCount, &head->blockCount) && t.U16At(kEntryCount, &head->entryCount);
    // Version 5 also ends here; its head is read by SectionHead.
    default:
      return false;
  }
}

// The division drops a remainder, so a widthBits of 12 gives width 1; judging widthBits is left to
// the reader.
DotValues DotTableView::PlainValues(const DotTableHead& head) const {
  return DotValues(table_, kPlainValues, head.sizeCount, head.perSize, head.widthBits / 8u, false);
}

// The size values follow the whole value area and a gap. With 3 sizes, 16 bits and 10 values per
// size, the area takes 3 * 2 * 10 = 60 bytes.
bool DotTableView::PlainSizeValue(const DotTableHead& head, uint32_t s, uint16_t* value) const {
  // Below 2^33 + 2^17: no wrap in 64 bits; a 32-bit size_t is guarded by the bound.
  const uint64_t at = kPlainValues +
                      uint64_t{head.sizeCount} * (head.widthBits / 8u) * head.perSize +
                      kSizeValueGap + 2 * uint64_t{s};
  return at <= table_.size() && table_.U16At(static_cast<size_t>(at), value);
}

// Can succeed where Entry fails, when the table ends between the code and the block offset.
bool DotTableView::EntryCode(uint32_t k, uint8_t* code) const {
  size_t at = 0;
  return EntryAt(table_, k, &at) && table_.U8At(at, code);
}

bool DotTableView::Entry(uint32_t k, uint8_t* code, uint32_t* blockOffset) const {
  size_t at = 0;
  return EntryAt(table_, k, &at) && table_.U8At(at, code) &&
         table_.U32At(at + kEntryBlock, blockOffset);
}

bool DotTableView::Block(uint32_t offset, DotTableBlock* block) const {
  return table_.Tail(offset, &block->bytes_);
}

// The total is handed out as stored and is not compared with the table size here.
bool DotTableView::SectionHead(DotSectionHead* head) const {
  return table_.U32At(kLength, &head->total) && table_.U32At(kDirectory, &head->directory) &&
         table_.U16At(kLevelMark, &head->levelMark) && table_.U8At(kEdgeMode, &head->edgeMode);
}

bool DotTableView::Directory(const DotSectionHead& head, DotSectionDirectory* directory) const {
  *directory = DotSectionDirectory{};
  directory->table_ = table_;
  directory->total_ = head.total;
  ByteReader walk;
  uint8_t count = 0;
  // Tail must place the walk before the count byte is read. The count is tested before the loop
  // because sections_ has room for kMaxSections only.
  if (head.directory > head.total || !table_.Tail(head.directory, &walk) || !walk.U8(&count) ||
      count > kMaxSections) {
    return false;
  }
  for (uint8_t i = 0; i < count; ++i) {
    DotSection& section = directory->sections_[i];
    std::span<const uint8_t> elements;
    // Each read moves the walk on, so the next section starts right after these elements. A count
    // of 4 with elementSize 8 takes 3 head bytes and 32 element bytes.
    if (!walk.U8(&section.type) || !walk.U8(&section.count) || !walk.U8(&section.elementSize) ||
        !walk.Bytes(size_t{section.count} * section.elementSize, &elements)) {
      return false;
    }
    section.elements = ByteReader(elements);
  }
  // Set only after the full walk, so a failed one leaves count() at 0 even if some sections were
  // filled.
  directory->count_ = count;
  return true;
}

}  // namespace dotgen
