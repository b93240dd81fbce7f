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
inline const std::vector<uint8_t> kLayout10Inks = {1, 2, 3, 0, 4, 5, 7, 11, 14, 15};

struct V3DotTable {
  uint16_t sizes = 3, perSize = 512, widthBits = 16, exponent = 4, form = 0;
  uint16_t sizeValues[3] = {40, 90, 155};
  DotValueFn value = [](int s, int i) { return static_cast<uint32_t>(i * 2 + s); };

  TableBytes Build() const {
    TableBytes t;
    Magic(&t, 3);
    t.U16(16, sizes);
    t.U16(18, perSize);
    t.U16(20, widthBits);
    t.U16(22, exponent);
    t.U16(24, form);
    const size_t width = widthBits / 8;
    for (int i = 0; i < perSize; ++i)
      for (int s = 0; s < sizes; ++s) {
        const size_t at = 32 + (static_cast<size_t>(i) * sizes + s) * width;
        width == 1 ? t.U8(at, value(s, i)) : t.U16(at, value(s, i));
      }
    const size_t scalesAt = 36 + size_t{64} * sizes * widthBits;
    for (int s = 0; s < 3; ++s) t.U16(scalesAt + 2 * s, sizeValues[s]);
    t.U32(0, t.size());
    return t;
  }
};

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

  TableBytes Build() const {
    TableBytes t;
    Magic(&t, 4);
    t.U16(18, perSize);
    t.U16(20, widthBits);
    t.U16(22, exponent);
    t.U16(24, form);
    t.U16(32, inks.size());
    t.U16(34, inks.size());
    const size_t width = widthBits / 8;
    size_t at = 48 + 8 * inks.size();
    for (size_t k = 0; k < inks.size(); ++k) {
      const V4DotInk& ink = inks[k];
      t.U8(48 + 8 * k, ink.code);
      t.U32(48 + 8 * k + 1, static_cast<uint32_t>(at));
      t.U32(at + 8, ink.sizeCount);
      for (int s = 0; s < 3; ++s) {
        t.U8(at + 16 + s, ink.marks[s]);
        t.U16(at + 32 + 4 * s, ink.sizeValues[s]);
      }
      for (int s = 0; s < 3; ++s)
        for (int i = 0; i < perSize; ++i) {
          const size_t p = at + 96 + (static_cast<size_t>(s) * perSize + i) * width;
          width == 1 ? t.U8(p, value(s, i)) : t.U16(p, value(s, i));
        }
      at += 96 + 3 * perSize * width;
      t.Resize(at);
    }
    t.U32(0, t.size());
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

  TableBytes Build() const {
    const size_t n = inks.size();
    size_t curves = 0;
    for (const V5DotInk& ink : inks) curves += ink.hasCurve ? 1 : 0;
    const size_t counts[6] = {n, 1, 1, n, curves, curves};
    const size_t sizes[6] = {5, 4, 4, 4, 4, 4};
    constexpr size_t kDir = 32;
    size_t at = kDir + 1;
    size_t first[6];
    for (int s = 0; s < sectionCount; ++s) {
      first[s] = at + 3;
      at = first[s] + counts[s] * sizes[s];
    }
    TableBytes t;
    Magic(&t, 5);
    t.U32(12, kDir);
    t.U16(16, 256);
    t.U8(18, edgeMode);
    t.U8(kDir, static_cast<uint32_t>(sectionCount));
    for (int s = 0; s < sectionCount; ++s) {
      t.U8(first[s] - 3, static_cast<uint32_t>(s));
      t.U8(first[s] - 2, static_cast<uint32_t>(counts[s]));
      t.U8(first[s] - 1, static_cast<uint32_t>(sizes[s]));
    }
    auto element = [&](int s, size_t k, size_t record) {
      t.U32(first[s] + k * sizes[s] + (s == 0 ? 1 : 0), static_cast<uint32_t>(record));
    };
    // Value format 0 and parameter record 0.
    element(1, 0, at);
    t.U8(at, 2);
    t.U16(at + 1, full);
    t.U8(at + 3, largest);
    for (size_t i = 0; i < sizeValues.size(); ++i) t.U16(at + 4 + 6 * i, sizeValues[i]);
    at += 4 + 6 * sizeValues.size();
    element(2, 0, at);
    t.U8(at, 1);
    at += 5;
    size_t curve = 0;
    for (size_t k = 0; k < n; ++k) {
      const V5DotInk& ink = inks[k];
      t.U8(first[0] + k * 5, ink.code);
      element(0, k, at);
      t.U8(at, static_cast<uint32_t>(k));
      t.U8(at + 1, ink.hasCurve ? static_cast<uint32_t>(curve) : 255u);
      at += 2;
      element(3, k, at);
      t.U8(at + 2, 0);
      t.U8(at + 3, static_cast<uint32_t>(ink.q));
      t.U8(at + 4, 0);
      for (int s = 0; s < ink.q; ++s)
        for (int i = 0; i < 256; ++i) t.U16(at + 6 + (s * 256 + i) * 2, ink.value(s, i));
      for (int s = 0; s < ink.q; ++s) t.U8(at + 6 + ink.q * 512 + s, static_cast<uint32_t>(s));
      at += 6 + ink.q * 513;
      if (ink.hasCurve && sectionCount == 6) {
        element(4, curve, at);
        t.U8(at + 3, ink.shift);
        t.U8(at + 4, 0);
        at += 5;
        element(5, curve, at);
        t.U8(at, static_cast<uint32_t>(curve));
        t.U8(at + 1, static_cast<uint32_t>(k));
        for (int i = 0; i < 256; ++i) t.U16(at + 2 + 2 * i, ink.curve[i]);
        at += 2 + 512;
        ++curve;
      }
    }
    t.Resize(at);
    t.U32(0, t.size());
    return t;
  }
};

}  // namespace dotgen::testing
