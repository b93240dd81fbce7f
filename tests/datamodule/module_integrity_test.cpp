// Integrity of the data modules: the checksum resource the generator adds, the whole-
// image check a host runs before it hands a module over, and the bound on a packed
// table's declared size that keeps one flipped byte from asking for gigabytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "datamodule/module_checksums.h"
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

// A small image with checksums: tables of several sizes (one empty, which needs no
// padding), a host resource.
Bytes SmallImage() {
  ResourceImageWriter writer;
  writer.AddTable(0, Bytes{'I', 'D', '\r', '\n', 'x'});
  writer.AddTable(11, Bytes(37, 0xA5));
  writer.AddTable(200, Bytes{});
  writer.AddTable(698, Bytes(16, 7));
  writer.Add(1001, 1, Bytes{'0', '\t', 'K', '\n'});
  return datamodule::FinishWithChecksums(writer);
}

TEST(ImageCheck, AWrittenImageWithChecksumsPasses) {
  const Bytes image = SmallImage();
  EXPECT_EQ(ResourceImageCheck(image).fault, ImageFault::kNone);
  EXPECT_TRUE(ResourceImageValid(image));
  // The checksum resource is of a type of its own, last in the directory; the tables
  // are found as before.
  const uint32_t count = test::U32At(image, 8);
  ASSERT_EQ(count, 6u);
  const Entry last = EntryAt(image, count - 1);
  EXPECT_EQ(last.type, kChecksumResourceType);
  EXPECT_EQ(last.name, kChecksumResourceName);
  EXPECT_EQ(HtResLoad(image.data(), 11).size(), 37u);
  // Without checksums an image is still well-formed, but not checked whole.
  ResourceImageWriter plain;
  plain.AddTable(0, Bytes{1, 2, 3});
  const Bytes unchecked = plain.Finish();
  EXPECT_EQ(ResourceImageCheck(unchecked).fault, ImageFault::kNoChecksums);
  EXPECT_TRUE(ResourceImageValid(unchecked));
}

