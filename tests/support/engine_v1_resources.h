// Test helper: Engine V1's stored resources (screen and matrix offsets) built from parts.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace dotgen::testing {

inline void PutLe(std::vector<uint8_t>* b, size_t at, uint32_t v, int bytes) {
  if (b->size() < at + bytes) b->resize(at + bytes, 0);
  for (int i = 0; i < bytes; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A screen resource. Plain storage holds mw x mh values row by row; storage 1 holds
// them already in row-pair order plus two extra values.
struct ScreenSpec {
  int form = 2;
  int storage = 0;
  int version = 3;
  int layout = 2;
  int byte23 = 0;
  int byte24 = 9;
  int byte26 = 5;
  int16_t mw = 16, mh = 16;
  int valuesAt = 128;
  std::vector<std::pair<int16_t, int16_t>> pairs;  // written at the form's table offset
  int tableAt = 100;
  std::vector<int16_t> values;  // empty: value at (r, c) = r * mw + c

  std::vector<uint8_t> Build() const {
    std::vector<uint8_t> b(valuesAt, 0);
    const uint8_t magic[4] = {0xCF, 0xF9, 0x2E, 0x47};
    for (int i = 0; i < 4; ++i) b[4 + i] = magic[i];
    b[8] = static_cast<uint8_t>(version);
    b[9] = static_cast<uint8_t>(form);
    PutLe(&b, 10, static_cast<uint16_t>(valuesAt), 2);
    PutLe(&b, 12, static_cast<uint16_t>(mw), 2);
    PutLe(&b, 14, static_cast<uint16_t>(mh), 2);
    b[22] = static_cast<uint8_t>(layout);
    b[23] = static_cast<uint8_t>(byte23);
    b[24] = static_cast<uint8_t>(byte24);
    b[25] = static_cast<uint8_t>(storage);
    b[26] = static_cast<uint8_t>(byte26);
    for (size_t k = 0; k < pairs.size(); ++k) {
      PutLe(&b, tableAt + 4 * k, static_cast<uint16_t>(pairs[k].first), 2);
      PutLe(&b, tableAt + 4 * k + 2, static_cast<uint16_t>(pairs[k].second), 2);
    }
    std::vector<int16_t> v = values;
    if (v.empty())
      for (int i = 0; i < mw * mh; ++i) v.push_back(static_cast<int16_t>(i & 0x7FFF));
    for (size_t i = 0; i < v.size(); ++i)
      PutLe(&b, valuesAt + 2 * i, static_cast<uint16_t>(v[i]), 2);
    PutLe(&b, 0, static_cast<uint32_t>(b.size()), 4);
    return b;
  }
};

struct OffsetRecord {
  uint8_t xNum, xDen, xAdd, yNum, yDen, yAdd;
};

inline std::vector<uint8_t> OffsetsResource(const std::vector<OffsetRecord>& records,
                                            uint32_t version = 1, int32_t count = -1,
                                            uint32_t first = 20) {
  std::vector<uint8_t> b(first, 0);
  const uint8_t magic[4] = {0xE7, 0xCB, 0x0D, 0xFF};
  for (int i = 0; i < 4; ++i) b[4 + i] = magic[i];
  PutLe(&b, 8, version, 4);
  PutLe(&b, 12, first, 4);
  PutLe(&b, 16, count < 0 ? static_cast<uint32_t>(records.size()) : count, 4);
  for (const OffsetRecord& r : records)
    for (uint8_t v : {r.xNum, r.xDen, r.xAdd, r.yNum, r.yDen, r.yAdd}) b.push_back(v);
  PutLe(&b, 0, static_cast<uint32_t>(b.size()), 4);
  return b;
}

// The engine resources a fixture row may name: htId 200, the default screen of equal
// resolutions 701, screen 714 and matrix offsets 697.
inline std::vector<std::pair<int32_t, std::vector<uint8_t>>> EngineResources() {
  ScreenSpec screen;
  for (int k = 0; k < 8; ++k) screen.pairs.push_back({static_cast<int16_t>(k), 0});
  std::vector<OffsetRecord> records;
  for (int k = 0; k < 9; ++k) records.push_back({0, 0, static_cast<uint8_t>(k), 0, 0, 0});
  return {{200, {0, 0, 0, 0}},
          {701, screen.Build()},
          {714, screen.Build()},
          {697, OffsetsResource(records)}};
}

}  // namespace dotgen::testing
