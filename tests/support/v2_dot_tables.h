// Stored dot tables in the forms Engine V2 reads: version 3 (one set of triples for
// every ink), version 4 with its per-size marks, and the sectioned version 5.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "support/dot_table_builder.h"

namespace dotgen::testing {

// Stored value of dot size s at entry i.
using DotValueFn = std::function<uint32_t(int s, int i)>;

// Ink codes of the eight- and ten-channel layouts.
inline const std::vector<uint8_t> kLayout8Inks = {1, 2, 3, 0, 4, 5, 7, 11};
// The first eight codes are those of kLayout8Inks in the same order; 14 and 15 are added behind
// them.
inline const std::vector<uint8_t> kLayout10Inks = {1, 2, 3, 0, 4, 5, 7, 11, 14, 15};

// The fields are written as they stand, without a check against each other, so a test can change a
// single one and get a table that differs only there.
struct V3DotTable {
  uint16_t sizes = 3, perSize = 512, widthBits = 16, exponent = 4, form = 0;
  uint16_t sizeValues[3] = {40, 90, 155};
  // Entry 100 at size 2 holds 202, so neighbouring sizes and entries can be told apart. The
  // largest value, 511 * 2 + 2 = 1024, needs 16 bits; a table with widthBits 8 needs a function of
  // its own.
  DotValueFn value = [](int s, int i) { return static_cast<uint32_t>(i * 2 + s); };

  TableBytes Build() const {
    TableBytes t;
    Magic(&t, 3);
    t.U16(dot_layout::kSizeCount, sizes);
    t.U16(dot_layout::kPerSize, perSize);
    t.U16(dot_layout::kWidthBits, widthBits);
    t.U16(dot_layout::kScaleExponent, exponent);
    t.U16(dot_layout::kScaleForm, form);
    // Bytes per value: 1 for 8 bits, 2 for 16. Other widths do not fit the two writers used below.
    const size_t width = widthBits / 8;
    for (int i = 0; i < perSize; ++i)
      for (int s = 0; s < sizes; ++s) {
        // The sizes of one entry stand side by side. With 3 sizes of 16 bits, entry 10 at size 2
        // lies (10 * 3 + 2) * 2 = 64 bytes behind kPlainValues.
        const size_t at = dot_layout::kPlainValues + (static_cast<size_t>(i) * sizes + s) * width;
        width == 1 ? t.U8(at, value(s, i)) : t.U16(at, value(s, i));
      }
    // Three size values after 512 entries of `sizes` values (of widthBits bits), whatever
    // perSize says.
    const size_t scalesAt =
        dot_layout::kPlainValues + size_t{512} * sizes * widthBits / 8 + dot_layout::kSizeValueGap;
    // With the defaults the entries take 512 * 3 * 2 = 3072 bytes. Three size values are written
    // even when `sizes` is smaller.
    for (int s = 0; s < 3; ++s) t.U16(scalesAt + 2 * s, sizeValues[s]);
    t.U32(dot_layout::kLength, t.size());
    return t;
  }
};

// One ink and its own block. sizeCount only fills the count field: the block holds three sizes of
// values, marks and size values whatever it says.
struct V4DotInk {
  uint8_t code;
  uint8_t marks[3] = {1, 1, 1};
  uint32_t sizeCount = 3;
  uint16_t sizeValues[3] = {400, 900, 1550};
};

struct V4DotTable {
  uint16_t perSize = 512, widthBits = 16, exponent = 4, form = 0;
  std::vector<V4DotInk> inks;
  DotValueFn value = [](int s, int i) { return static_cast<uint32_t>(i * 2 + s); };

  static V4DotTable ForInks(const std::vector<uint8_t>& codes) {
    V4DotTable t;
    for (uint8_t c : codes) t.inks.push_back(V4DotInk{c});
    return t;
  }

