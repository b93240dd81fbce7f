// Data-module layout: default screens by ratio, magics, fixed indices as names.
#include "store/module_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/resource_image_writer.h"
#include "platform/resources.h"
#include "store/packer_samples.h"

namespace dotgen {
namespace {

TEST(ModuleLayout, DefaultScreensFollowEachEnginesOrder) {
  // Engine V1 by resolution ratio code, engine V2 by aspect code.
  const int32_t v1[] = {701, 704, 702, 703, kNoTable, kNoTable};
  const int32_t v2[] = {701, 702, 703, 704, kNoTable};
  for (int32_t code = 0; code < 6; ++code) EXPECT_EQ(V1DefaultScreenIndex(code), v1[code]);
  for (int32_t code = 0; code < 5; ++code) EXPECT_EQ(V2DefaultScreenIndex(code), v2[code]);
  EXPECT_EQ(V1DefaultScreenIndex(-1), kNoTable);
  EXPECT_EQ(V2DefaultScreenIndex(-1), kNoTable);
}

TEST(ModuleLayout, FixedIndicesNameTheirResources) {
  EXPECT_EQ(ResourceNameOf(kIdTableIndex), 100u);
  EXPECT_EQ(ResourceNameOf(kKeywordTableIndex), 1080u);
  EXPECT_EQ(ResourceNameOf(kToneMapIndex), 1091u);
  EXPECT_EQ(ResourceNameOf(kDefaultScreenFirst), 801u);
  // A module without a keyword table answers index 980 with nothing.
  ResourceImageWriter writer;
  writer.AddTable(kIdTableIndex, std::vector<uint8_t>{'I', 'D'});
  writer.AddTable(kToneMapIndex, std::vector<uint8_t>(kToneMapMagic, kToneMapMagic + 4));
  std::vector<uint8_t> image = writer.Finish();
  EXPECT_EQ(HtResLoad(image.data(), kKeywordTableIndex).data(), nullptr);
  EXPECT_TRUE(HasMagicAt(HtResLoad(image.data(), kToneMapIndex), 0, kToneMapMagic));
}

TEST(ModuleLayout, MagicsAreFoundOnlyWhereTheyStand) {
  std::vector<uint8_t> screen = SampleScreen(8, 8, false, 1);
  EXPECT_TRUE(HasMagicAt(screen, kLengthWordMagicOffset, kScreenMagic));
  EXPECT_FALSE(HasMagicAt(screen, 0, kScreenMagic));
  EXPECT_FALSE(HasMagicAt(screen, kLengthWordMagicOffset, kDotTableMagic));
  std::vector<uint8_t> dots = SampleDotTable(1, 1);
  EXPECT_TRUE(HasMagicAt(dots, kLengthWordMagicOffset, kDotTableMagic));
  // Too short for the magic: no match and no read past the end.
  std::vector<uint8_t> shortScreen(screen.begin(), screen.begin() + 7);
  EXPECT_FALSE(HasMagicAt(shortScreen, kLengthWordMagicOffset, kScreenMagic));
  EXPECT_FALSE(HasMagicAt(shortScreen, 100, kScreenMagic));
}

}  // namespace
}  // namespace dotgen
