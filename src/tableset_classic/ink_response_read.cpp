// Ink response reader, the edge-mode-5 size copy, and the response stamps.
//
// The response turns an averaged tone byte into a weight of a dot size: form 0 holds
// one value per tone level, form 1 a line through two points.
#include <cstring>

#include "dotgen/dotgen.h"
#include "store/ink_response_view.h"
#include "store/module_layout.h"
#include "tableset_classic/classic_tables.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/tone_path.h"

namespace dotgen {
namespace {

using namespace ink_response;

constexpr int32_t kMaxInks = 19;
constexpr int32_t kMaxSizes = 6;
constexpr int32_t kLineValues = kLinePoints;  // x0, y0, x1, y1
// Both forms share respData but use different strides, so an address means something only together
// with respForm. A line ink takes 24 words and a levels ink 1536, with room for six sizes even
// when fewer are in use.
constexpr int32_t kLineStride = 4 * 6;        // words per ink, form 1
constexpr int32_t kLevelStride = 256 * 6;     // words per ink, form 0

// Neither this nor LevelsOf checks its arguments: g must stay below 19 and a below 6. Ink 2, size
// 1 starts at word 24 * 2 + 4 * 1 = 52 here, and at 1536 * 2 + 256 = 3328 in LevelsOf.
int32_t* LineOf(ToneState& tone, int32_t g, int32_t a) {
  return tone.respData + kLineStride * g + kLineValues * a;
}
int32_t* LevelsOf(ToneState& tone, int32_t g, int32_t a) {
  return tone.respData + kLevelStride * g + kLevels * a;
}

const DotBlock* BlockOfRecord(const DotTables& dots, const InkRecord& record) {
  if (record.blockIndex < 0 || record.blockIndex >= kDotBlocks) return nullptr;
  return &dots.blocks[record.blockIndex];
}

}  // namespace

// The state is filled while reading, so a failure at a later ink leaves the counts and the earlier
// inks already written. The state is usable only after HT_OK.
int32_t InkResponseReadClassic(ToneState& tone, std::span<const uint8_t> bytes) {
  InkResponseView view;
  if (view.Open(bytes) != HT_OK) return HT_ERR_MODE;
  const InkResponseHead& head = view.head();
  // The levels are not read: form 0 always holds 256 values.
  if (head.version != kCurrentVersion || head.valueKind != kValueKindLevels ||
      head.widthCode != kWidth16) {
    return HT_ERR_MODE;
  }
  if (head.form != kFormLevels && head.form != kFormLine) return HT_ERR_MODE;
  // The state holds 19 inks of 6 sizes.
  const int32_t inks = head.inkCount, sizes = head.sizeCount;
  if (inks > kMaxInks || sizes < 1 || sizes > kMaxSizes) return HT_ERR_MODE;
  tone.respInkCount = inks;
  tone.respSizeCount = sizes;
  tone.respForm = head.form;

  const bool line = head.form == kFormLine;
  for (int32_t g = 0; g < inks; ++g) {
    InkResponseInk ink;
    if (!view.Ink(g, &ink)) return HT_ERR_MODE;
    tone.respInkCode[g] = ink.code;
    for (int32_t a = 0; a < sizes; ++a) {
      uint16_t offset = 0;
      int32_t* out = line ? LineOf(tone, g, a) : LevelsOf(tone, g, a);
      // The offset has to be fetched before the values it points to; the short circuit keeps that
      // order. A line takes 4 values, a level list 256.
      if (!ink.Offset(a, &offset) || !view.Values(offset, line ? kLinePoints : size_t{kLevels}, out)) {
        return HT_ERR_MODE;
      }
      if (line && out[0] == out[2]) return HT_ERR_MODE;  // x0 = x1: no line
    }
  }
  return HT_OK;
}

// Gives the second size of each two-size ink the response of its first size, then doubles the
// matching stamp items. It works on what InkResponseReadClassic stored, and has to come before
// StampResponse if the copies are to reach the records.
int32_t EdgeFiveCopy(ToneState& tone) {
  DotTables& dots = tone.tables->dots;
  const int32_t blocks = DotBlocksInUse(dots);
  // All blocks are checked before anything is written, so one block of another size count leaves
  // the state untouched and still returns HT_OK.
  for (int32_t b = 0; b < blocks; ++b) {
    if (dots.blocks[b].sizeCount != 1 && dots.blocks[b].sizeCount != 2) return HT_OK;
  }
  const int32_t records = DotRecordsInUse(dots);
  tone.sizeLen = 2;
  for (int32_t g = 0; g < tone.respInkCount; ++g) {
    const DotBlock* block = DotBlockFind(&dots, InkCodeNormalize(tone.respInkCode[g]));
    if (block == nullptr || block->sizeCount != 2) continue;
    if (tone.respForm == kFormLine) {
      std::memcpy(LineOf(tone, g, 1), LineOf(tone, g, 0), kLineValues * sizeof(int32_t));
    } else if (tone.respForm == kFormLevels) {
      std::memcpy(LevelsOf(tone, g, 1), LevelsOf(tone, g, 0), kLevels * sizeof(int32_t));
    } else {
      return HT_ERR_MODE;
    }
  }
  // StampResponse loops over this count, so setting it to 2 is what carries the copied slot into
  // the records.
  tone.respSizeCount = 2;
  for (int32_t r = 0; r < records; ++r) {
    InkRecord& record = dots.records[r];
    const DotBlock* block = BlockOfRecord(dots, record);
    int32_t* stamp = record.toneStamps;
    if (block == nullptr || block->sizeCount != 2 || stamp[kStampGroupSize] < 1) continue;
    // The limit of 2 keeps the source items 0 and 1 apart from the targets 2 and 3. With a group
    // of one, only item 0 is copied, to item 2.
    const int32_t groupSize = stamp[kStampGroupSize] < 2 ? stamp[kStampGroupSize] : 2;
    for (int32_t t = 0; t < groupSize; ++t) stamp[kStampItems + 2 + t] = stamp[kStampItems + t];
  }
  return HT_OK;
}

void StampResponse(ToneState& tone) {
  DotTables& dots = tone.tables->dots;
  for (int32_t g = 0; g < tone.respInkCount; ++g) {
    const int32_t code = tone.respInkCode[g];
    InkRecord* record = DotRecordFind(&dots, code);
    // A record that is found must also carry this very code in its stamps, otherwise it is passed
    // over.
    if (record == nullptr || record->toneStamps[kStampInkCode] != code) continue;
    int32_t* stamp = record->toneStamps;
    stamp[kStampForm] = tone.respForm;
    for (int32_t a = 0; a < tone.respSizeCount; ++a) {
      if (tone.respForm == kFormLine) {
        std::memcpy(stamp + kStampResponse + kLineValues * a, LineOf(tone, g, a),
                    kLineValues * sizeof(int32_t));
      } else {
        // Size a starts 256 words further on per size here but only 4 in the line form, so the
        // stamped form must be known to read these words back.
        std::memcpy(stamp + kStampResponse + kLevels * a, LevelsOf(tone, g, a),
                    kLevels * sizeof(int32_t));
      }
    }
  }
}

}  // namespace dotgen
