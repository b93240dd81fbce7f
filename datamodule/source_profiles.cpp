// ICC source profiles: a 128-byte header, the tag table and the tags, every number
// big-endian and every tag on a 4-byte boundary.
#include "source_profiles.h"

#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "colour_tables.h"
#include "require.h"

namespace dotgen::datamodule {
namespace {

constexpr size_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;

// Big-endian counterpart of ByteWriter for the profile bytes.
class BigEndianWriter {
 public:
  void U8(uint32_t v) { bytes_.push_back(static_cast<uint8_t>(v)); }
  void U16(uint32_t v) {
    U8(v >> 8);
    U8(v);
  }
  void U32(uint32_t v) {
    U16(v >> 16);
    U16(v & 0xFFFF);
  }
  void Text(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  void Align4() {
    while (bytes_.size() % 4 != 0) U8(0);
  }
  void PutU32(size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) bytes_.at(at + i) = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  size_t size() const { return bytes_.size(); }
  Bytes Take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
};

using Tag = std::pair<std::string_view, Bytes>;

// An input-device profile of RGB data, intent 0, with the given connection space.
Bytes Profile(std::string_view connectionSpace, const std::vector<Tag>& tags) {
  BigEndianWriter w;
  w.U32(0);           // size, set below
  w.U32(0);           // preferred colour module: none
  w.U32(0x02100000);  // version 2.1
  w.Text("scnr");
  w.Text("RGB ");
  w.Text(connectionSpace);
  for (int i = 0; i < 3; ++i) w.U32(0);  // date
  w.Text("acsp");
  while (w.size() < 64) w.U8(0);
  w.U32(0);       // rendering intent: perceptual
  w.U32(0xF6D6);  // D50 illuminant
  w.U32(0x10000);
  w.U32(0xD32D);
  while (w.size() < kHeaderBytes) w.U8(0);
  w.U32(static_cast<uint32_t>(tags.size()));
  const size_t table = w.size();
  for (size_t i = 0; i < tags.size() * kTagEntryBytes; ++i) w.U8(0);
  for (size_t i = 0; i < tags.size(); ++i) {
    w.Align4();
    const size_t entry = table + kTagEntryBytes * i;
    const std::string_view signature = tags[i].first;
    Require(signature.size() == 4, "a tag signature has four characters");
    const uint32_t sig = static_cast<uint32_t>(static_cast<uint8_t>(signature[0])) << 24 |
                         static_cast<uint32_t>(static_cast<uint8_t>(signature[1])) << 16 |
                         static_cast<uint32_t>(static_cast<uint8_t>(signature[2])) << 8 |
                         static_cast<uint8_t>(signature[3]);
    w.PutU32(entry, sig);
    w.PutU32(entry + 4, static_cast<uint32_t>(w.size()));
    w.PutU32(entry + 8, static_cast<uint32_t>(tags[i].second.size()));
    for (uint8_t b : tags[i].second) w.U8(b);
  }
  w.Align4();
  w.PutU32(0, static_cast<uint32_t>(w.size()));
  return w.Take();
}

Bytes GrdiTag() {
  BigEndianWriter w;
  w.Text("grdi");
  w.U32(0);
  w.U16(0);    // form 0
  w.U16(255);  // positions on the scale 0..255
  w.U16(kClutGrid);
  for (uint8_t p : kClutPositions) w.U16(p);
  w.Align4();
  return w.Take();
}

Bytes IptgTag(uint32_t a, uint32_t b, uint32_t keep) {
  BigEndianWriter w;
  w.Text("iptg");
  w.U32(0);
  w.U16(a);
  w.U16(b);
  w.U16(keep);
  w.U16(0);
  return w.Take();
}

// A lut16 tag: identity matrix, two-entry identity curves, the colour table.
Bytes LiftTable() {
  constexpr int32_t g = kRgbProfileGrid;
  BigEndianWriter w;
  w.Text("mft2");
  w.U32(0);
  w.U8(3);
  w.U8(3);
  w.U8(g);
  w.U8(0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) w.U32(r == c ? 0x10000 : 0);
  }
  w.U16(2);  // input curve entries
  w.U16(2);  // output curve entries
  for (int c = 0; c < 3; ++c) {
    w.U16(0);
    w.U16(65535);
  }
  uint32_t lifted[g];
  for (int32_t i = 0; i < g; ++i) {
    const double x = static_cast<double>(i) / (g - 1);
    lifted[i] = static_cast<uint32_t>(std::lround(65535.0 * std::pow(x, kRgbProfilePower)));
  }
  Require(lifted[0] == 0 && lifted[g - 1] == 65535, "the lift keeps black and white");
  for (int32_t i0 = 0; i0 < g; ++i0) {
    for (int32_t i1 = 0; i1 < g; ++i1) {
      for (int32_t i2 = 0; i2 < g; ++i2) {
        w.U16(lifted[i0]);
        w.U16(lifted[i1]);
        w.U16(lifted[i2]);
      }
    }
  }
  for (int c = 0; c < 3; ++c) {
    w.U16(0);
    w.U16(65535);
  }
  return w.Take();
}

}  // namespace

Bytes GridProfile() { return Profile("RGB ", {{"grdi", GrdiTag()}, {"iptg", IptgTag(0, 0, 1)}}); }

Bytes RgbProfile() { return Profile("RGB ", {{"A2B0", LiftTable()}}); }

}  // namespace dotgen::datamodule
