// The resource script the generator writes beside an image: one line per resource
// with its numeric name and type, naming a file that holds exactly its bytes.
#include "resource_script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/resource_image_writer.h"

namespace dotgen::datamodule {
namespace {

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ResourceScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("resource_script_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  std::filesystem::path folder_;
};

TEST_F(ResourceScriptTest, EveryResourceByNumericNameAndTypeWithItsBytes) {
  struct Entry {
    uint32_t type, name;
    std::vector<uint8_t> bytes;
  } entries[] = {{16, 1, {'v', '1', 0}},
                 {2000, 100, {1, 2, 3, 4, 5}},
                 {2000, 65535, {}},  // the top of the 16-bit names, and an empty resource
                 {4000, 7, std::vector<uint8_t>(33, 0xAB)}};
  ResourceImageWriter writer;
  for (const Entry& e : entries) writer.Add(e.type, e.name, e.bytes);
  const Bytes image = writer.Finish();
  const std::string imagePath = (folder_ / "mod.res").string();
  ASSERT_TRUE(WriteResourceScript(imagePath, image));
  EXPECT_EQ(ResourceScriptPath(imagePath), (folder_ / "mod.rc").string());

  std::ifstream script(folder_ / "mod.rc");
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(script, line)) {
    if (!line.empty() && line.rfind("//", 0) != 0) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), std::size(entries));
  for (size_t i = 0; i < lines.size(); ++i) {
    const Entry& e = entries[i];
    SCOPED_TRACE(lines[i]);
    std::istringstream fields(lines[i]);
    uint32_t name = 0, type = 0;
    std::string file;
    fields >> name >> type >> file;
    EXPECT_EQ(name, e.name);
    EXPECT_EQ(type, e.type);
    ASSERT_GE(file.size(), 2u);
    ASSERT_EQ(file.front(), '"');
    ASSERT_EQ(file.back(), '"');
    // Relative to the script's folder, as windres reads it there.
    const std::filesystem::path relative = file.substr(1, file.size() - 2);
    EXPECT_TRUE(relative.is_relative());
    EXPECT_EQ(FileBytes(folder_ / relative), e.bytes);
  }
}

TEST_F(ResourceScriptTest, RefusesWhatIsNotAResourceImage) {
  ResourceImageWriter writer;
  writer.Add(2000, 100, std::vector<uint8_t>{1, 2, 3});
  Bytes truncated = writer.Finish();
  // Cut inside the one resource (entry at byte 16: type, name, offset, size).
  const uint32_t offset =
      truncated[24] | truncated[25] << 8 | truncated[26] << 16 | truncated[27] << 24;
  truncated.resize(offset + 2);
  const Bytes cases[] = {{}, Bytes(16, 0), truncated};
  for (const Bytes& image : cases) {
    EXPECT_FALSE(WriteResourceScript((folder_ / "bad.res").string(), image)) << image.size();
    EXPECT_FALSE(std::filesystem::exists(folder_ / "bad.rc"));
  }
}

}  // namespace
}  // namespace dotgen::datamodule
