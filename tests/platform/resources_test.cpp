// Resource images: lookup by table index, name wrap, and images that lie.
#include "platform/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/resource_image_writer.h"

namespace dotgen {
namespace {

// Builds small resource images with ResourceImageWriter and looks entries up by table index
// through HtResLoad, or by type and name through ResourceImageFind. A table index becomes a 16-bit
// name by adding 100. The fixture tests then damage a valid image and check that it is judged
// invalid or that lookups give null data instead of a span outside the image.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) { return b; }

// Stores v in little-endian order whatever the host; at + 3 must lie inside the image.
void PutU32(std::vector<uint8_t>* image, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*image)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(Resources, NameOfIndexWrapsAtSixteenBits) {
  EXPECT_EQ(ResourceNameOf(0), 100u);
  EXPECT_EQ(ResourceNameOf(-1), 99u);
  // 65436 + 100 is 65536, which wraps to 0; 65535 likewise gives 99, the same name as index -1.
  EXPECT_EQ(ResourceNameOf(65436), 0u);
  EXPECT_EQ(ResourceNameOf(65535), 99u);
}

TEST(Resources, LoadFindsTablesByIndex) {
  ResourceImageWriter writer;
  writer.AddTable(0, Bytes({1, 2, 3}));
  writer.AddTable(-1, Bytes({9}));      // name 99
  writer.AddTable(65436, Bytes({7, 7})); // name 0
  writer.Add(1001, 100, Bytes({5, 5, 5, 5}));  // another type, same name
  std::vector<uint8_t> image = writer.Finish();
  ASSERT_TRUE(ResourceImageValid(image));

  auto r = HtResLoad(image.data(), 0);
  ASSERT_NE(r.data(), nullptr);
  EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.end()), Bytes({1, 2, 3}));
  // Clearing the low four bits must change nothing, so the data starts at a multiple of 16. The
  // offset is measured from the image start because the vector's own address may be aligned
  // differently.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r.data()) - reinterpret_cast<uintptr_t>(image.data()),
            (reinterpret_cast<uintptr_t>(r.data()) - reinterpret_cast<uintptr_t>(image.data())) &
                ~uintptr_t{15});
  EXPECT_EQ(HtResLoad(image.data(), -1).size(), 1u);
  EXPECT_EQ(HtResLoad(image.data(), 65436).size(), 2u);
  EXPECT_EQ(HtResLoad(image.data(), 1).data(), nullptr);
  EXPECT_EQ(HtResLoad(nullptr, 0).data(), nullptr);
  HtResRelease(image.data(), r.data());
}

TEST(Resources, EmptyResourceIsFoundWithSizeZero) {
  ResourceImageWriter writer;
  writer.AddTable(5, {});
  std::vector<uint8_t> image = writer.Finish();
  auto r = HtResLoad(image.data(), 5);
  // A non-null pointer is what tells an empty resource from a missing one.
  EXPECT_NE(r.data(), nullptr);
  EXPECT_EQ(r.size(), 0u);
}

// Each test starts from a fresh valid image with names 100 and 101. The directory entries start at
// bytes 16 and 32, with the name at +4, the offset at +8 and the size at +12; the patches below
// rely on this layout.
class LyingImage : public ::testing::Test {
 protected:
  void SetUp() override {
    ResourceImageWriter writer;
    writer.AddTable(0, Bytes({1, 2, 3, 4}));
    writer.AddTable(1, Bytes({5, 6}));
    image_ = writer.Finish();
  }
  std::vector<uint8_t> image_;
};

TEST_F(LyingImage, TruncatedImageGivesNull) {
  std::span<const uint8_t> whole(image_);
  // Cut inside the second resource: the first is still served, the second is not.
  auto cut = whole.first(image_.size() - 15);
  // 80 - 15 leaves 65 bytes: table 1 needs bytes 64 and 65 and loses one, while table 0 ends at
  // 52. Lookup judges the entry it wants, so an invalid image can still serve table 0.
  EXPECT_FALSE(ResourceImageValid(cut));
  EXPECT_EQ(ResourceImageFind(cut, kTableResourceType, 101).data(), nullptr);
  EXPECT_NE(ResourceImageFind(cut, kTableResourceType, 100).data(), nullptr);
  // Cut inside the directory and inside the header.
  EXPECT_EQ(ResourceImageFind(whole.first(20), kTableResourceType, 100).data(), nullptr);
  EXPECT_EQ(ResourceImageFind(whole.first(7), kTableResourceType, 100).data(), nullptr);
}

TEST_F(LyingImage, EntryPointingOutsideGivesNull) {
  PutU32(&image_, 16 + 8, static_cast<uint32_t>(image_.size()));  // offset at the end
  EXPECT_FALSE(ResourceImageValid(image_));
  EXPECT_EQ(ResourceImageFind(image_, kTableResourceType, 100).data(), nullptr);
  PutU32(&image_, 16 + 8, 0xFFFFFFF0u);  // offset + size overflows 32 bits
  // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, an end that would seem to lie inside the image.
  PutU32(&image_, 16 + 12, 0x20u);
  EXPECT_EQ(ResourceImageFind(image_, kTableResourceType, 100).data(), nullptr);
}

TEST_F(LyingImage, CountBeyondTheImageGivesNull) {
  // 0x10000000 entries of 16 bytes make 2^32, which is 0 in 32-bit arithmetic.
  PutU32(&image_, 8, 0x10000000u);
  EXPECT_FALSE(ResourceImageValid(image_));
  EXPECT_EQ(ResourceImageFind(image_, kTableResourceType, 100).data(), nullptr);
}

TEST_F(LyingImage, BadMagicOrReservedWordIsNotAnImage) {
  std::vector<uint8_t> copy = image_;
  copy[0] = 'X';
  EXPECT_EQ(ResourceImageExtent(copy.data()), 0u);
  EXPECT_EQ(HtResLoad(copy.data(), 0).data(), nullptr);
  // Restored first, so that the reserved word is the one thing wrong.
  copy = image_;
  PutU32(&copy, 12, 1);
  EXPECT_FALSE(ResourceImageValid(copy));
  EXPECT_EQ(HtResLoad(copy.data(), 0).data(), nullptr);
}

TEST_F(LyingImage, UnsortedDirectoryIsInvalid) {
  // Swap the two entries' names.
  PutU32(&image_, 16 + 4, 101);
  PutU32(&image_, 32 + 4, 100);
  EXPECT_FALSE(ResourceImageValid(image_));
}

TEST_F(LyingImage, ExtentCoversTheFurthestResource) {
  // Header 16 + directory 32; table 0 at 48 (4 bytes), table 1 at 64 (2 bytes).
  EXPECT_EQ(ResourceImageExtent(image_.data()), 66u);
  // The extent ends with the last data byte, 64 + 2, while the written image is padded to a
  // multiple of 16.
  EXPECT_EQ(image_.size(), 80u);
}

}  // namespace
}  // namespace dotgen
