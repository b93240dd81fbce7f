// Test builders of the tone map (versions 1 and 2) and the ink response block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dotgen::testing {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes* b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Set32(Bytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutName(Bytes* b, const std::string& name) {
  b->insert(b->end(), name.begin(), name.end());
  b->push_back(0);
}

// A version-2 tone map: name lists, selection records and their index parts.
struct MapV2 {
  struct Name {
    std::string text;
    uint8_t value;
  };
  struct Selection {
    uint8_t layout, bits, micro, inkSet;
    Bytes part;  // count byte, group-size byte, indices; empty gives offset 0
  };
  std::vector<Name> micro = {{"size17", 0}, {"size18", 1}};
  std::vector<Name> inkSets;
  std::vector<Selection> selections;

  Bytes Build() const {
    Bytes b = {'H', 'L', '<', 'c'};
    Put32(&b, 0);
    Put16(&b, 2);
    b.resize(32, 0);
    auto list = [&](const std::vector<Name>& names) {
      const uint32_t at = static_cast<uint32_t>(b.size());
      b.push_back(static_cast<uint8_t>(names.size()));
      for (const Name& n : names) {
        b.push_back(static_cast<uint8_t>(n.text.size() + 1));
        PutName(&b, n.text);
        b.push_back(n.value);
      }
      return at;
    };
    Set32(&b, 16, list(micro));
    Set32(&b, 20, list(inkSets));
    Set32(&b, 24, static_cast<uint32_t>(b.size()));
    b.push_back(static_cast<uint8_t>(selections.size()));
    const size_t records = b.size();
    b.resize(records + 8 * selections.size(), 0);
    for (size_t r = 0; r < selections.size(); ++r) {
      const Selection& s = selections[r];
      uint8_t* rec = &b[records + 8 * r];
      rec[0] = s.layout;
      rec[1] = s.bits;
      rec[2] = s.micro;
      rec[3] = s.inkSet;
      if (!s.part.empty()) {
        Set32(&b, records + 8 * r + 4, static_cast<uint32_t>(b.size()));
        b.insert(b.end(), s.part.begin(), s.part.end());
      }
    }
    Set32(&b, 4, static_cast<uint32_t>(b.size()));
    return b;
  }
};

// A version-1 tone map from (tag, data) records.
inline Bytes MapV1(const std::vector<std::pair<uint8_t, Bytes>>& records) {
  Bytes b = {'H', 'L', '<', 'c'};
  Put32(&b, 0);
  Put16(&b, 1);
  Put16(&b, static_cast<uint32_t>(records.size()));
  for (const auto& [tag, data] : records) {
    Put16(&b, static_cast<uint32_t>(data.size() + 3));
    b.push_back(tag);
    b.insert(b.end(), data.begin(), data.end());
  }
  Set32(&b, 4, static_cast<uint32_t>(b.size()));
  return b;
}

// An ink response block: `codes` inks, `sizes` sizes, form 1 lines or form 0 tables.
// Form-0 tables hold level(a, i) for size a, level i (by default i / 2 + a).
inline Bytes Response(const std::vector<uint16_t>& codes, int32_t sizes, int32_t form,
                      const std::vector<uint16_t>& line = {128, 128, 255, 230},
                      const std::function<uint16_t(int32_t a, int32_t i)>& level = nullptr) {
  Bytes b = {0xA9, 0x81, 0x55, 0x27, 0x40, 0xAA, 0x35, 0x4A};
  for (uint32_t v : {1u, 0u, 255u, 1u, 2u}) Put16(&b, v);
  b.push_back(static_cast<uint8_t>(codes.size()));
  b.push_back(static_cast<uint8_t>(sizes));
  b.push_back(static_cast<uint8_t>(form));
  b.resize(32, 0);
  const size_t valueBytes = form == 1 ? 8 : 512;
  const size_t data = 32 + codes.size() * (2 + 2 * sizes);
  for (size_t g = 0; g < codes.size(); ++g) {
    Put16(&b, codes[g]);
    for (int32_t a = 0; a < sizes; ++a) {
      Put16(&b, static_cast<uint32_t>(data + (g * sizes + a) * valueBytes));
    }
  }
  for (size_t g = 0; g < codes.size(); ++g) {
    for (int32_t a = 0; a < sizes; ++a) {
      if (form == 1) {
        for (uint16_t v : line) Put16(&b, v);
      } else {
        for (int32_t i = 0; i < 256; ++i)
          Put16(&b, level ? level(a, i) : static_cast<uint32_t>(i / 2 + a));
      }
    }
  }
  return b;
}

}  // namespace dotgen::testing
