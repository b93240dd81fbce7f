// Engine V2's ink response reader: per ink and dot size either a table of one value
// per tone level (form 0) or a line through two points (form 1).
#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/ink_description.h"
#include "platform/byte_reader.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

using namespace ink_response;

constexpr uint16_t kLevelFirst = 0;
constexpr uint16_t kLevelLast = 255;
constexpr uint16_t kValueLevels = 1;  // value kind of a level table
constexpr uint16_t kWidth16 = 2;      // width code of 16-bit values

// Reads `count` uint16 values stored at offset into out.
bool ReadValues(const ByteReader& block, uint32_t offset, int32_t count, int32_t* out) {
  ByteReader values;
  if (offset == 0 || !block.Sub(offset, size_t(count) * 2, &values)) return false;
  for (int32_t i = 0; i < count; ++i) {
    uint16_t v = 0;
    if (!values.U16(&v)) return false;
    out[i] = v;
  }
  return true;
}

}  // namespace

int32_t readInkResponse(const EngineV2* engine, std::span<const uint8_t> bytes,
                        InkResponse* response) {
  const ByteReader block(bytes);
  uint16_t version = 0, first = 0, last = 0, valueKind = 0, width = 0;
  uint8_t inks = 0, sizes = 0, form = 0;
  if (!HasMagicAt(bytes, 0, kInkResponseMagic) || !block.U16At(kVersion, &version) || version != 1)
    return HT_ERR_MODE;
  if (!block.U16At(kFirstLevel, &first) || !block.U16At(kLastLevel, &last) ||
      !block.U16At(kValueKind, &valueKind) || !block.U16At(kWidthCode, &width) ||
      !block.U8At(kInkCount, &inks) || !block.U8At(kSizeCount, &sizes) || !block.U8At(kForm, &form))
    return HT_ERR_MODE;
  InkResponse& r = *response;
  r.version = version;
  r.firstLevel = first;
  r.lastLevel = last;
  r.valueKind = valueKind;
  r.inkCount = inks;
  r.sizeCount = sizes;
  r.widthCode = width;
  r.form = form;
  // The size limit keeps every offset within an ink record's three level tables.
  if (inks > kInkResponseInks || first != kLevelFirst || last != kLevelLast ||
      sizes > kInkResponseSizes)
    return HT_ERR_MODE;
  for (InkResponseRecord& ink : r.inks) ink.inkCode = -1;

  uint32_t offsets[kInkResponseInks][kInkResponseSizes] = {};
  ByteReader records;
  if (!block.Tail(kRecords, &records)) return HT_ERR_MODE;
  for (int32_t g = 0; g < inks; ++g) {
    uint16_t code = 0;
    if (!records.U16(&code)) return HT_ERR_MODE;
    r.inks[g].inkCode = code;
    for (int32_t k = 0; k < sizes; ++k) {
      uint16_t offset = 0;
      if (!records.U16(&offset)) return HT_ERR_MODE;
      offsets[g][k] = offset;
    }
  }
  if (width != kWidth16) return HT_ERR_MODE;

  if (form == kFormLevels) {
    if (valueKind != kValueLevels) return HT_ERR_MODE;
    for (int32_t g = 0; g < inks; ++g)
      for (int32_t k = 0; k < sizes; ++k) {
        r.inks[g].shape[k] = static_cast<int32_t>(offsets[g][k]);
        if (!ReadValues(block, offsets[g][k], last - first + 1, r.inks[g].levels[k]))
          return HT_ERR_MODE;
      }
  } else if (form == kFormLine) {
    for (int32_t g = 0; g < inks; ++g)
      for (int32_t k = 0; k < sizes; ++k)
        if (!ReadValues(block, offsets[g][k], kInkResponsePoints,
                        r.inks[g].shape + kInkResponsePoints * k))
          return HT_ERR_MODE;
  } else {
    return HT_ERR_MODE;
  }

  if (inks < engine->channelCount || (engine->bitsPerDot == 2 && sizes < 3)) return HT_ERR_MODE;
  return HT_OK;
}

}  // namespace dotgen
