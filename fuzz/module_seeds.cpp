// Fuzz seeds from a data module: each table in the input form of the targets that read
// it, so that the fuzzers start from the real resources' sizes and forms.
//
//   module_seeds IMAGE OUTROOT [MAXBYTES]
//
// Writes OUTROOT/<target>/<resource>: every packed resource for unpack_blob_fuzz, the
// ID table text for idtable_select_fuzz, the dot tables for dot_table_fuzz, the
// screens and matrix offsets for screen_read_fuzz, the CLUT blocks (plane-major, as
// the decoder leaves them) for clut_reorder_fuzz, and a small image made of the
// module's small resources for resource_image_fuzz. Files larger than
// MAXBYTES are left out (none by default). Exit 1 when the image cannot be read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/resource_image_writer.h"
#include "platform/resources.h"
#include "store/container_decoder.h"
#include "store/module_layout.h"

namespace {

using namespace dotgen;
using Bytes = std::vector<uint8_t>;

size_t gMaxBytes = SIZE_MAX;
int gWritten = 0;

void Write(const std::filesystem::path& root, const char* target, const std::string& name,
           const Bytes& bytes) {
  if (bytes.size() > gMaxBytes) return;
  std::filesystem::create_directories(root / target);
  std::ofstream out(root / target / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ++gWritten;
}

uint32_t U32(std::span<const uint8_t> b, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | b[at + k];
  return v;
}

bool Packed(std::span<const uint8_t> r) {
  return r.size() >= 16 && std::memcmp(r.data(), kPackedMagic, 7) == 0 &&
         (r[7] == kPackedMagic[7] || r[7] == kPackedClutMagicLast);
}

// The table as its stream decodes, before a CLUT block is reordered.
Bytes Decoded(ContainerDecoder* decoder, std::span<const uint8_t> r) {
  if (!Packed(r)) return Bytes(r.begin(), r.end());
  const uint32_t size = U32(r, 12);
  if (size > MaxUnpackedSize(U32(r, 8)) || U32(r, 8) > r.size() - kPackedStreamOffset) return {};
  Bytes out(size);
  const uint32_t n = DecodeStream(decoder, r.subspan(kPackedStreamOffset, U32(r, 8)), out.data(),
                                  size);
  out.resize(n);
  return out;
}

bool HasMagic(const Bytes& t, size_t at, const uint8_t (&magic)[4]) {
  return t.size() >= at + 4 && std::memcmp(t.data() + at, magic, 4) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s IMAGE OUTROOT [MAXBYTES]\n", argv[0]);
    return 2;
  }
  if (argc == 4) gMaxBytes = std::strtoull(argv[3], nullptr, 10);
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ResourceImageValid(image)) {
    std::fprintf(stderr, "%s: %s is not a data module image\n", argv[0], argv[1]);
    return 1;
  }
  const std::filesystem::path root = argv[2];
  ContainerDecoder* decoder = nullptr;
  if (DecoderCreate(&decoder) != 0) return 1;
  ResourceImageWriter small;
  const uint32_t count = U32(image, 8);
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
    const uint32_t type = U32(image, at), name = U32(image, at + 4);
    const std::span<const uint8_t> r(image.data() + U32(image, at + 8), U32(image, at + 12));
    const std::string id = std::to_string(type) + "-" + std::to_string(name);
    if (r.size() <= 1024) small.Add(type, name, r);
    if (type != kTableResourceType) continue;
    if (Packed(r)) {
      // The blob after its magic; the last byte says which magic (bit 0: CLUT block).
      Bytes seed(r.begin() + 8, r.end());
      seed.push_back(r[7] == kPackedClutMagicLast ? 1 : 0);
      Write(root, "unpack_blob_fuzz", id, seed);
    }
    Bytes table = Decoded(decoder, r);
    if (table.empty()) continue;
    const int32_t index = static_cast<int32_t>((name + 65536 - 100) % 65536);
    if (index == kIdTableIndex) {
      // The text, then the options of a 1440 x 720 two-bit screen job on media 100.
      const uint8_t options[12] = {3, 4, 100, 0, 0, 0xA0, 0x05, 0xD0, 0x02, 2, 1, 0};
      table.insert(table.end(), options, options + sizeof options);
      Write(root, "idtable_select_fuzz", id, table);
    } else if (HasMagic(table, kLengthWordMagicOffset, kDotTableMagic)) {
      table.insert(table.end(), {2, 15});  // two bits per dot, ink-set row 15
      Write(root, "dot_table_fuzz", id, table);
    } else if (HasMagic(table, kLengthWordMagicOffset, kScreenMagic) ||
               HasMagic(table, kLengthWordMagicOffset, kMatrixOffsetsMagic)) {
      table.push_back(8);  // eight channels
      Write(root, "screen_read_fuzz", id, table);
    } else if (table.size() >= 2 && table[0] == 'R' && table[1] == 'K' && Packed(r) &&
               r[7] == kPackedClutMagicLast) {
      table.push_back(0);  // the block as it is
      Write(root, "clut_reorder_fuzz", id, table);
    }
  }
  DecoderDestroy(decoder);
  // A small image of the module's small resources; the last two bytes name table 698
  // (resource 798).
  Bytes whole = small.Finish();
  if (ResourceImageCheck(whole, {}).fault != ImageFault::kNoChecksums) {
    std::fprintf(stderr, "%s: the small image is not well-formed\n", argv[0]);
    return 1;
  }
  whole.insert(whole.end(), {0x1E, 0x03});  // name 798
  Write(root, "resource_image_fuzz", "small-image", whole);
  std::printf("%d seeds written under %s\n", gWritten, argv[2]);
  return 0;
}
