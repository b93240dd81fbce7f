// Ink response blocks (form 1, two-point lines) and the tone map of the data module.
//
// A host measures each ink's drop sizes and reports one tone byte per ink and dot
// size, 128 meaning nominal. The tone map says which tone bytes belong to which
// ink and dot size of a layout; the ink response turns their average t into a
// weight: a line through (128, 128), so that nominal drops leave every curve and
// dot table unchanged, rising to 128 + 127 * slope at t = 255. The slope follows
// the medium (how far a drop spreads) and the dot size (a small drop's volume
// varies most).
#include "ink_response.h"

#include <cmath>
#include <span>
#include <vector>

#include "require.h"
#include "store/module_layout.h"

namespace dotgen::datamodule {
namespace {

constexpr double kSizeSlope[3] = {1.00, 0.90, 0.80};  // small, medium, large
constexpr int32_t kNominalTone = 128;

// Layouts with an index part and their inks in order (the built-in ink lists).
struct ToneLayout {
  uint8_t layout;
  uint8_t count;
  uint8_t codes[10];
};
constexpr ToneLayout kToneLayouts[] = {
    {15, 8, {0, 1, 2, 3, 4, 5, 14, 15}},
    {20, 9, {0, 1, 2, 3, 4, 5, 14, 15, 16}},
    {21, 9, {128, 129, 130, 131, 132, 133, 142, 143, 144}},
    {22, 5, {128, 132, 133, 131, 144}},
};
// The extended module's layouts, after the others.
constexpr ToneLayout kExtendedToneLayouts[] = {
    {9, 8, {0, 1, 2, 3, 4, 5, 7, 11}},
    {16, 10, {0, 1, 2, 3, 4, 5, 7, 11, 14, 15}},
};

// The block of a mode over a list of inks, padded to `total` bytes (0: no padding).
Bytes ResponseBlock(const PrintMode& mode, std::span<const uint8_t> inks, uint32_t total) {
  using namespace ink_response;
  const Media& media = Medias()[static_cast<size_t>(mode.media)];
  const int32_t sizes = mode.outBit == 2 ? 3 : 1;
  const uint32_t count = static_cast<uint32_t>(inks.size());
  ByteWriter w;
  w.Raw(kInkResponseMagic, sizeof kInkResponseMagic);
  w.PadTo(kRecords);
  w.PutU16(kVersion, kCurrentVersion);
  w.PutU16(kFirstLevel, kFirstLevelValue);
  w.PutU16(kLastLevel, kLastLevelValue);
  w.PutU16(kValueKind, kValueKindLevels);
  w.PutU16(kWidthCode, kWidth16);
  w.bytes()[kInkCount] = static_cast<uint8_t>(count);
  w.bytes()[kSizeCount] = static_cast<uint8_t>(sizes);
  w.bytes()[kForm] = kFormLine;
  const uint32_t recordBytes =
      static_cast<uint32_t>(kInkRecordHead + kOffsetBytes * static_cast<uint32_t>(sizes));
  const uint32_t lineBytes = static_cast<uint32_t>(kLinePoints * kValueBytes);
  const uint32_t lines = static_cast<uint32_t>(kRecords) + count * recordBytes;
  for (uint32_t i = 0; i < count; ++i) {
    w.U16(inks[i]);
    for (int32_t a = 0; a < sizes; ++a) {
      w.U16(lines + (i * static_cast<uint32_t>(sizes) + static_cast<uint32_t>(a)) * lineBytes);
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    for (int32_t a = 0; a < sizes; ++a) {
      // One-bit modes fire the large drop only.
      const double slope = media.responseSlope * kSizeSlope[sizes == 3 ? a : 2];
      w.U16(kNominalTone);
      w.U16(kNominalTone);
      w.U16(255);
      w.U16(static_cast<uint32_t>(kNominalTone + std::lround(127 * slope)));
    }
  }
  // The documented block size leaves room after the lines; it stays zero.
  if (total != 0) w.PadTo(total);
  return w.Take();
}

}  // namespace

int32_t TonePosition(int32_t inkCode) {
  // Chart order: cyan, magenta, yellow, light cyan, light magenta, ink 6, black,
  // grey, light grey, ink 16, then inks 7 and 11.
  switch (inkCode & 0x7F) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 2;
    case 4:
      return 3;
    case 5:
      return 4;
    case 6:
      return 5;
    case 0:
      return 6;
    case 14:
      return 7;
    case 15:
      return 8;
    case 16:
      return 9;
    case 7:
      return 10;  // the extended module's greys
    case 11:
      return 11;
    default:
      DesignFailure("an ink without a tone position");
  }
}

Bytes InkResponse(const PrintMode& mode) {
  return ResponseBlock(mode, kResponseInks,
                       mode.outBit == 2 ? kInkResponseBytes3 : kInkResponseBytes1);
}

Bytes ExtendedInkResponse(const PrintMode& mode) {
  return ResponseBlock(mode, kExtendedResponseInks, 0);
}

Bytes ToneMap(bool extendedLayouts) {
  using namespace tone_map;
  constexpr const char* kMicroNames[] = {"size17", "size18", "size07"};
  ByteWriter w;
  w.Raw(kToneMapMagic, sizeof kToneMapMagic);
  w.PadTo(kHeadBytes);
  w.PutU32(kLength, kToneMapBytes);
  w.PutU16(kVersion, kVersionLists);
  // Micro names: the drop sets of the ID table's Micro column, values 0, 1, 2.
  const uint32_t microList = static_cast<uint32_t>(w.size());
  w.U8(3);
  for (uint32_t i = 0; i < 3; ++i) {
    const std::string_view name = kMicroNames[i];
    w.U8(static_cast<uint32_t>(name.size() + 1));
    w.Text(name);
    w.U8(0);
    w.U8(i);
  }
  // No ink-set names: the ID table has no ink_set column.
  const uint32_t inkSetList = static_cast<uint32_t>(w.size());
  w.U8(0);
  // Selection: one record per layout and bits per dot, for every micro and ink set.
  const uint32_t selection = static_cast<uint32_t>(w.size());
  std::vector<ToneLayout> layouts(std::begin(kToneLayouts), std::end(kToneLayouts));
  if (extendedLayouts) {
    layouts.insert(layouts.end(), std::begin(kExtendedToneLayouts), std::end(kExtendedToneLayouts));
  }
  const uint32_t records = 2 * static_cast<uint32_t>(layouts.size());
  w.U8(records);
  const size_t recordsAt = w.size();
  w.Zeros(kSelectionRecord * records);
  size_t record = 0;
  for (const ToneLayout& layout : layouts) {
    for (int32_t bits : {2, 1}) {
      const size_t at = recordsAt + kSelectionRecord * record++;
      w.bytes()[at + kSelectionLayout] = layout.layout;
      w.bytes()[at + kSelectionBits] = static_cast<uint8_t>(bits);
      w.bytes()[at + kSelectionMicro] = kAnyValue;  // any micro
      w.bytes()[at + kSelectionInkSet] = kAnyValue;  // any ink set
      w.PutU32(at + kSelectionIndexPart, static_cast<uint32_t>(w.size()));
      // Index part: one tone byte per ink and dot size (the large dot's alone for
      // one bit), inks in layout order, sizes small to large.
      const int32_t sizes = bits == 2 ? 3 : 1;
      w.U8(static_cast<uint32_t>(layout.count * sizes));
      w.U8(1);  // one index per group
      for (uint32_t i = 0; i < layout.count; ++i) {
        for (int32_t a = 0; a < sizes; ++a) {
          const int32_t group = bits == 2 ? a : 2;
          w.U8(static_cast<uint32_t>(group * kToneGroup + TonePosition(layout.codes[i])));
        }
      }
    }
  }
  w.PutU32(kMicroList, microList);
  w.PutU32(kInkSetList, inkSetList);
  w.PutU32(kSelection, selection);
  // The documented block size leaves room after the index parts; it stays zero.
  // The extended layouts fit in it too.
  w.PadTo(kToneMapBytes);
  return w.Take();
}

}  // namespace dotgen::datamodule
