// Integrity of the data modules: the checksums the generator writes beside them, the
// whole-image check a host runs before it hands a module over, and the bound on a
// packed table's declared size that keeps one flipped byte from asking for gigabytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "module_checksums.h"
#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "platform/memory.h"
#include "platform/resource_image_writer.h"
#include "platform/resources.h"
#include "store/container_decoder.h"
#include "support/delivered_module.h"
#include "support/host_params.h"

namespace dotgen {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t ZlibCrc(std::span<const uint8_t> bytes) {
  return static_cast<uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes.data(),
                                     static_cast<uInt>(bytes.size())));
}

// Directory entry i of an image: type, name, offset, size.
struct Entry {
  uint32_t type, name, offset, size;
};
Entry EntryAt(const Bytes& image, uint32_t i) {
  const size_t at = kImageHeaderBytes + size_t{i} * kImageEntryBytes;
  return {test::U32At(image, at), test::U32At(image, at + 4), test::U32At(image, at + 8),
          test::U32At(image, at + 12)};
}
Entry FindEntry(const Bytes& image, uint32_t type, uint32_t name) {
  for (uint32_t i = 0; i < test::U32At(image, 8); ++i) {
    const Entry e = EntryAt(image, i);
    if (e.type == type && e.name == name) return e;
  }
  ADD_FAILURE() << "no resource " << type << "/" << name;
  return {0, 0, 0, 0};
}

TEST(Crc32, EqualsZlibOnItsCheckValueAndOnRandomBytes) {
  const std::string check = "123456789";
  const std::span<const uint8_t> checkBytes(reinterpret_cast<const uint8_t*>(check.data()),
                                            check.size());
  EXPECT_EQ(Crc32(0, checkBytes), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, {}), 0u);
  Bytes random(5000);
  uint32_t state = 99;
  for (uint8_t& b : random) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(state >> 24);
  }
  for (size_t n : {size_t{1}, size_t{3}, size_t{255}, size_t{5000}}) {
    const std::span<const uint8_t> part(random.data(), n);
    EXPECT_EQ(Crc32(0, part), ZlibCrc(part)) << n;
  }
  // A run continues from the value of the bytes before it.
  EXPECT_EQ(Crc32(Crc32(0, std::span(random).first(1234)), std::span(random).subspan(1234)),
            ZlibCrc(random));
}

// A small image and its checksums: tables of several sizes (one empty, which needs no
// padding), a host resource.
struct Checked {
  Bytes image, sums;
};
Checked SmallImage() {
  ResourceImageWriter writer;
  writer.AddTable(0, Bytes{'I', 'D', '\r', '\n', 'x'});
  writer.AddTable(11, Bytes(37, 0xA5));
  writer.AddTable(200, Bytes{});
  writer.AddTable(698, Bytes(16, 7));
  writer.Add(1001, 1, Bytes{'0', '\t', 'K', '\n'});
  Checked c{writer.Finish(), {}};
  c.sums = datamodule::ImageChecksums(c.image);
  return c;
}

TEST(ImageCheck, AWrittenImageWithItsChecksumsPasses) {
  const Checked c = SmallImage();
  EXPECT_EQ(ResourceImageCheck(c.image, c.sums).fault, ImageFault::kNone);
  EXPECT_TRUE(ResourceImageValid(c.image));
  // The checksums live beside the image: the image holds its five resources only.
  EXPECT_EQ(test::U32At(c.image, 8), 5u);
  ASSERT_EQ(c.sums.size(), kChecksumHeadBytes + 5 * kChecksumRecordBytes);
  EXPECT_EQ(std::memcmp(c.sums.data(), kChecksumMagic, 8), 0);
  EXPECT_EQ(test::U32At(c.sums, 8), c.image.size());
  // Without checksums an image is still well-formed, but not checked whole.
  EXPECT_EQ(ResourceImageCheck(c.image, {}).fault, ImageFault::kNoChecksums);
  // The checksums of another image do not check this one.
  ResourceImageWriter other;
  other.AddTable(0, Bytes{1, 2, 3});
  const Bytes otherImage = other.Finish();
  EXPECT_EQ(ResourceImageCheck(otherImage, c.sums).fault, ImageFault::kChecksumList);
}