TEST(ImageCheck, EveryDamageIsFoundAndNamesItsResource) {
  const Bytes good = SmallImage();
  const Entry table11 = FindEntry(good, 2000, 111);
  const Entry sums = FindEntry(good, kChecksumResourceType, kChecksumResourceName);
  // Entries by type and name: 1001/1, 2000/100, 2000/111, 2000/300, 2000/798, 6000/0.
  const size_t entry11 = kImageHeaderBytes + 2 * kImageEntryBytes;
  ASSERT_EQ(EntryAt(good, 2).name, 111u);
  struct Case {
    const char* what;
    std::function<void(Bytes*)> damage;
    ImageFault fault;
    uint32_t type, name;  // 0/0: no resource named
  };
  const std::vector<Case> cases = {
      {"a table byte", [&](Bytes* b) { (*b)[table11.offset + 5] ^= 1; }, ImageFault::kChecksum,
       2000, 111},
      {"the table's size in the directory", [&](Bytes* b) { (*b)[entry11 + 12] ^= 2; },
       ImageFault::kChecksumList, 2000, 111},
      {"the table's offset in the directory", [&](Bytes* b) { (*b)[entry11 + 8] ^= 1; },
       ImageFault::kLayout, 2000, 111},
      // Reported with the resource that follows the padding (table 200, empty).
      {"a padding byte after the table", [&](Bytes* b) { (*b)[table11.offset + 37] = 1; },
       ImageFault::kLayout, 2000, 300},
      {"the table's name, still in order", [&](Bytes* b) { (*b)[entry11 + 4] ^= 0x80; },
       ImageFault::kChecksumList, 2000, 111 ^ 0x80},
      {"the table's name, out of order", [&](Bytes* b) { (*b)[entry11 + 4] ^= 0x40; },
       ImageFault::kEntry, 2000, 111 ^ 0x40},
      {"a byte past the end", [](Bytes* b) { b->push_back(0); }, ImageFault::kLayout, 0, 0},
      {"the last padding byte cut", [](Bytes* b) { b->pop_back(); }, ImageFault::kLayout, 0, 0},
      {"cut inside the checksum resource", [&](Bytes* b) { b->resize(sums.offset + 10); },
       ImageFault::kEntry, kChecksumResourceType, kChecksumResourceName},
      {"a recorded checksum", [&](Bytes* b) { (*b)[sums.offset + 4 + 2 * 16 + 12] ^= 0x80; },
       ImageFault::kChecksum, 2000, 111},
      {"the record count", [&](Bytes* b) { (*b)[sums.offset] ^= 1; }, ImageFault::kChecksumList,
       kChecksumResourceType, kChecksumResourceName},
      {"the checksum resource's type", [&](Bytes* b) { (*b)[16 + 5 * 16] ^= 1; },
       ImageFault::kNoChecksums, 0, 0},
      // Seven entries: the seventh is read from the first table's bytes and sorts last,
      // so the records no longer match the directory.
      {"the entry count", [](Bytes* b) { (*b)[8] ^= 1; }, ImageFault::kChecksumList,
       kChecksumResourceType, kChecksumResourceName},
      {"the magic", [](Bytes* b) { (*b)[3] ^= 1; }, ImageFault::kHeader, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes image = good;
    c.damage(&image);
    const ImageCheck check = ResourceImageCheck(image);
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_EQ(check.hasResource, c.type != 0);
    EXPECT_EQ(check.type, c.type);
    EXPECT_EQ(check.name, c.name);
  }
}

// The property a host relies on: whatever single byte of the image changes, the check
// refuses it.
TEST(ImageCheck, EverySingleByteChangeOfAnImageIsRefused) {
  const Bytes good = SmallImage();
  for (size_t at = 0; at < good.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes image = good;
      image[at] ^= flip;
      const ImageFault fault = ResourceImageCheck(image).fault;
      EXPECT_NE(fault, ImageFault::kNone) << "byte " << at << " ^ " << int{flip};
    }
  }
}

// The built modules: checked whole, and each record is zlib's CRC-32 of its resource.
TEST(ModuleChecksums, BuiltModulesCarryTheCrcOfEveryResource) {
  for (const Bytes* image : {&test::ModuleImage(), &test::ExtendedModuleImage()}) {
    ASSERT_FALSE(image->empty());
    EXPECT_EQ(ResourceImageCheck(*image).fault, ImageFault::kNone);
    const Entry sums = FindEntry(*image, kChecksumResourceType, kChecksumResourceName);
    const uint32_t count = test::U32At(*image, 8);
    ASSERT_EQ(test::U32At(*image, sums.offset), count - 1);
    for (uint32_t i = 0, r = 0; i < count; ++i) {
      const Entry e = EntryAt(*image, i);
      if (e.type == kChecksumResourceType) continue;
      const size_t record = sums.offset + 4 + 16 * size_t{r++};
      EXPECT_EQ(test::U32At(*image, record), e.type);
      EXPECT_EQ(test::U32At(*image, record + 4), e.name);
      EXPECT_EQ(test::U32At(*image, record + 8), e.size);
      EXPECT_EQ(test::U32At(*image, record + 12),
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
  for (uint8_t flip : {0xF8, 0xFF, 0x01}) {
    SCOPED_TRACE(int{flip});
    Bytes module = intact;
    module[offsets.offset + 15] ^= flip;
    size_t largest = 0;
    EXPECT_EQ(create(module, &largest), HT_ERR_UNPACK);
    EXPECT_LE(largest, intactLargest);
    // A host's check names the resource before the library ever sees the module.
    const ImageCheck check = ResourceImageCheck(module);
    EXPECT_EQ(check.fault, ImageFault::kChecksum);
    EXPECT_EQ(check.type, 2000u);
    EXPECT_EQ(check.name, 798u);
  }
}

}  // namespace
}  // namespace dotgen
