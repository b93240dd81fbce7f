// Test builders of the tone map (versions 1 and 2) and the ink response block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "store/module_layout.h"

namespace dotgen::testing {

using Bytes = std::vector<uint8_t>;

// Appends the low 16 bits of v, low byte first: 0x1234 gives 0x34, 0x12. Higher bits are dropped
// without notice, so a caller's count or offset must fit.
inline void Put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}
// Overwrites four bytes in place, low byte first. It never grows the vector, so b must already
// hold at + 4 bytes; the builders use it to fill in offsets once the position of a part is known.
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

  // Appends the parts one after the other and patches each part's offset into the head as soon as
  // the part's position is known. An empty name list is still written, as a single count byte 0.
  Bytes Build() const {
    using namespace tone_map;
    Bytes b(std::begin(kToneMapMagic), std::end(kToneMapMagic));
    // Zero-fills the rest of the head behind the magic, so that the offset fields exist for Set32
    // and the first list starts at kHeadBytes.
    b.resize(kHeadBytes, 0);
    b[kVersion] = static_cast<uint8_t>(kVersionLists);
    auto list = [&](const std::vector<Name>& names) {
      const uint32_t at = static_cast<uint32_t>(b.size());
      b.push_back(static_cast<uint8_t>(names.size()));
      for (const Name& n : names) {
        // The length byte counts the closing zero too: "size17" is stored as 7.
        b.push_back(static_cast<uint8_t>(n.text.size() + 1));
        PutName(&b, n.text);
        b.push_back(n.value);
      }
      return at;
    };
    // list() appends to b before Set32 runs, and Set32 gets the vector's address rather than an
    // element's, so a reallocation in between does no harm.
    Set32(&b, kMicroList, list(micro));
    Set32(&b, kInkSetList, list(inkSets));
    Set32(&b, kSelection, static_cast<uint32_t>(b.size()));
    b.push_back(static_cast<uint8_t>(selections.size()));
    const size_t records = b.size();
    // Reserves all records before any index part is appended, which keeps them in one run; record
    // r is then found by multiplication. The zero fill is also what gives an empty part its offset
    // 0.
    b.resize(records + kSelectionRecord * selections.size(), 0);
    for (size_t r = 0; r < selections.size(); ++r) {
      const Selection& s = selections[r];
      const size_t at = records + kSelectionRecord * r;
      b[at + kSelectionLayout] = s.layout;
      b[at + kSelectionBits] = s.bits;
      b[at + kSelectionMicro] = s.micro;
      b[at + kSelectionInkSet] = s.inkSet;
      if (!s.part.empty()) {
        Set32(&b, at + kSelectionIndexPart, static_cast<uint32_t>(b.size()));
        b.insert(b.end(), s.part.begin(), s.part.end());
      }
    }
    Set32(&b, kLength, static_cast<uint32_t>(b.size()));
    return b;
  }
};

// A version-1 tone map from (tag, data) records.
inline Bytes MapV1(const std::vector<std::pair<uint8_t, Bytes>>& records) {
  using namespace tone_map;
  Bytes b(std::begin(kToneMapMagic), std::end(kToneMapMagic));
  b.resize(kRecords, 0);
  b[kVersion] = static_cast<uint8_t>(kVersionRecords);
  b[kRecordCount] = static_cast<uint8_t>(records.size());
  b[kRecordCount + 1] = static_cast<uint8_t>(records.size() >> 8);
  for (const auto& [tag, data] : records) {
    // The stored length covers the record's head as well as its data.
    Put16(&b, static_cast<uint32_t>(data.size() + kRecordHead));
    b.push_back(tag);
    b.insert(b.end(), data.begin(), data.end());
  }
  Set32(&b, kLength, static_cast<uint32_t>(b.size()));
  return b;
}

// An ink response block: `codes` inks, `sizes` sizes, form 1 lines or form 0 tables.
// Form-0 tables hold level(a, i) for size a, level i (by default i / 2 + a).
inline Bytes Response(const std::vector<uint16_t>& codes, int32_t sizes, int32_t form,
                      const std::vector<uint16_t>& line = {128, 128, 255, 230},
                      const std::function<uint16_t(int32_t a, int32_t i)>& level = nullptr) {
  using namespace ink_response;
  Bytes b(std::begin(kInkResponseMagic), std::end(kInkResponseMagic));
  b.resize(kRecords, 0);
  auto put16At = [&b](size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  };
  put16At(kVersion, kCurrentVersion);
  put16At(kFirstLevel, kFirstLevelValue);
  put16At(kLastLevel, kLastLevelValue);
  put16At(kValueKind, kValueKindLevels);
  put16At(kWidthCode, kWidth16);
  b[kInkCount] = static_cast<uint8_t>(codes.size());
  b[kSizeCount] = static_cast<uint8_t>(sizes);
  b[kForm] = static_cast<uint8_t>(form);
  const size_t valueBytes = kValueBytes * (form == kFormLine ? kLinePoints : 256);
  // The values start behind all ink records, each a head and one offset per size.
  const size_t data = kRecords + codes.size() * (kInkRecordHead + kOffsetBytes * sizes);
  for (size_t g = 0; g < codes.size(); ++g) {
    Put16(&b, codes[g]);
    for (int32_t a = 0; a < sizes; ++a) {
      // Tables are numbered ink by ink: with 2 sizes, ink 1 at size 0 is table 2. The loops below
      // must write them in this order. Put16 keeps 16 bits, so the last table has to start below
      // 65536.
      Put16(&b, static_cast<uint32_t>(data + (g * sizes + a) * valueBytes));
    }
  }
  for (size_t g = 0; g < codes.size(); ++g) {
    for (int32_t a = 0; a < sizes; ++a) {
      if (form == kFormLine) {
        // Every ink and size gets the same line. It must hold kLinePoints values, because the
        // offsets above were computed from that count.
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