TEST(ImageCheck, EveryDamageIsFoundAndNamesItsResource) {
  const Checked good = SmallImage();
  const Entry table11 = FindEntry(good.image, 2000, 111);
  // Entries by type and name: 1001/1, 2000/100, 2000/111, 2000/300, 2000/798.
  const size_t entry11 = kImageHeaderBytes + 2 * kImageEntryBytes;
  ASSERT_EQ(EntryAt(good.image, 2).name, 111u);
  const size_t record11 = kChecksumHeadBytes + 2 * kChecksumRecordBytes;
  struct Case {
    const char* what;
    std::function<void(Checked*)> damage;
    ImageFault fault;
    uint32_t type, name;  // 0/0: no resource named
  };
  const std::vector<Case> cases = {
      {"a table byte", [&](Checked* c) { c->image[table11.offset + 5] ^= 1; },
       ImageFault::kChecksum, 2000, 111},
      {"the table's size in the directory", [&](Checked* c) { c->image[entry11 + 12] ^= 2; },
       ImageFault::kChecksumList, 2000, 111},
      {"the table's offset in the directory", [&](Checked* c) { c->image[entry11 + 8] ^= 1; },
       ImageFault::kLayout, 2000, 111},
      // Reported with the resource that follows the padding (table 200, empty).
      {"a padding byte after the table", [&](Checked* c) { c->image[table11.offset + 37] = 1; },
       ImageFault::kLayout, 2000, 300},
      {"the table's name, still in order", [&](Checked* c) { c->image[entry11 + 4] ^= 0x80; },
       ImageFault::kChecksumList, 2000, 111 ^ 0x80},
      {"the table's name, out of order", [&](Checked* c) { c->image[entry11 + 4] ^= 0x40; },
       ImageFault::kEntry, 2000, 111 ^ 0x40},
      {"a byte past the end", [](Checked* c) { c->image.push_back(0); },
       ImageFault::kChecksumList, 0, 0},
      {"a byte past the end, the length recorded so", [](Checked* c) {
         c->image.push_back(0);
         c->sums[8] += 1;
       },
       ImageFault::kLayout, 0, 0},
      {"the last table cut", [](Checked* c) { c->image.resize(c->image.size() - 16); },
       ImageFault::kEntry, 2000, 798},
      {"a recorded checksum", [&](Checked* c) { c->sums[record11 + 12] ^= 0x80; },
       ImageFault::kChecksum, 2000, 111},
      {"a recorded size", [&](Checked* c) { c->sums[record11 + 8] ^= 1; },
       ImageFault::kChecksumList, 2000, 111},
      {"the recorded entry count", [](Checked* c) { c->sums[12] ^= 1; },
       ImageFault::kChecksumList, 0, 0},
      {"the checksums' magic", [](Checked* c) { c->sums[0] ^= 1; }, ImageFault::kChecksumList,
       0, 0},
      {"a record missing", [](Checked* c) { c->sums.resize(c->sums.size() - 16); },
       ImageFault::kChecksumList, 0, 0},
      // Six entries: the sixth is read from the first resource's bytes and sorts last,
      // so the image has more entries than the checksums record.
      {"the entry count", [](Checked* c) { c->image[8] ^= 3; }, ImageFault::kChecksumList, 0, 0},
      {"the magic", [](Checked* c) { c->image[3] ^= 1; }, ImageFault::kHeader, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Checked damaged = good;
    c.damage(&damaged);
    const ImageCheck check = ResourceImageCheck(damaged.image, damaged.sums);
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_EQ(check.hasResource, c.type != 0);
    EXPECT_EQ(check.type, c.type);
    EXPECT_EQ(check.name, c.name);
  }
}

// The property a host relies on: whatever single byte of the image or of its
// checksums changes, the check refuses it.
TEST(ImageCheck, EverySingleByteChangeOfAnImageOrItsChecksumsIsRefused) {
  const Checked good = SmallImage();
  for (Bytes Checked::*part : {&Checked::image, &Checked::sums}) {
    for (size_t at = 0; at < (good.*part).size(); ++at) {
      for (uint8_t flip : {0x01, 0x80, 0xFF}) {
        Checked c = good;
        (c.*part)[at] ^= flip;
        EXPECT_NE(ResourceImageCheck(c.image, c.sums).fault, ImageFault::kNone)
            << (part == &Checked::image ? "image" : "checksums") << " byte " << at << " ^ "
            << int{flip};
      }
    }
  }
}

// The built modules: checked whole by the checksums beside them, each record zlib's
// CRC-32 of its resource, and the images hold only their own resources.
TEST(ModuleChecksums, BuiltModulesHaveTheCrcOfEveryResourceBesideThem) {
  const std::string res = DOTGEN_DATAMODULE_RES, ext = DOTGEN_DATAMODULE_EXT_RES;
  EXPECT_EQ(datamodule::ChecksumPathOf(res), res.substr(0, res.size() - 4) + ".sums");
  EXPECT_EQ(datamodule::ChecksumPathOf("/x/libdottab_ext.so"), "/x/dottab_ext.sums");
  EXPECT_EQ(datamodule::ChecksumPathOf("dottab.res"), "dottab.sums");
  for (const auto& [image, path] :
       {std::pair{&test::ModuleImage(), res}, std::pair{&test::ExtendedModuleImage(), ext}}) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(image->empty());
    const Bytes sums = test::ReadWholeFile(datamodule::ChecksumPathOf(path).c_str());
    EXPECT_EQ(ResourceImageCheck(*image, sums).fault, ImageFault::kNone);
    const uint32_t count = test::U32At(*image, 8);
    ASSERT_EQ(sums.size(), kChecksumHeadBytes + count * kChecksumRecordBytes);
    for (uint32_t i = 0; i < count; ++i) {
      const Entry e = EntryAt(*image, i);
      EXPECT_NE(e.type, 6000u) << "no resource of a type of the checksums' own";
      const size_t record = kChecksumHeadBytes + kChecksumRecordBytes * size_t{i};
      EXPECT_EQ(test::U32At(sums, record), e.type);
      EXPECT_EQ(test::U32At(sums, record + 4), e.name);
      EXPECT_EQ(test::U32At(sums, record + 8), e.size);
      EXPECT_EQ(test::U32At(sums, record + 12),
                ZlibCrc(std::span(image->data() + e.offset, e.size)))
          << e.type << "/" << e.name;
    }
  }
}

