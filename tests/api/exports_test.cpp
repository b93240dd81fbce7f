// The shared library's ABI: exactly the sixteen names, aliases entering the same code.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "dotgen/dotgen.h"

namespace {

// Eight plain names and their eight aliases. Their order is irrelevant because they are compared
// as a set.
const char* const kExports[] = {
    "VuveInit",          "VuveEnd",          "Halftone",
    "HalftonePageEnd",   "VuveWorkSize",     "HalftoneOutColorOrder",
    "HalftoneOutColorNum", "VuveGetE3Slut",  "_A_VuveEnd_4",
    "_A_VuveGetE3Slut_20", "_A_VuveInit_12", "_A_VuveWorkSize_4",
    "_A_Halftone_44",    "_A_HalftoneOutColorNum_4", "_A_HalftoneOutColorOrder_16",
    "_A_HalftonePageEnd_4"};

TEST(Exports, SharedLibraryExportsExactlyTheSixteenNames) {
  // The dynamic symbol table is what a loading program sees, and --defined-only leaves out symbols
  // the library merely imports.
  std::string command = std::string("nm -D --defined-only ") + DOTGEN_SHARED_LIB;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char address[64], type[8], name[400];
    // The widths leave room for the terminating null in each buffer. Lines without all three
    // fields are skipped.
    if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3) names.insert(name);
  }
  ASSERT_EQ(pclose(pipe), 0);
  std::set<std::string> expected(std::begin(kExports), std::end(kExports));
  // Set equality catches both a lost name and an extra symbol that leaked out.
  EXPECT_EQ(names, expected);
}

TEST(Exports, AliasesEnterThePlainEntryPoints) {
  // RTLD_LOCAL keeps these symbols out of the global scope, and the lookups below go through the
  // handle.
  void* lib = dlopen(DOTGEN_SHARED_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  const std::pair<const char*, const char*> pairs[] = {
      {"VuveEnd", "_A_VuveEnd_4"},
      {"VuveGetE3Slut", "_A_VuveGetE3Slut_20"},
      {"VuveInit", "_A_VuveInit_12"},
      {"VuveWorkSize", "_A_VuveWorkSize_4"},
      {"Halftone", "_A_Halftone_44"},
      {"HalftoneOutColorNum", "_A_HalftoneOutColorNum_4"},
      {"HalftoneOutColorOrder", "_A_HalftoneOutColorOrder_16"},
      {"HalftonePageEnd", "_A_HalftonePageEnd_4"},
  };
  for (const auto& [plain, alias] : pairs) {
    void* a = dlsym(lib, plain);
    void* b = dlsym(lib, alias);
    // Without this check two missing names would both be null and compare as equal.
    ASSERT_NE(a, nullptr) << plain;
    // Equal addresses mean the alias is the same function, not a wrapper around it.
    EXPECT_EQ(a, b) << alias;
  }
  // Called through the shared library, an alias answers as its plain name does.
  auto num = reinterpret_cast<int32_t (*)(int32_t)>(dlsym(lib, "_A_HalftoneOutColorNum_4"));
  auto init = reinterpret_cast<int32_t (*)(HtContext**, int32_t, const HtInitParams*)>(
      dlsym(lib, "_A_VuveInit_12"));
  auto end = reinterpret_cast<int32_t (*)(HtContext*)>(dlsym(lib, "_A_VuveEnd_4"));
  // Row 11 is served by row 3, which has six codes; 24 is past the last row.
  EXPECT_EQ(num(11), 6);
  EXPECT_EQ(num(24), 0);
  HtContext* context = reinterpret_cast<HtContext*>(0x1);
  EXPECT_EQ(init(&context, 2, nullptr), HT_ERR_PARAM);
  EXPECT_EQ(context, nullptr);
  EXPECT_EQ(end(nullptr), HT_OK);
  // Function pointers taken from the library become invalid here, so the calls come first.
  dlclose(lib);
}

TEST(Exports, StaticAliasesBehaveAsPlainNames) {
  EXPECT_EQ(_A_HalftoneOutColorNum_4(3), HalftoneOutColorNum(3));
  EXPECT_EQ(_A_VuveWorkSize_4(nullptr), 0u);
  EXPECT_EQ(_A_HalftonePageEnd_4(nullptr), HT_ERR_PARAM);
  uint8_t order[4];
  EXPECT_EQ(_A_HalftoneOutColorOrder_16(order, 4, 0, nullptr), HT_ERR_PARAM);
}

}  // namespace