  // Writes one entry per ink, then one block per ink in the same order; each entry holds the
  // offset of its block. Inks never share a block, so the block count and the entry count are
  // equal.
  TableBytes Build() const {
    TableBytes t;
    Magic(&t, 4);
    t.U16(dot_layout::kPerSize, perSize);
    t.U16(dot_layout::kWidthBits, widthBits);
    t.U16(dot_layout::kScaleExponent, exponent);
    t.U16(dot_layout::kScaleForm, form);
    t.U16(dot_layout::kBlockCount, inks.size());
    t.U16(dot_layout::kEntryCount, inks.size());
    const size_t width = widthBits / 8;
    auto entryAt = [](size_t k) { return dot_layout::kEntries + dot_layout::kEntryBytes * k; };
    // The first block starts right behind the last entry; from here on `at` is the start of the
    // current block.
    size_t at = entryAt(inks.size());
    for (size_t k = 0; k < inks.size(); ++k) {
      const V4DotInk& ink = inks[k];
      t.U8(entryAt(k), ink.code);
      t.U32(entryAt(k) + dot_layout::kEntryBlock, static_cast<uint32_t>(at));
      t.U32(at + dot_layout::kBlockSizeCount, ink.sizeCount);
      for (int s = 0; s < 3; ++s) {
        t.U8(at + dot_layout::kBlockMarks + s, ink.marks[s]);
        t.U16(at + dot_layout::kBlockSizeValues + dot_layout::kBlockSizeValueBytes * s,
              ink.sizeValues[s]);
      }
      for (int s = 0; s < 3; ++s)
        for (int i = 0; i < perSize; ++i) {
          // Unlike version 3, all entries of one size stand together. With 512 entries of 16 bits,
          // size 1 at entry 10 lies (512 + 10) * 2 = 1044 bytes behind kBlockValues.
          const size_t p =
              at + dot_layout::kBlockValues + (static_cast<size_t>(s) * perSize + i) * width;
          width == 1 ? t.U8(p, value(s, i)) : t.U16(p, value(s, i));
        }
      // Must advance by exactly what the loop above filled, 3 * 512 * 2 = 3072 bytes of values
      // with the defaults, because the next entry takes `at` as its block offset.
      at += dot_layout::kBlockValues + 3 * perSize * width;
      t.Resize(at);
    }
    t.U32(dot_layout::kLength, t.size());
    return t;
  }
};

// Version 5: one value format, one parameter record, a dot block per ink and, for an
// ink with a curve, a curve record and its curve format.
struct V5DotInk {
  uint8_t code;
  int q = 3;
  DotValueFn value = [](int s, int i) { return static_cast<uint32_t>(i * 4 + s); };
  bool hasCurve = false;
  uint8_t shift = 0;
  std::vector<uint16_t> curve;  // 256 values when hasCurve
};

struct V5DotTable {
  uint8_t edgeMode = 0;
  uint16_t full = 4080;
  uint8_t largest = 3;
  // At most 6, the length of the arrays in Build, and enough to keep the sections for inks,
  // formats, parameters and blocks, which are filled in any case. Below 6 no curve data is
  // written.
  int sectionCount = 6;
  std::vector<uint16_t> sizeValues = {400, 900, 1550};
  std::vector<V5DotInk> inks;

  static V5DotTable ForInks(const std::vector<uint8_t>& codes, int q) {
    V5DotTable t;
    for (uint8_t c : codes) {
      V5DotInk ink;
      ink.code = c;
      ink.q = q;
      t.inks.push_back(ink);
    }
    return t;
  }

