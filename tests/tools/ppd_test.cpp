// The queue description: libcups reads it, it names the filter, and its constraints
// allow exactly the resolution, media and dot-size choices the data module serves.
#include <gtest/gtest.h>

// The PPD reader is deprecated in libcups in favour of IPP queries, but PPD files are
// what CUPS queues with a classic driver are made from.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/ppd.h>

#include <cstdlib>
#include <string>

#include <algorithm>
#include <span>
#include <vector>

#include "datamodule/module_file.h"
#include "support/delivered_module.h"
#include "tools/output_profiles.h"
#include "tools/raster_convert.h"

namespace dotgen {
namespace {

bool Served(const std::string& resolution, const std::string& media, int32_t bits) {
  int32_t count = 0;
  const IdRowStore& store = testing::DeliveredRows(&count);
  for (int32_t r = 0; r < count; ++r) {
    const IdTableRow& row = store.rows[r];
    const std::string res = std::to_string(row.hRes) + "x" + std::to_string(row.vRes) + "dpi";
    if (row.halftoneIndex == 3 && row.docTypeIndex == store.lists.defaultDocType &&
        res == resolution && media == row.mediaName && row.outBit == bits) {
      return true;
    }
  }
  return false;
}

TEST(Ppd, ConstraintsAllowExactlyTheServedSettings) {
  int line = 0;
  ppd_file_t* ppd = ppdOpenFile(DOTGEN_PPD);
  ASSERT_NE(ppd, nullptr) << ppdErrorString(ppdLastError(&line)) << " at line " << line;
  ppd_attr_t* filter = ppdFindAttr(ppd, "cupsFilter2", nullptr);
  ASSERT_NE(filter, nullptr);
  EXPECT_STREQ(filter->value,
               "application/vnd.cups-raster application/vnd.dotgen-dots 0 rastertodotgen");

  ppd_option_t* resolution = ppdFindOption(ppd, "Resolution");
  ppd_option_t* media = ppdFindOption(ppd, "MediaType");
  ppd_option_t* bits = ppdFindOption(ppd, "DotgenBits");
  ASSERT_TRUE(resolution != nullptr && media != nullptr && bits != nullptr);
  int allowed = 0;
  for (int r = 0; r < resolution->num_choices; ++r) {
    for (int m = 0; m < media->num_choices; ++m) {
      for (int b = 0; b < bits->num_choices; ++b) {
        const std::string res = resolution->choices[r].choice;
        const std::string name = media->choices[m].choice;
        const int32_t dotBits = std::atoi(bits->choices[b].choice);
        ppdMarkDefaults(ppd);
        ppdMarkOption(ppd, "Resolution", res.c_str());
        ppdMarkOption(ppd, "MediaType", name.c_str());
        ppdMarkOption(ppd, "DotgenBits", bits->choices[b].choice);
        const bool free = ppdConflicts(ppd) == 0;
        EXPECT_EQ(free, Served(res, name, dotBits)) << res << " " << name << " " << dotBits;
        allowed += free;
      }
    }
  }
  // Every screen row of the module is one allowed choice: none is left out.
  int32_t count = 0, screenRows = 0;
  const IdRowStore& store = testing::DeliveredRows(&count);
  for (int32_t r = 0; r < count; ++r) {
    screenRows += store.rows[r].halftoneIndex == 3 &&
                  store.rows[r].docTypeIndex == store.lists.defaultDocType;
  }
  EXPECT_EQ(allowed, screenRows);

  // The defaults are a served setting.
  ppdMarkDefaults(ppd);
  EXPECT_EQ(ppdConflicts(ppd), 0);

  // Every colour model asks for a colour space the filter takes, 8 bits, chunked.
  ppd_option_t* model = ppdFindOption(ppd, "ColorModel");
  ASSERT_NE(model, nullptr);
  for (int c = 0; c < model->num_choices; ++c) {
    const std::string code = model->choices[c].code;
    const size_t at = code.find("/cupsColorSpace ");
    ASSERT_NE(at, std::string::npos) << code;
    host::RasterColours colours;
    unsigned bytesPerPixel = 0;
    EXPECT_TRUE(host::RasterColoursOf(
        static_cast<unsigned>(std::atoi(code.c_str() + at + 16)), &colours, &bytesPerPixel))
        << code;
    EXPECT_NE(code.find("/cupsBitsPerColor 8"), std::string::npos) << code;
    EXPECT_NE(code.find("/cupsColorOrder 0"), std::string::npos) << code;
  }
  ppdClose(ppd);
}

// The profiles the PPD hands Ghostscript for CMYK pages: one for every two-bit setting
// the module serves, the one that setting prints with, as the build writes it.
TEST(Ppd, EveryTwoBitSettingNamesItsOutputProfile) {
  int line = 0;
  ppd_file_t* ppd = ppdOpenFile(DOTGEN_PPD);
  ASSERT_NE(ppd, nullptr) << ppdErrorString(ppdLastError(&line)) << " at line " << line;
  int32_t count = 0;
  const IdRowStore& store = testing::DeliveredRows(&count);
  int named = 0;
  for (int32_t r = 0; r < count; ++r) {
    const IdTableRow& row = store.rows[r];
    if (row.halftoneIndex != 3 || row.docTypeIndex != store.lists.defaultDocType ||
        row.outBit != 2) {
      continue;
    }
    const std::string qualifier = std::string("CMYK.") + row.mediaName + "." +
                                  std::to_string(row.hRes) + "x" + std::to_string(row.vRes) +
                                  "dpi";
    SCOPED_TRACE(qualifier);
    ppd_attr_t* attr = ppdFindAttr(ppd, "cupsICCProfile", qualifier.c_str());
    ASSERT_NE(attr, nullptr);
    const std::string file = host::OutputProfileFileName(test::ModuleImage().data(), row);
    EXPECT_EQ(std::string(attr->value), "dotgen/" + file);
    // The build's file holds the bytes of the profile the row prints with.
    const std::vector<uint8_t> bytes =
        test::ReadWholeFile((std::string(DOTGEN_PROFILE_DIR) + "/" + file).c_str());
    const std::span<const uint8_t> profile =
        host::OutputProfileOfRow(test::ModuleImage().data(), row);
    ASSERT_FALSE(profile.empty());
    EXPECT_TRUE(bytes.size() == profile.size() &&
                std::equal(bytes.begin(), bytes.end(), profile.begin()));
    ++named;
  }
  // No entry names a setting the module does not serve.
  int entries = 0;
  for (ppd_attr_t* a = ppdFindAttr(ppd, "cupsICCProfile", nullptr); a != nullptr;
       a = ppdFindNextAttr(ppd, "cupsICCProfile", nullptr)) {
    ++entries;
  }
  EXPECT_EQ(entries, named);
  EXPECT_GT(named, 0);
  ppdClose(ppd);
}

}  // namespace
}  // namespace dotgen
