// The dotgen host on bad input: damaged data modules, the one exit-code rule of every
// command, and messages that name the cause.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "module_checksums.h"
#include "support/host_cli.h"

namespace {

using namespace dotgen::test_host;

// A folder of its own under the test's temporary folder, empty.
std::string FreshFolder(const std::string& name) {
  const std::string dir = testing::TempDir() + "dotgen-bad-" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Where resource type/name of a module image starts, from its directory; 0 when absent.
size_t ResourceOffset(const std::string& image, uint32_t type, uint32_t name) {
  const auto u32 = [&](size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(image.at(at + k));
    return v;
  };
  for (uint32_t i = 0, n = u32(8); i < n; ++i) {
    const size_t at = 16 + 16 * size_t{i};
    if (u32(at) == type && u32(at + 4) == name) return u32(at + 8);
  }
  return 0;
}

// A copy of dottab.res with one byte changed in place, and changed back.
class ModuleCopy {
 public:
  explicit ModuleCopy(const std::string& path) : path_(path) {
    std::filesystem::copy_file(DOTGEN_DATAMODULE_RES, path,
                               std::filesystem::copy_options::overwrite_existing);
    // Its checksums beside it, where the programs look for them.
    std::filesystem::copy_file(dotgen::datamodule::ChecksumPathOf(DOTGEN_DATAMODULE_RES),
                               dotgen::datamodule::ChecksumPathOf(path),
                               std::filesystem::copy_options::overwrite_existing);
    size_ = std::filesystem::file_size(path);
    fd_ = open(path.c_str(), O_RDWR);
  }
  ~ModuleCopy() {
    if (fd_ >= 0) close(fd_);
  }
  size_t size() const { return size_; }
  bool Xor(size_t at, uint8_t flip) {
    uint8_t b = 0;
    if (pread(fd_, &b, 1, static_cast<off_t>(at)) != 1) return false;
    b ^= flip;
    return pwrite(fd_, &b, 1, static_cast<off_t>(at)) == 1;
  }

 private:
  std::string path_;
  size_t size_ = 0;
  int fd_ = -1;
};

// 200 single-byte changes of the module, each at a place and by a value drawn from its
// seed; every one is refused before the picture is read, in one line, exit 1, and
// nothing is written.
TEST(DotgenBadModule, EverySeededByteFlipOfTheModuleIsRefused) {
  const std::string dir = FreshFolder("flips");
  ModuleCopy module(dir + "/dottab.res");
  ASSERT_GT(module.size(), 1000000u);
  CliRun intact = RunDotgen("settings --module " + dir + "/dottab.res");
  ASSERT_EQ(intact.exitCode, 0) << intact.out;
  int refused = 0;
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    uint64_t z = seed * 0x9E3779B97F4A7C15ull;  // splitmix64
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    const size_t at = static_cast<size_t>(z % module.size());
    const uint8_t flip = static_cast<uint8_t>(1 + (z >> 32) % 255);
    SCOPED_TRACE("seed " + std::to_string(seed) + ": byte " + std::to_string(at) + " ^ " +
                 std::to_string(flip));
    ASSERT_TRUE(module.Xor(at, flip));
    CliRun run = RunDotgen("halftone " + std::string(DOTGEN_CHART) + " -o " + dir +
                           "/out --module " + dir + "/dottab.res");
    ASSERT_TRUE(module.Xor(at, flip));
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(run.out.rfind("dotgen: data module " + dir + "/dottab.res ", 0), 0u) << run.out;
    EXPECT_EQ(Lines(run.out), 1) << run.out;
    refused += run.exitCode == 1 && Lines(run.out) == 1;
  }
  EXPECT_EQ(refused, 200);
  EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
  // The copy is whole again.
  EXPECT_EQ(RunDotgen("settings --module " + dir + "/dottab.res").exitCode, 0);
}

// The programs check the module they find next to themselves, whether it is a mapped
// dottab.res or a loaded libdottab.so (whose image is the dottab_module symbol), and
// refuse a damaged one in one line that names the resource.
TEST(DotgenBadModule, ADamagedModuleNextToTheProgramIsRefused) {
  for (const char* installed : {"/usr/local/lib/dotgen", "/usr/local/share/dotgen"}) {
    if (std::filesystem::exists(installed)) GTEST_SKIP() << "an installed module in " << installed;
  }
  const std::string dir = FreshFolder("beside");
  // Byte 15 of the ID table (resource 2000/100): the high byte of its declared size.
  const std::string image = ReadFile(DOTGEN_DATAMODULE_RES);
  const size_t idTable = ResourceOffset(image, 2000, 100);
  ASSERT_NE(idTable, 0u);
  const std::string so = std::filesystem::path(DOTGEN_DATAMODULE_RES).parent_path() /
                         "libdottab.so";
  const std::string library = ReadFile(so);
  const size_t inLibrary = library.find(image.substr(0, 64));
  ASSERT_NE(inLibrary, std::string::npos);
  const struct {
    const char* what;
    std::string program, moduleFile, moduleBytes;
    size_t flipAt;
    std::string command, line;
  } cases[] = {
      {"host, dottab.res", DOTGEN_CLI, "dottab.res", image, idTable + 15, "dotgen settings",
       "dotgen: data module " + dir + "/host-res/dottab.res is damaged: resource 2000/100 "
       "(table 0) does not match its checksum"},
      {"host, libdottab.so", DOTGEN_CLI, "libdottab.so", library, inLibrary + idTable + 15,
       "dotgen settings",
       "dotgen: data module " + dir + "/host-so/libdottab.so is damaged: resource 2000/100 "
       "(table 0) does not match its checksum"},
      {"filter, dottab.res", DOTGEN_FILTER, "dottab.res", image, idTable + 15,
       "rastertodotgen 1 user title 1 '' < /dev/null",
       "ERROR: data module " + dir + "/filter-res/dottab.res is damaged: resource 2000/100 "
       "(table 0) does not match its checksum"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string home = dir + "/" +
                             (std::string(c.what).starts_with("filter") ? "filter-res"
                              : std::string(c.what).ends_with(".so")    ? "host-so"
                                                                        : "host-res");
    std::filesystem::create_directories(home);
    const std::string name = std::filesystem::path(c.program).filename();
    std::filesystem::copy_file(c.program, home + "/" + name);
    std::filesystem::copy_file(dotgen::datamodule::ChecksumPathOf(DOTGEN_DATAMODULE_RES),
                               home + "/dottab.sums");
    std::string bytes = c.moduleBytes;
    bytes[c.flipAt] = static_cast<char>(bytes[c.flipAt] ^ 0x40);
    WriteBytes(home + "/" + c.moduleFile, bytes);
    std::filesystem::permissions(home + "/" + c.moduleFile, std::filesystem::perms::owner_all);
    CliRun run = RunDotgenAt(home + "/" + name, c.command.substr(c.command.find(' ') + 1));
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(run.out, c.line + "\n");
  }
}

// Every command, one rule: 0 success, 1 a failed job or input (module, picture, stream,
// output), 2 usage.
TEST(DotgenExitCodes, OneRuleForEveryCommand) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full device";
  const std::string dir = FreshFolder("exit");
  const std::string chart = DOTGEN_CHART;
  // A module whose matrix offsets were damaged, and one that is no module.
  ModuleCopy damaged(dir + "/damaged.res");
  ASSERT_TRUE(damaged.Xor(damaged.size() / 2, 0x10));
  WriteBytes(dir + "/empty.res", "");
  WriteBytes(dir + "/text.dots", "not a dot stream at all");
  const std::string bad = " --module " + dir + "/damaged.res";
  const struct {
    std::string args;
    int exitCode;
  } cases[] = {
      {"settings", 0},
      {"order --inks 9", 0},
      {"worksize --res 720x720 --bits 2", 0},
      {"slut --res 720x720 --bits 2 --media 103", 0},
      // The module.
      {"settings" + bad, 1},
      {"order --inks 9" + bad, 1},
      {"worksize --res 720x720" + bad, 1},
      {"slut --res 720x720 --bits 2 --media 103" + bad, 1},
      {"halftone " + chart + " -o " + dir + "/a" + bad, 1},
      {"settings --module " + dir + "/empty.res", 1},
      {"settings --module " + dir + "/none.res", 1},
      {"slut --module " + dir, 1},
      // No setting serves the options.
      {"worksize --res 300x300", 1},
      {"slut --res 300x300", 1},
      {"halftone " + chart + " -o " + dir + "/b --res 300x300", 1},
      // The picture and the stream.
      {"halftone " + dir + "/none.png -o " + dir + "/c", 1},
      {"halftone " + dir + "/text.dots -o " + dir + "/c", 1},
      {"show " + dir + "/text.dots -o " + dir + "/d", 1},
      {"show " + dir + "/none.dots -o " + dir + "/d", 1},
      // The output.
      {"slut --res 720x720 --bits 2 --media 103 -o /dev/full", 1},
      {"slut --res 720x720 --bits 2 --media 103 -o " + dir + "/no/such/folder/slut.bin", 1},
      {"halftone " + chart + " -o " + dir + "/empty.res", 1},
      // Usage.
      {"", 2},
      {"frobnicate", 2},
      {"settings --bogus", 2},
      {"order --inks", 2},
      {"order --inks 99", 2},
      {"worksize --bits 3", 2},
      {"worksize --res 720", 2},
      {"slut --doc extended --inks 15", 2},
      {"slut --doc basic", 2},
      {"halftone " + chart, 2},
      {"halftone -o " + dir + "/e", 2},
      {"halftone " + chart + " -o " + dir + "/e --doc extended --gamma 0", 2},
      {"show " + dir + "/text.dots", 2},
      {"settings one two", 2},
  };
  for (const auto& c : cases) {
    CliRun run = RunDotgen(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.out;
    if (c.exitCode == 1) {
      EXPECT_EQ(run.out.rfind("dotgen: ", 0), 0u) << c.args << "\n" << run.out;
      EXPECT_EQ(Lines(run.out), 1) << c.args << "\n" << run.out;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/no"));
  // A failed write to a device leaves the device alone.
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// Each failure names its cause in one line, exit 1.
TEST(DotgenMessages, NameTheCause) {
  if (!std::filesystem::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full device";
  const std::string dir = FreshFolder("messages");
  const std::string chart = DOTGEN_CHART;
  WriteBytes(dir + "/empty.png", "");
  WriteBytes(dir + "/text.png", "P6 this is no PNG\n");
  WriteBytes(dir + "/a-file", "x");
  const std::string whole = ReadFile(chart);
  ASSERT_GT(whole.size(), 1000u);
  WriteBytes(dir + "/cut.png", whole.substr(0, whole.size() / 2));
  std::filesystem::create_directories(dir + "/a-folder.png");
  // A dot stream whose header gives a size other than 16 (bytes 12 to 15).
  std::string stream = "DOTGENDS";
  stream += std::string("\x01\x00\x00\x00\x14\x00\x00\x00", 8);
  WriteBytes(dir + "/header.dots", stream);
  std::string later = "DOTGENDS";
  later += std::string("\x02\x00\x00\x00\x10\x00\x00\x00", 8);
  WriteBytes(dir + "/version.dots", later);
  ModuleCopy damaged(dir + "/damaged.res");
  // Byte 15 of resource 2000/798 (table 698, the matrix offsets): the high byte of its
  // declared size. Its place comes from the module's directory.
  const size_t offsets = ResourceOffset(ReadFile(DOTGEN_DATAMODULE_RES), 2000, 798);
  ASSERT_NE(offsets, 0u);
  ASSERT_TRUE(damaged.Xor(offsets + 15, 0xF8));
  std::filesystem::copy_file(DOTGEN_DATAMODULE_RES, dir + "/alone.res");
  std::filesystem::copy_file(DOTGEN_DATAMODULE_RES, dir + "/other.res");
  std::filesystem::copy_file(
      dotgen::datamodule::ChecksumPathOf(DOTGEN_DATAMODULE_EXT_RES), dir + "/other.sums");

  const struct {
    const char* what;
    std::string args;
    std::string message;  // the whole line after "dotgen: ", or its start when it ends in '*'
  } cases[] = {
      {"empty picture", "halftone " + dir + "/empty.png -o " + dir + "/o",
       "cannot read " + dir + "/empty.png: the file is empty"},
      {"picture that is a directory", "halftone " + dir + "/a-folder.png -o " + dir + "/o",
       "cannot read " + dir + "/a-folder.png: a directory, not a PNG file"},
      {"picture that is no PNG", "halftone " + dir + "/text.png -o " + dir + "/o",
       "cannot read " + dir + "/text.png: not a PNG file"},
      {"picture of no bytes", "halftone /dev/null -o " + dir + "/o",
       "cannot read /dev/null: the file is empty"},
      {"picture cut short", "halftone " + dir + "/cut.png -o " + dir + "/o",
       "cannot decode " + dir + "/cut.png: the file ends before the image"},
      {"output folder that is a file", "halftone " + chart + " -o " + dir + "/a-file",
       "cannot create the folder " + dir + "/a-file: a file of that name is there, not a folder"},
      {"output folder that is a device", "halftone " + chart + " -o /dev/full",
       "cannot create the folder /dev/full: a file of that name is there, not a folder"},
      {"output folder under a file", "halftone " + chart + " -o " + dir + "/a-file/sub",
       "cannot create the folder " + dir + "/a-file/sub: " + dir + "/a-file is a file, not a folder"},
      {"full disk", "slut --res 720x720 --bits 2 --media 103 -o /dev/full",
       "cannot write /dev/full: No space left on device"},
      {"write into a missing folder",
       "slut --res 720x720 --bits 2 --media 103 -o " + dir + "/none/slut.bin",
       "cannot write " + dir + "/none/slut.bin: No such file or directory"},
      {"no setting serves", "halftone " + chart + " -o " + dir + "/o --res 300x300",
       "no print setting serves --res 300x300 --bits 2; 'dotgen settings' lists the settings "
       "(or add --verbose)"},
      {"stream header size", "show " + dir + "/header.dots -o " + dir + "/o",
       "*the dot stream's header gives its size as 20 bytes, not 16"},
      {"stream version", "show " + dir + "/version.dots -o " + dir + "/o",
       "*dot stream version 2 is not read here"},
      {"damaged module", "settings --module " + dir + "/damaged.res",
       "data module " + dir + "/damaged.res is damaged: resource 2000/798 (table 698) does "
       "not match its checksum"},
      {"empty module", "settings --module " + dir + "/empty.png",
       "cannot map data module " + dir + "/empty.png: the file is empty"},
      {"module that is a directory", "settings --module " + dir + "/a-folder.png",
       "cannot map data module " + dir + "/a-folder.png: a directory"},
      {"module that is no module", "settings --module " + dir + "/text.png",
       "data module " + dir + "/text.png is not a data module image"},
      {"module without its checksums", "settings --module " + dir + "/alone.res",
       "data module " + dir + "/alone.res cannot be checked: " + dir +
           "/alone.sums: No such file or directory"},
      {"module with another module's checksums", "settings --module " + dir + "/other.res",
       "data module " + dir + "/other.res is not the image its checksums describe (" + dir +
           "/other.sums)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CliRun run = RunDotgen(c.args);
    EXPECT_EQ(run.exitCode, 1) << run.out;
    EXPECT_EQ(Lines(run.out), 1) << run.out;
    if (c.message[0] == '*') {
      // The stream's messages may come with the file's name.
      EXPECT_EQ(run.out.rfind("dotgen: ", 0), 0u) << run.out;
      EXPECT_NE(run.out.find(c.message.substr(1)), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, "dotgen: " + c.message + "\n");
    }
  }
  // Nothing written (a picture cut short is found once the output folder is made).
  EXPECT_TRUE(!std::filesystem::exists(dir + "/o") || std::filesystem::is_empty(dir + "/o"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
  // A header of the wrong size is not blamed on its version, which is 1.
  EXPECT_EQ(RunDotgen("show " + dir + "/header.dots -o " + dir + "/o").out.find("version"),
            std::string::npos);
  // With --verbose the settings that serve follow the line.
  CliRun verbose = RunDotgen("halftone " + chart + " -o " + dir + "/o --res 300x300 --verbose");
  EXPECT_EQ(verbose.exitCode, 1);
  EXPECT_EQ(verbose.out.rfind("dotgen: no print setting serves --res 300x300 --bits 2; served:\n",
                              0),
            0u)
      << verbose.out;
  EXPECT_EQ(Lines(verbose.out), 1 + 16) << verbose.out;
}

}  // namespace