// One flipped byte, the high byte of the declared size of the matrix offsets 698
// (resource 798, byte 15), asked a context for about 4 GB. The container refuses the
// size before it allocates anything, and the context creation fails with the
// container's status, asking for no block larger than the intact module's largest.
TEST(FlippedSizeModule, IsRefusedWithoutALargeAllocation) {
  const Bytes& intact = test::ModuleImage();
  const Entry offsets = FindEntry(intact, 2000, 798);
  ASSERT_EQ(test::U32At(intact, offsets.offset + 12), 80u);  // the declared size
  int32_t rowCount = 0;
  const IdRowStore& rows = testing::DeliveredRows(&rowCount);
  int32_t row = -1;
  for (int32_t r = 0; r < rowCount && row < 0; ++r) {
    if (rows.rows[r].ubecVinfo == 698) row = r;
  }
  ASSERT_GE(row, 0) << "no row names the matrix offsets 698";

  auto create = [&](const Bytes& module, size_t* largest) {
    testing::HostParams p(module);
    testing::SelectDeliveredRow(rows.rows[row], &p);
    const int64_t live = HtLiveBlocks();
    HtLargestRequestReset();
    HtContext* context = nullptr;
    const int32_t status = VuveInit(&context, 1, &p.init);
    *largest = HtLargestRequest();
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
    EXPECT_EQ(HtLiveBlocks(), live);
    return status;
  };
  size_t intactLargest = 0;
  ASSERT_EQ(create(intact, &intactLargest), HT_OK);
  const Bytes sums =
      test::ReadWholeFile(datamodule::ChecksumPathOf(DOTGEN_DATAMODULE_RES).c_str());
  for (uint8_t flip : {0xF8, 0xFF, 0x01}) {
    SCOPED_TRACE(int{flip});
    Bytes module = intact;
    module[offsets.offset + 15] ^= flip;
    size_t largest = 0;
    EXPECT_EQ(create(module, &largest), HT_ERR_UNPACK);
    EXPECT_LE(largest, intactLargest);
    // A host's check names the resource before the library ever sees the module.
    const ImageCheck check = ResourceImageCheck(module, sums);
    EXPECT_EQ(check.fault, ImageFault::kChecksum);
    EXPECT_EQ(check.type, 2000u);
    EXPECT_EQ(check.name, 798u);
  }
}

}  // namespace
}  // namespace dotgen
