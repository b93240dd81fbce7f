// Test helper: small ICC source profiles (big-endian): header, tag table, colour
// tables as "mft2" or "mft1", and the private tags "iptg" and "grdi".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dotgen::testing {

using IccBytes = std::vector<uint8_t>;
using IccNode = std::function<std::array<uint16_t, 3>(int i0, int i1, int i2)>;

inline void PutBE16(IccBytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
inline void PutBE32(IccBytes* b, uint32_t v) {
  PutBE16(b, v >> 16);
  PutBE16(b, v & 0xFFFF);
}
inline void SetBE32(IccBytes* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutText(IccBytes* b, const std::string& s) { b->insert(b->end(), s.begin(), s.end()); }

// The type head and the identity matrix of a lut8 / lut16 tag.
inline void LutHead(IccBytes* b, const char* type, int g) {
  PutText(b, type);
  PutBE32(b, 0);
  b->push_back(3);
  b->push_back(3);
  b->push_back(static_cast<uint8_t>(g));
  b->push_back(0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) PutBE32(b, r == c ? 0x10000 : 0);
}

// A 16-bit colour table with g points per input and identity curves of two entries.
inline IccBytes Mft2(int g, const IccNode& node) {
  IccBytes b;
  LutHead(&b, "mft2", g);
  PutBE16(&b, 2);  // input entries
  PutBE16(&b, 2);  // output entries
  for (int c = 0; c < 3; ++c) {
    PutBE16(&b, 0);
    PutBE16(&b, 65535);
  }
  for (int i0 = 0; i0 < g; ++i0)
    for (int i1 = 0; i1 < g; ++i1)
      for (int i2 = 0; i2 < g; ++i2)
        for (uint16_t v : node(i0, i1, i2)) PutBE16(&b, v);
  for (int c = 0; c < 3; ++c) {
    PutBE16(&b, 0);
    PutBE16(&b, 65535);
  }
  return b;
}

// An 8-bit colour table; node values are taken >> 8.
inline IccBytes Mft1(int g, const IccNode& node) {
  IccBytes b;
  LutHead(&b, "mft1", g);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
  for (int i0 = 0; i0 < g; ++i0)
    for (int i1 = 0; i1 < g; ++i1)
      for (int i2 = 0; i2 < g; ++i2)
        for (uint16_t v : node(i0, i1, i2)) b.push_back(static_cast<uint8_t>(v >> 8));
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 256; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

inline IccBytes Iptg(uint16_t a, uint16_t b, uint16_t keep) {
  IccBytes t;
  PutText(&t, "iptg");
  PutBE32(&t, 0);
  PutBE16(&t, a);
  PutBE16(&t, b);
  PutBE16(&t, keep);
  PutBE16(&t, 0);
  return t;
}

inline IccBytes Grdi(uint16_t form, uint16_t scale, const std::vector<uint16_t>& values) {
  IccBytes t;
  PutText(&t, "grdi");
  PutBE32(&t, 0);
  PutBE16(&t, form);
  PutBE16(&t, scale);
  PutBE16(&t, static_cast<uint32_t>(values.size()));
  for (uint16_t v : values) PutBE16(&t, v);
  while (t.size() % 4 != 0) t.push_back(0);
  return t;
}

// A display-class RGB profile with the given connection space, intent and tags.
struct IccProfile {
  std::string pcs = "RGB ";
  uint32_t intent = 0;
  std::vector<std::pair<std::string, IccBytes>> tags;

  IccBytes Build() const {
    IccBytes b(128, 0);
    SetBE32(&b, 4, 0);
    SetBE32(&b, 8, 0x02100000);  // version 2.1
    for (int i = 0; i < 4; ++i) {
      b[12 + i] = static_cast<uint8_t>("mntr"[i]);
      b[16 + i] = static_cast<uint8_t>("RGB "[i]);
      b[20 + i] = static_cast<uint8_t>(pcs[i]);
      b[36 + i] = static_cast<uint8_t>("acsp"[i]);
    }
    SetBE32(&b, 64, intent);
    SetBE32(&b, 68, 0xF6D6);  // D50 illuminant
    SetBE32(&b, 72, 0x10000);
    SetBE32(&b, 76, 0xD32D);
    PutBE32(&b, static_cast<uint32_t>(tags.size()));
    const size_t table = b.size();
    b.resize(table + 12 * tags.size(), 0);
    for (size_t i = 0; i < tags.size(); ++i) {
      while (b.size() % 4 != 0) b.push_back(0);
      const size_t at = table + 12 * i;
      for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(tags[i].first[k]);
      SetBE32(&b, at + 4, static_cast<uint32_t>(b.size()));
      SetBE32(&b, at + 8, static_cast<uint32_t>(tags[i].second.size()));
      b.insert(b.end(), tags[i].second.begin(), tags[i].second.end());
    }
    while (b.size() % 4 != 0) b.push_back(0);
    SetBE32(&b, 0, static_cast<uint32_t>(b.size()));
    return b;
  }
};

}  // namespace dotgen::testing
