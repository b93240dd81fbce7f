// Source profile reader: ICC header and tag table (big-endian), the colour table of
// the rendering intent as "mft1" (8-bit) or "mft2" (16-bit), and the private tags
// "iptg" (three values, the third keeps or drops the grey block) and "grdi" (the grid
// positions of the table, or the grid alone).
#include <cstring>

#include "dotgen/dotgen.h"
#include "platform/byte_reader.h"
#include "tableset_classic/source_profile.h"

namespace dotgen {
namespace {

constexpr uint32_t kHeaderBytes = 128;
constexpr size_t kTagEntryBytes = 12;
constexpr size_t kMft2Table = 52;    // plus 6 n, n the input-table length at byte 48
constexpr size_t kMft1Table = 816;   // after three 256-byte input tables
constexpr int32_t kMinGrid = 2;

bool Sig(const ByteReaderBE& in, size_t at, const char (&text)[5]) {
  std::span<const uint8_t> b;
  return in.BytesAt(at, 4, &b) && std::memcmp(b.data(), text, 4) == 0;
}

// A tag's bytes: from its offset, limited by its declared size and by the profile.
bool TagReader(const ByteReaderBE& profile, uint32_t offset, uint32_t size, ByteReaderBE* out) {
  if (offset > profile.size()) return false;
  const size_t room = profile.size() - offset;
  return profile.Sub(offset, size < room ? size : room, out);
}

void EvenPositions(ProfileArea& area, int32_t g) {
  for (int32_t i = 0; i < g; ++i) {
    const int32_t p = i == g - 1 ? 65535 : i * 65536 / (g - 1);
    for (auto& list : area.profilePositions) list[i] = p;
  }
}

int32_t ReadColourTable(ProfileArea& area, const ByteReaderBE& tag) {
  const bool sixteen = Sig(tag, 0, "mft2");
  if (!sixteen && !Sig(tag, 0, "mft1")) return HT_ERR_MODE;
  uint8_t inputs = 0, outputs = 0, g = 0;
  if (!tag.U8At(8, &inputs) || !tag.U8At(9, &outputs) || !tag.U8At(10, &g)) return HT_ERR_MODE;
  if (inputs != 3 || outputs != 3 || g < kMinGrid || g > kProfileMaxGrid) return HT_ERR_MODE;
  size_t table = kMft1Table;
  if (sixteen) {
    uint16_t inputLength = 0;
    if (!tag.U16At(48, &inputLength)) return HT_ERR_MODE;
    table = kMft2Table + 6 * size_t{inputLength};
  }
  const size_t values = size_t{g} * g * g * 3;
  ByteReaderBE in;
  if (!tag.Sub(table, values * (sixteen ? 2 : 1), &in)) return HT_ERR_MODE;
  int32_t status = HT_OK;
  auto* clut = static_cast<uint16_t*>(
      HtAllocLocked(&area.profileClutHandle, &status, values * sizeof(uint16_t), true));
  if (clut == nullptr) return status;
  area.profileClut = clut;
  for (size_t i = 0; i < values; ++i) {
    uint16_t v16 = 0;
    uint8_t v8 = 0;
    if (sixteen ? !in.U16(&v16) : !in.U8(&v8)) return HT_ERR_MODE;
    clut[i] = sixteen ? v16 : static_cast<uint16_t>(v8 * 257);
  }
  area.profileOutputs = 3;
  for (int32_t& grid : area.profileGrid) grid = g;
  EvenPositions(area, g);
  return HT_OK;
}

// The grid is taken as stored. Its count is limited here only by the 64 entries of a
// position list; a grid of fewer than two points is refused by the step that applies
// the profile, and positions that leave a cell of zero width by the colour-table form
// that interpolates in those cells.
int32_t ReadGrid(ProfileArea& area, const ByteReaderBE& tag) {
  uint16_t form = 0, scale = 0, n = 0;
  if (!Sig(tag, 0, "grdi") || !tag.U16At(8, &form) || !tag.U16At(10, &scale) ||
      !tag.U16At(12, &n)) {
    return HT_ERR_MODE;
  }
  if (form > 1 || (scale != 255 && scale != 65535)) return HT_ERR_MODE;
  if (area.profileClut != nullptr && n != area.profileGrid[0]) return HT_ERR_MODE;
  if (n > kProfileMaxGrid) return HT_ERR_MODE;  // past the position lists
  area.grdiForm = form;
  area.grdiScale = scale;
  for (int32_t i = 0; i < n; ++i) {
    uint16_t v = 0;
    if (!tag.U16At(14 + 2 * static_cast<size_t>(i), &v)) return HT_ERR_MODE;
    const int32_t p = scale == 255 ? v * 257 : v;
    for (auto& list : area.profilePositions) list[i] = p;
  }
  for (int32_t& grid : area.profileGrid) grid = n;
  if (area.profileClut == nullptr) area.profileKind = kProfileGridOnly;
  return HT_OK;
}

}  // namespace

int32_t SourceProfileRead(ClassicTableSet& set, std::span<const uint8_t> bytes) {
  ProfileArea& area = set.profile;
  uint32_t declared = 0;
  const ByteReaderBE whole(bytes);
  if (!whole.U32At(0, &declared) || declared < kHeaderBytes + 4) return HT_ERR_MODE;
  // Every table is read within the smaller of the declared size and the resource.
  const ByteReaderBE profile(bytes.first(declared < bytes.size() ? declared : bytes.size()));
  if (!Sig(profile, 16, "RGB ") || !Sig(profile, 36, "acsp")) return HT_ERR_MODE;
  int32_t kind = kProfileNone;
  if (Sig(profile, 20, "RGB ")) kind = kProfileRgb;
  if (Sig(profile, 20, "Lab ")) kind = kProfileLab;
  if (kind == kProfileNone) return HT_ERR_MODE;
  area.profileKind = kind;

  uint32_t intent = 0, tags = 0;
  if (!profile.U32At(64, &intent) || !profile.U32At(kHeaderBytes, &tags) || tags < 1) {
    return HT_ERR_MODE;
  }
  bool haveTable = false, haveIptg = false, haveGrdi = false;
  ByteReaderBE table, iptg, grdi;
  for (uint32_t i = 0; i < tags; ++i) {
    const size_t at = kHeaderBytes + 4 + kTagEntryBytes * i;
    std::span<const uint8_t> sig;
    uint32_t offset = 0, size = 0;
    if (!profile.BytesAt(at, 4, &sig) || !profile.U32At(at + 4, &offset) ||
        !profile.U32At(at + 8, &size)) {
      return HT_ERR_MODE;
    }
    // Every tag lies inside the profile, whether this reader uses it or not.
    if (offset > declared) return HT_ERR_MODE;
    ByteReaderBE* target = nullptr;
    if (std::memcmp(sig.data(), "A2B", 3) == 0) {
      if (intent > 9) return HT_ERR_MODE;
      // Only the table of the profile's own intent counts.
      if (sig[3] == '0' + intent) {
        target = &table;
        haveTable = true;
      }
    } else if (std::memcmp(sig.data(), "iptg", 4) == 0) {
      target = &iptg;
      haveIptg = true;
    } else if (std::memcmp(sig.data(), "grdi", 4) == 0) {
      target = &grdi;
      haveGrdi = true;
    }
    if (target != nullptr && !TagReader(profile, offset, size, target)) return HT_ERR_MODE;
  }
  if (!haveTable && !haveGrdi) return HT_ERR_MODE;
  if (haveTable) {
    const int32_t status = ReadColourTable(area, table);
    if (status != HT_OK) return status;
  }
  if (haveIptg) {
    uint16_t v[3] = {};
    if (!Sig(iptg, 0, "iptg") || !iptg.U16At(8, &v[0]) || !iptg.U16At(10, &v[1]) ||
        !iptg.U16At(12, &v[2])) {
      return HT_ERR_MODE;
    }
    for (int32_t k = 0; k < 3; ++k) area.iptgValues[k] = v[k];
  }
  if (haveGrdi) return ReadGrid(area, grdi);
  return HT_OK;
}

}  // namespace dotgen
