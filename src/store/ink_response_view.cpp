// One bounds-checked walk over the ink response block: head, ink records and the
// values at their offsets.
#include "store/ink_response_view.h"

#include "dotgen/dotgen.h"
#include "store/module_layout.h"

namespace dotgen {

using namespace ink_response;

// Open keeps the block and its decoded head, Ink uses both to cut out one record, that record's
// Offset tells where a dot size's values start, and Values reads them, so Open must succeed first.
int32_t InkResponseView::Open(std::span<const uint8_t> block) {
  block_ = ByteReader(block);
  head_ = {};
  InkResponseHead h{};
  if (!HasMagicAt(block, 0, kInkResponseMagic) || block.size() < kRecords ||
      !block_.U16At(kVersion, &h.version) || !block_.U16At(kFirstLevel, &h.firstLevel) ||
      !block_.U16At(kLastLevel, &h.lastLevel) || !block_.U16At(kValueKind, &h.valueKind) ||
      !block_.U16At(kWidthCode, &h.widthCode) || !block_.U8At(kInkCount, &h.inkCount) ||
      !block_.U8At(kSizeCount, &h.sizeCount) || !block_.U8At(kForm, &h.form)) {
    return HT_ERR_MODE;
  }
  // Stored only once every field was read: a refused block leaves the zeroed head, whose inkCount
  // of 0 makes Ink refuse every g.
  head_ = h;
  return HT_OK;
}

bool InkResponseInk::Offset(size_t size, uint16_t* offset) const {
  // Dividing bounds size before it is multiplied, so the product cannot wrap.
  return size <= offsets.size() / kOffsetBytes && offsets.U16At(kOffsetBytes * size, offset);
}

bool InkResponseView::Ink(uint32_t g, InkResponseInk* ink) const {
  // The record stride follows sizeCount: with 3 sizes it is 2 + 2 * 3 = 8 bytes, so record 2
  // starts at 32 + 16 = 48.
  const size_t recordBytes = kInkRecordHead + kOffsetBytes * size_t{head_.sizeCount};
  ByteReader record;
  if (g >= head_.inkCount || !block_.Sub(kRecords + size_t{g} * recordBytes, recordBytes, &record) ||
      !record.U16(&ink->code)) {
    return false;
  }
  return record.Sub(kInkRecordHead, record.size() - kInkRecordHead, &ink->offsets);
}

bool InkResponseView::Values(uint16_t offset, size_t count, int32_t* out) const {
  ByteReader values;
  // count is compared by division so that the byte count cannot wrap.
  if (offset == 0 || count > block_.size() / kValueBytes ||
      !block_.Sub(offset, kValueBytes * count, &values)) {
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    uint16_t v = 0;
    if (!values.U16(&v)) return false;
    // Widening from unsigned keeps 0xFFFF as 65535, not -1.
    out[i] = v;
  }
  return true;
}

}  // namespace dotgen