  // Works in two steps. The element counts fix where each section lies, so all section heads come
  // first; then the records are appended behind the sections, and each one's offset is put into
  // its element.
  TableBytes Build() const {
    using namespace dot_layout;
    const size_t n = inks.size();
    size_t curves = 0;
    for (const V5DotInk& ink : inks) curves += ink.hasCurve ? 1 : 0;
    const size_t counts[6] = {n, 1, 1, n, curves, curves};
    const size_t sizes[6] = {kInkElementBytes,    kOffsetElementBytes, kOffsetElementBytes,
                             kOffsetElementBytes, kOffsetElementBytes, kOffsetElementBytes};
    constexpr size_t kDir = 32;  // the directory right after the head
    size_t at = kDir + 1;
    size_t first[6];
    for (int s = 0; s < sectionCount; ++s) {
      // Each section is a head followed by its elements, and the next section starts where these
      // end.
      first[s] = at + kSectionHead;
      at = first[s] + counts[s] * sizes[s];
    }
    TableBytes t;
    Magic(&t, 5);
    t.U32(kDirectory, kDir);
    t.U16(kLevelMark, kLevels5);
    t.U8(kEdgeMode, edgeMode);
    t.U8(kDir, static_cast<uint32_t>(sectionCount));
    // A section head is three single bytes: number, element count and element size. A table can
    // therefore hold no more than 255 inks.
    for (int s = 0; s < sectionCount; ++s) {
      const size_t head = first[s] - kSectionHead;
      t.U8(head, static_cast<uint32_t>(s));
      t.U8(head + 1, static_cast<uint32_t>(counts[s]));
      t.U8(head + 2, static_cast<uint32_t>(sizes[s]));
    }
    // Stores the offset of a record in element k of section s. An ink element begins with the ink
    // code, so its offset sits kInkElementEntry further in.
    auto element = [&](int s, size_t k, size_t record) {
      t.U32(first[s] + k * sizes[s] + (s == kSectionInks ? kInkElementEntry : 0),
            static_cast<uint32_t>(record));
    };
    // Value format 0 and parameter record 0.
    element(kSectionFormats, 0, at);
    t.U8(at + kFormatMark, kFormatMarkValue);
    t.U16(at + kFormatFull, full);
    t.U8(at + kFormatLargest, largest);
    for (size_t i = 0; i < sizeValues.size(); ++i)
      t.U16(at + kFormatSizes + kFormatSizeBytes * i, sizeValues[i]);
    at += kFormatSizes + kFormatSizeBytes * sizeValues.size();
    element(kSectionParameters, 0, at);
    t.U8(at + kParameterMark, kParameterMarkValue);
    at += kParameterBytes;
    // Counts only the inks that have a curve, while k counts all of them: if inks 0 and 2 have
    // curves, these are curves 0 and 1.
    size_t curve = 0;
    for (size_t k = 0; k < n; ++k) {
      const V5DotInk& ink = inks[k];
      t.U8(first[kSectionInks] + k * sizes[kSectionInks], ink.code);
      element(kSectionInks, k, at);
      t.U8(at + kEntryRecordBlock, static_cast<uint32_t>(k));
      t.U8(at + kEntryRecordCurve, ink.hasCurve ? static_cast<uint32_t>(curve) : kNoCurve);
      at += kEntryRecordBytes;
      element(kSectionBlocks, k, at);
      t.U8(at + kBlockRecordFormat, 0);
      t.U8(at + kBlockRecordDotCount, static_cast<uint32_t>(ink.q));
      t.U8(at + kBlockRecordParameter, 0);
      const size_t values = at + kBlockRecordValues;
      // Values go size by size, 16 bits each. The dot numbers 0 to q - 1 follow as single bytes,
      // which is the extra 1 per size in the step of `at` below.
      for (int s = 0; s < ink.q; ++s)
        for (int i = 0; i < kLevels5; ++i) t.U16(values + (s * kLevels5 + i) * 2, ink.value(s, i));
      for (int s = 0; s < ink.q; ++s)
        t.U8(values + ink.q * kLevels5 * 2 + s, static_cast<uint32_t>(s));
      at = values + ink.q * (kLevels5 * 2 + 1);
      if (ink.hasCurve && sectionCount == 6) {
        element(kSectionCurveFormats, curve, at);
        t.U8(at + kCurveFormatShift, ink.shift);
        t.U8(at + kCurveFormatFormat, 0);
        at += kCurveFormatBytes;
        element(kSectionCurves, curve, at);
        t.U8(at + kCurveRecordFormat, static_cast<uint32_t>(curve));
        t.U8(at + kCurveRecordBlock, static_cast<uint32_t>(k));
        // Reads kLevels5 entries from ink.curve, so a shorter vector would be read past its end.
        for (int i = 0; i < kLevels5; ++i) t.U16(at + kCurveRecordValues + 2 * i, ink.curve[i]);
        at += kCurveRecordValues + 2 * kLevels5;
        ++curve;
      }
    }
    // Brings the table to the computed end, so that the stored length also covers trailing record
    // bytes that were never written.
    t.Resize(at);
    t.U32(kLength, t.size());
    return t;
  }
};

}  // namespace dotgen::testing
