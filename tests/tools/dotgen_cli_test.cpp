// The dotgen host as a user runs it: listing, queries, halftoning and its errors.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "support/host_cli.h"
#include "tools/soft_proof.h"

namespace {

using namespace dotgen::test_host;

TEST(DotgenCli, SettingsListsEveryRowOfTheModule) {
  CliRun run = RunDotgen("settings");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("ID table version 521, 16 rows"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PlainPaper"), std::string::npos);
  // Then one line per row with the output profile it prints with: its colour block's,
  // or, where its dot table prints otherwise than the block's reference table (one-bit
  // dots, fine drops, dot sizes per ink), the profile of the pair, which names its dot
  // tables.
  const struct {
    int row, block, dotTable;
    const char* profile;  // the description after "dotgen MEDIA, colour block N"
  } rows[] = {
      {0, 11, 211, ""},          {1, 11, 212, ""},
      {2, 12, 213, ""},          {3, 12, 214, ""},
      {4, 14, 215, ""},          {5, 14, 216, ", dot table 216"},
      {6, 21, 217, ""},          {7, 21, 218, ""},
      {8, 11, 219, ", dot tables 219 and 220"},
      {9, 11, 220, ", dot tables 219 and 220"},
      {10, 15, 221, ""},         {11, 19, 222, ""},
      {12, 15, 223, ", dot table 223"},
      {13, 15, 224, ", dot table 224"},
      {14, 17, 225, ""},         {15, 17, 226, ", dot table 226"},
  };
  for (const auto& r : rows) {
    const std::string head = "row " + std::to_string(r.row) + ", colour block " +
                             std::to_string(r.block) + ", dot table " +
                             std::to_string(r.dotTable) + ": output profile, ";
    const size_t at = run.out.find(head);
    ASSERT_NE(at, std::string::npos) << head << "\n" << run.out;
    const std::string rest = run.out.substr(at, run.out.find('\n', at) - at);
    EXPECT_NE(rest.find("ICC 2.4, CMYK to Lab"), std::string::npos) << rest;
    EXPECT_NE(rest.find(", colour block " + std::to_string(r.block) + r.profile + "\""),
              std::string::npos)
        << rest;
  }
  EXPECT_EQ(Lines(run.out), 3 + 16 + 16);
}

TEST(DotgenCli, SettingsListsTheExtendedModuleFoundNextToTheBinary) {
  // A bare file name that is not in the working folder comes from the build's
  // module folder, the file and the library alike.
  for (const char* module : {"dottab_ext.res", "libdottab_ext.so"}) {
    SCOPED_TRACE(module);
    CliRun run = RunDotgen(std::string("settings --module ") + module);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find("ID table version 521, 20 rows"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(module), std::string::npos) << run.out;
    int extendRows = 0;
    for (size_t at = run.out.find(" EXTEND "); at != std::string::npos;
         at = run.out.find(" EXTEND ", at + 1)) {
      ++extendRows;
    }
    EXPECT_EQ(extendRows, 14);
    int baseRows = 0;
    for (size_t at = run.out.find(" BASE "); at != std::string::npos;
         at = run.out.find(" BASE ", at + 1)) {
      ++baseRows;
    }
    EXPECT_EQ(baseRows, 6);  // the classic rows of sub-types 1 to 3
    // One line per row, by the block it names: the ink blocks with grey profiles, block
    // 11 (also stored as 1011) with the documented module's profile of block 11, and
    // the RGB block, which the engines do not print, without one and saying why.
    const struct {
      int block;
      const char* line;
    } blocks[] = {
        {41,
         "output profile, * bytes, ICC 2.4, Gray to Lab, \"dotgen PhotoGlossy, ink block 41 "
         "(8 inks, grey input)\""},
        {42,
         "output profile, * bytes, ICC 2.4, Gray to Lab, \"dotgen PlainPaper, ink block 42 "
         "(8 inks, grey input)\""},
        {43,
         "output profile, * bytes, ICC 2.4, Gray to Lab, \"dotgen PhotoGlossy, ink block 43 "
         "(10 inks, grey input)\""},
        {11,
         "output profile, * bytes, ICC 2.4, CMYK to Lab, \"dotgen PlainPaper, colour block 11\""},
        {1011,
         "output profile, * bytes, ICC 2.4, CMYK to Lab, \"dotgen PlainPaper, colour block 11\""},
        {31, "no output profile (an RGB block: the engines print no three-input table)"},
    };
    int rowsListed = 0;
    for (const auto& b : blocks) {
      const std::string head = ", colour block " + std::to_string(b.block) + ", dot table ";
      size_t at = run.out.find(head);
      ASSERT_NE(at, std::string::npos) << head << "\n" << run.out;
      for (; at != std::string::npos; at = run.out.find(head, at + 1)) {
        ++rowsListed;
        at = run.out.find(": ", at) + 2;
        const std::string line = run.out.substr(at, run.out.find('\n', at) - at);
        // The size is the one part that is not fixed text.
        const std::string want = b.line;
        const size_t star = want.find('*');
        if (star == std::string::npos) {
          EXPECT_EQ(line, want);
        } else {
          EXPECT_EQ(line.substr(0, star), want.substr(0, star)) << line;
          EXPECT_GT(std::atoi(line.c_str() + star), 1000) << line;
          EXPECT_NE(line.find(want.substr(star + 1)), std::string::npos) << line;
        }
      }
    }
    EXPECT_EQ(rowsListed, 20);
    EXPECT_EQ(Lines(run.out), 3 + 20 + 20);
  }
  CliRun missing = RunDotgen("settings --module dottab_none.res");
  EXPECT_NE(missing.exitCode, 0);
}

// The usage lists what the loaded module serves: every setting line is a row that
// halftones, and the ink-set rows listed are exactly those a context opens with.
TEST(DotgenCli, UsageListsWhatTheModuleServes) {
  const CliRun help = RunDotgen("--help");
  ASSERT_EQ(help.exitCode, 0) << help.out;
  const size_t at = help.out.find("\n  --inks");
  ASSERT_NE(at, std::string::npos) << help.out;
  std::istringstream listed(help.out.substr(at + 9, help.out.find('\n', at + 1) - at - 9));
  std::vector<int> inks;
  for (int row; listed >> row;) inks.push_back(row);
  ASSERT_FALSE(inks.empty()) << help.out;
  for (int row = 0; row < 24; ++row) {
    if (HalftoneOutColorNum(row) <= 0) continue;
    const bool served = std::find(inks.begin(), inks.end(), row) != inks.end();
    const CliRun size = RunDotgen("worksize --res 720x720 --bits 2 --inks " + std::to_string(row));
    EXPECT_EQ(size.exitCode == 0, served) << "ink-set row " << row << ": " << size.out;
  }
  int settings = 0;
  for (size_t line = help.out.find("\n  --res "); line != std::string::npos;
       line = help.out.find("\n  --res ", line + 1), ++settings) {
    const std::string args = help.out.substr(line + 3, help.out.find(" (", line) - line - 3);
    EXPECT_EQ(RunDotgen("worksize " + args).exitCode, 0) << args;
  }
  EXPECT_EQ(settings, 16);
}

TEST(DotgenCli, OrderAndWorkSizeAnswer) {
  CliRun order = RunDotgen("order --inks 9");
  ASSERT_EQ(order.exitCode, 0) << order.out;
  EXPECT_NE(order.out.find("8 planes"), std::string::npos) << order.out;
  EXPECT_NE(order.out.find(": 1 2 3 0 4 5 7 11"), std::string::npos) << order.out;
  CliRun size = RunDotgen("worksize --res 720x720 --bits 2");
  ASSERT_EQ(size.exitCode, 0) << size.out;
  EXPECT_NE(size.out.find(" bytes"), std::string::npos);
}

TEST(DotgenCli, SlutListsEveryChunkAndWritesTheBlock) {
  const std::string file = testing::TempDir() + "dotgen-cli-slut.bin";
  CliRun run = RunDotgen("slut --res 720x720 --bits 2 --media 103 -o " + file);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.rfind("E3 S-LUT: 8925768 bytes\n", 0), 0u) << run.out;
  EXPECT_EQ(Lines(run.out), 2 + 20) << run.out;
  EXPECT_NE(run.out.find("0x10004       1572  ink 0, 3 sizes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("matrix 512 x 512"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("I = 8, n = 32, row 9"), std::string::npos) << run.out;
  EXPECT_EQ(std::filesystem::file_size(file), 8925768u);
  std::filesystem::remove(file);

  // Refusals name the status and write nothing.
  CliRun separated = RunDotgen("slut --res 720x720 --media 103 --input separated -o " + file);
  EXPECT_NE(separated.exitCode, 0);
  EXPECT_NE(separated.out.find("HT_ERR_PARAM (512)"), std::string::npos) << separated.out;
  CliRun plain = RunDotgen("slut --res 720x720 --media 100");
  EXPECT_NE(plain.exitCode, 0);
  EXPECT_NE(plain.out.find("HT_ERR_MODE (768)"), std::string::npos) << plain.out;
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(DotgenCli, SlutOfTheExtendedRows) {
  const std::string file = testing::TempDir() + "dotgen-cli-slut-ext.bin";
  // Ten inks at 720 x 720, two bits: the ink table, ten channel chunks, level map,
  // a 512 x 512 matrix, ten offset chunks and the end.
  CliRun run = RunDotgen("slut --doc extended --inks 16 --res 720x720 --bits 2 -o " + file);
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_EQ(run.out.rfind("setting row 10 (SCREEN PhotoGlossy, 720x720, 2 bit", 0), 0u) << run.out;
  const size_t head = run.out.find("E3 S-LUT: ");
  ASSERT_NE(head, std::string::npos) << run.out;
  const uint64_t size = std::stoull(run.out.substr(head + 10));
  EXPECT_EQ(std::filesystem::file_size(file), size);
  EXPECT_EQ(Lines(run.out), 1 + 2 + 24) << run.out;
  EXPECT_NE(run.out.find("0x2       5136  ink table, 10 inks x 256 rows, layout 16"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("0x10004       3140  ink 0, 3 sizes x 512"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0x1000a       3140  ink 15, 3 sizes"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("level map, 256 levels 0 .. 255"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0x30001     524304  matrix 512 x 512"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("0x3000c          8  offsets of slot 9"), std::string::npos) << run.out;
  std::filesystem::remove(file);

  // Eight inks at one bit: one dot size per channel.
  CliRun one = RunDotgen("slut --doc extended --res 720x720 --bits 1");
  ASSERT_EQ(one.exitCode, 0) << one.out;
  EXPECT_EQ(Lines(one.out), 1 + 2 + 20) << one.out;
  EXPECT_NE(one.out.find("0x10001       1068  ink 1, 1 size x 512"), std::string::npos) << one.out;

  CliRun layout = RunDotgen("slut --doc extended --inks 15");
  EXPECT_NE(layout.exitCode, 0);
  EXPECT_NE(layout.out.find("--inks 9"), std::string::npos) << layout.out;
  CliRun none = RunDotgen("slut --doc extended --res 100x100 -o " + file);
  EXPECT_NE(none.exitCode, 0);
  EXPECT_NE(none.out.find("no extended screen row"), std::string::npos) << none.out;
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(DotgenCli, ErrorsAreOneLineAndNonZero) {
  const std::string chart = std::string(DOTGEN_CHART);
  const struct {
    const char* what;
    std::string args;
  } cases[] = {
      {"unknown option", "halftone " + chart + " -o /tmp/x --bogus"},
      {"missing input", "halftone /nonexistent/in.png -o /tmp/dotgen-cli-missing"},
      {"not a PNG", "halftone " + std::string(DOTGEN_CLI) + " -o /tmp/dotgen-cli-bad"},
      {"no setting serves", "halftone " + chart + " -o /tmp/x --res 300x300"},
      {"bad bits", "halftone " + chart + " -o /tmp/x --bits 3"},
      {"missing module", "settings --module /nonexistent/dottab.res"},
      {"unknown command", "frobnicate"},
  };
  for (const auto& c : cases) {
    CliRun run = RunDotgen(c.args);
    EXPECT_NE(run.exitCode, 0) << c.what;
    EXPECT_EQ(run.out.rfind("dotgen: ", 0), 0u) << c.what << ": " << run.out;
    EXPECT_EQ(Lines(run.out), 1) << c.what;
  }
}

// Width and height of a PGM or PBM file.
bool PlaneSize(const std::string& path, int* width, int* height, std::string* magic) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  in >> *magic >> *width >> *height;
  return static_cast<bool>(in);
}

TEST(DotgenCli, HalftoneWritesOnePlanePerInkAndAPreview) {
  for (int bits : {1, 2}) {
    // A folder whose parents do not exist yet is created with them.
    const std::string top = "/tmp/dotgen-cli-" + std::to_string(bits);
    ASSERT_EQ(std::system(("rm -rf " + top).c_str()), 0);
    const std::string dir = top + "/nested/out";
    const std::string res = bits == 1 ? "720x720" : "1440x720";
    CliRun run = RunDotgen("halftone " + std::string(DOTGEN_CHART) + " -o " + dir + " --res " +
                           res + " --bits " + std::to_string(bits) + " --inks 15");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (int code : {1, 2, 3, 0, 4, 5, 14, 15}) {
      int w = 0, h = 0;
      std::string magic;
      const std::string plane = dir + "/ink" + std::to_string(code) + (bits == 2 ? ".pgm" : ".pbm");
      ASSERT_TRUE(PlaneSize(plane, &w, &h, &magic)) << plane;
      EXPECT_EQ(magic, bits == 2 ? "P5" : "P4");
      EXPECT_EQ(w, 2400);
      EXPECT_EQ(h, 1200);
    }
    std::ifstream preview(dir + "/preview.png", std::ios::binary);
    char sig[8] = {};
    preview.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  }
}

// Share of pixels with a dot in columns [x0, x1) of a plane.
double Coverage(const std::vector<uint8_t>& codes, int width, int height, int x0, int x1) {
  size_t dots = 0;
  for (int y = 0; y < height; ++y)
    for (int x = x0; x < x1; ++x) dots += codes[size_t(y) * width + x] != 0;
  return double(dots) / (double(height) * (x1 - x0));
}

// Ink laid down in columns [x0, x1): a dot counts by its size (small, medium, large).
double Amount(const std::vector<uint8_t>& codes, int width, int height, int x0, int x1, int bits) {
  const double size[4] = {0.0, 0.35, 0.65, 1.0};
  double sum = 0;
  for (int y = 0; y < height; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint8_t c = codes[size_t(y) * width + x];
      sum += bits == 2 ? size[c & 3] : (c ? 1.0 : 0.0);
    }
  return sum / (double(height) * (x1 - x0));
}

TEST(DotgenCli, CoverageFollowsTheImage) {
  for (int bits : {1, 2}) {
    const std::string res = bits == 1 ? "720x720" : "1440x720";
    for (const char* pattern : {"white", "black", "ramp"}) {
      const std::string png = std::string("/tmp/dotgen-cli-") + pattern + ".png";
      ASSERT_EQ(
          std::system((std::string(DOTGEN_MAKE_CHART) + " " + png + " 256 64 " + pattern).c_str()),
          0);
      const std::string dir = "/tmp/dotgen-cli-cover-" + std::string(pattern);
      // The ink amounts below follow the naive conversion's black.
      CliRun run = RunDotgen("halftone " + png + " -o " + dir + " --res " + res + " --bits " +
                             std::to_string(bits) + " --inks 15 --colour naive");
      ASSERT_EQ(run.exitCode, 0) << run.out;
      int w = 0, h = 0;
      const char* ext = bits == 2 ? ".pgm" : ".pbm";
      if (std::string(pattern) == "white") {
        for (int code : {1, 2, 3, 0, 4, 5, 14, 15}) {
          auto codes = PlaneCodes(dir + "/ink" + std::to_string(code) + ext, &w, &h);
          EXPECT_EQ(Coverage(codes, w, h, 0, w), 0.0) << "white paper gets no ink " << code;
        }
      } else if (std::string(pattern) == "black") {
        auto black = PlaneCodes(dir + "/ink0" + std::string(ext), &w, &h);
        EXPECT_GT(Coverage(black, w, h, 0, w), 0.5) << "black ink on a black page, bits " << bits;
      } else {
        // From black (left) to white (right): the light the black and grey inks let
        // through (each ink passing 1 - coverage * darkness, coverage weighted by dot
        // size) rises from band to band.
        const struct {
          int code;
          double darkness;
        } inks[] = {{0, 0.9}, {14, 0.55}, {15, 0.28}};
        double previous = -1.0;
        for (int band = 0; band < 8; ++band) {
          double light = 1.0;
          for (const auto& ink : inks) {
            auto codes = PlaneCodes(dir + "/ink" + std::to_string(ink.code) + ext, &w, &h);
            light *=
                1.0 - ink.darkness * Amount(codes, w, h, band * w / 8, (band + 1) * w / 8, bits);
          }
          EXPECT_GE(light, previous - 0.02) << "band " << band << ", bits " << bits;
          previous = light;
        }
        auto black = PlaneCodes(dir + "/ink0" + std::string(ext), &w, &h);
        EXPECT_LT(Coverage(black, w, h, w - w / 32, w), 0.01) << "the white end of the ramp";
      }
    }
  }
}

// The streamed job on PNGs the tests write themselves.

constexpr int kInks15[] = {1, 2, 3, 0, 4, 5, 14, 15};  // planes of ink-set row 15

// An 8-bit RGB picture with ramps and mixed colours, so that every ink gets dots.
TestPng Picture(int width, int height) {
  TestPng image = Layout(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.samples.push_back(static_cast<uint16_t>((x * 7 + y * 3) & 255));
      image.samples.push_back(static_cast<uint16_t>((x * x + y * 5) & 255));
      image.samples.push_back(static_cast<uint16_t>((255 - 2 * y + x) & 255));
    }
  }
  return image;
}

// A plane file split into its rows; `exact` is false when the file is shorter or
// longer than its header says.
struct PlaneFile {
  std::string magic;
  int width = 0, height = 0;
  std::vector<std::string> rows;
  bool exact = false;
};

PlaneFile ReadPlane(const std::string& path) {
  PlaneFile plane;
  std::istringstream in(ReadFile(path));
  int maxval = 1;
  in >> plane.magic >> plane.width >> plane.height;
  if (plane.magic == "P5") in >> maxval;
  in.get();
  const size_t rowBytes = plane.magic == "P5" ? plane.width : (plane.width + 7) / 8;
  std::string row(rowBytes, '\0');
  for (int y = 0; y < plane.height && in.read(row.data(), rowBytes); ++y) plane.rows.push_back(row);
  plane.exact = static_cast<int>(plane.rows.size()) == plane.height && in.peek() == EOF;
  return plane;
}

// Halftones `png` into `dir` with the settings for `bits`; extra options appended.
CliRun Halftone(const std::string& png, const std::string& dir, int bits,
                const std::string& extra = "") {
  return RunDotgen("halftone " + png + " -o " + dir +
                   (bits == 2 ? " --res 1440x720" : " --res 720x720") + " --bits " +
                   std::to_string(bits) + " --inks 15 " + extra);
}

// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> Folder(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  }
  return files;
}

// The image goes through the job in bands of lines; a page's first lines must come
// out the same whatever follows them, so a short page equals the top of a taller one.
// With one line per call that holds for every line; with two, a page of odd height
// ends with a one-line call, whose line may differ.
TEST(DotgenCli, ShortPagesEqualTheTopOfATallerPage) {
  const std::string top = "/tmp/dotgen-cli-bands";
  ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
  const int width = 150, tall = 200;  // 150: a partly filled last byte at one and two bits
  ASSERT_TRUE(WriteTestPng(top + "/tall.png", Picture(width, tall)));
  for (int height : {1, 65, 133}) {
    ASSERT_TRUE(WriteTestPng(top + "/h" + std::to_string(height) + ".png", Picture(width, height)));
  }
  for (int bits : {1, 2}) {
    for (int linesPerCall : {1, 2}) {
      const std::string options = "--lines-per-call " + std::to_string(linesPerCall);
      const std::string tallDir = top + "/tall-" + std::to_string(bits) + options.substr(17);
      CliRun run = Halftone(top + "/tall.png", tallDir, bits, options);
      ASSERT_EQ(run.exitCode, 0) << run.out;
      for (int height : {1, 65, 133}) {
        const std::string name = "h" + std::to_string(height);
        const std::string dir = top + "/" + name + "-" + std::to_string(bits) + options.substr(17);
        CliRun shortRun = Halftone(top + "/" + name + ".png", dir, bits, options);
        ASSERT_EQ(shortRun.exitCode, 0) << shortRun.out;
        const int same = linesPerCall == 1 || height % 2 == 0 ? height : height - 1;
        for (int ink : kInks15) {
          const PlaneFile a = ReadPlane(Plane(tallDir, ink, bits));
          const PlaneFile b = ReadPlane(Plane(dir, ink, bits));
          const std::string what = name + ", ink " + std::to_string(ink) + ", bits " +
                                   std::to_string(bits) + ", " + options;
          ASSERT_TRUE(b.exact) << what;
          EXPECT_EQ(b.magic, bits == 2 ? "P5" : "P4") << what;
          EXPECT_EQ(b.width, width) << what;
          EXPECT_EQ(b.height, height) << what;
          for (int y = 0; y < same; ++y) EXPECT_EQ(a.rows[y], b.rows[y]) << what << ", line " << y;
        }
      }
    }
  }
}

// Separated input is halftoned in pixel pairs; an odd line width gets one pixel without
// ink at its end, so its planes equal those of the same image one white column wider.
TEST(DotgenCli, SeparatedInputOfOddWidthEqualsTheImageWithAWhiteColumn) {
  const std::string top = "/tmp/dotgen-cli-odd";
  ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
  const int width = 333, height = 40;
  const TestPng odd = Picture(width, height);
  TestPng wide = Layout(width + 1, height);
  for (int y = 0; y < height; ++y) {
    const auto row = odd.samples.begin() + size_t{3} * width * y;
    wide.samples.insert(wide.samples.end(), row, row + 3 * width);
    wide.samples.insert(wide.samples.end(), {255, 255, 255});
  }
  ASSERT_TRUE(WriteTestPng(top + "/odd.png", odd));
  ASSERT_TRUE(WriteTestPng(top + "/wide.png", wide));
  for (int bits : {1, 2}) {
    const std::string tag = std::to_string(bits);
    CliRun a = Halftone(top + "/odd.png", top + "/odd" + tag, bits, "--input separated");
    ASSERT_EQ(a.exitCode, 0) << a.out;
    CliRun b = Halftone(top + "/wide.png", top + "/wide" + tag, bits, "--input separated");
    ASSERT_EQ(b.exitCode, 0) << b.out;
    for (int ink : kInks15) {
      const PlaneFile got = ReadPlane(Plane(top + "/odd" + tag, ink, bits));
      const PlaneFile want = ReadPlane(Plane(top + "/wide" + tag, ink, bits));
      ASSERT_TRUE(got.exact && want.exact);
      ASSERT_EQ(got.width, width);
      ASSERT_EQ(got.height, height);
      for (int y = 0; y < height; ++y) {
        // The wider plane's rows hold one more pixel; in a one-bit row it shares the
        // last byte, whose unused bits are 0 in the narrower plane.
        std::string expected = want.rows[y].substr(0, got.rows[y].size());
        if (bits == 1) expected.back() = static_cast<char>(expected.back() & 0xF8);
        EXPECT_EQ(got.rows[y], expected) << "ink " << ink << ", bits " << bits << ", line " << y;
      }
    }
  }
}

// The summary's dot counts come from the same packed rows as the plane files.
TEST(DotgenCli, SummaryCountsTheDotsOfThePlaneFiles) {
  const std::string top = "/tmp/dotgen-cli-counts";
  ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
  ASSERT_TRUE(WriteTestPng(top + "/in.png", Picture(150, 133)));
  for (int bits : {1, 2}) {
    const std::string dir = top + "/" + std::to_string(bits);
    CliRun run = Halftone(top + "/in.png", dir, bits);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    for (int ink : kInks15) {
      int w = 0, h = 0;
      size_t dots = 0;
      for (uint8_t code : PlaneCodes(Plane(dir, ink, bits), &w, &h)) dots += code != 0;
      EXPECT_GT(dots, 0u) << "ink " << ink;
      char line[64];
      std::snprintf(line, sizeof line, "ink %3d: %zu dots", ink, dots);
      EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
  }
}

// Pages before the last are halftoned but not written; every page starts the noise
// afresh, so two pages give the planes of one. Runs repeat byte for byte. The same on
// the extended rows' error diffusion, whose page end also clears the diffusion rows.
TEST(DotgenCli, RunsRepeatAndALaterPageEqualsTheFirst) {
  for (const std::string rows : {"", "--doc extended --method ed --inks 9"}) {
    SCOPED_TRACE(rows);
    const std::string top = "/tmp/dotgen-cli-pages";
    ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
    ASSERT_TRUE(WriteTestPng(top + "/in.png", Picture(150, 200)));
    CliRun once = Halftone(top + "/in.png", top + "/a", 2, rows);
    CliRun again = Halftone(top + "/in.png", top + "/b", 2, rows);
    CliRun twoPages = Halftone(top + "/in.png", top + "/c", 2, rows + " --pages 2");
    ASSERT_EQ(once.exitCode, 0) << once.out;
    ASSERT_EQ(again.exitCode, 0) << again.out;
    ASSERT_EQ(twoPages.exitCode, 0) << twoPages.out;
    if (rows.empty()) {
      EXPECT_NE(twoPages.out.find(", 2 page(s),"), std::string::npos) << twoPages.out;
    }
    const auto a = Folder(top + "/a");
    EXPECT_EQ(a.size(), 9u);  // eight planes and the preview
    EXPECT_EQ(a, Folder(top + "/b"));
    EXPECT_EQ(a, Folder(top + "/c"));
  }
}

// Every PNG layout reads as the 8-bit RGB image it stands for: depths are scaled,
// grey is copied to R, G and B, palettes are looked up, and alpha composites onto
// white (a transparent pixel is white, an opaque one keeps its colour).
TEST(DotgenCli, EveryPngLayoutGivesThePlanesOfItsEightBitRgbEquivalent) {
  const std::string top = "/tmp/dotgen-cli-layouts";
  ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
  constexpr int w = 61, h = 37;
  const TestPng rgb = Picture(w, h);
  auto pixel = [&rgb](size_t i, int c) { return rgb.samples[3 * i + c]; };
  auto transparent = [](size_t i) { return ((i % w) / 4 + (i / w) / 4) % 2 == 1; };
  auto layout = [](int depth, int colourType) { return Layout(w, h, depth, colourType); };
  // Per pixel: the layout's samples from the picture, and the RGB it must read as.
  struct Case {
    std::string what;
    TestPng image, equivalent;
  };
  std::vector<Case> cases;
  auto add = [&](const std::string& what, TestPng image, auto fill) {
    TestPng equivalent = layout(8, PNG_COLOR_TYPE_RGB);
    for (size_t i = 0; i < size_t(w) * h; ++i) {
      uint16_t out[3];
      fill(i, image.samples, out);
      equivalent.samples.insert(equivalent.samples.end(), out, out + 3);
    }
    cases.push_back(Case{what, image, equivalent});
  };
  auto same = [&](size_t i, uint16_t out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = pixel(i, c);
  };
  for (bool interlaced : {false, true}) {
    TestPng image = layout(8, PNG_COLOR_TYPE_RGB);
    image.interlaced = interlaced;
    add(interlaced ? "interlaced RGB" : "RGB", image, [&](size_t i, auto& s, uint16_t out[3]) {
      for (int c = 0; c < 3; ++c) s.push_back(pixel(i, c));
      same(i, out);
    });
  }
  add("16-bit RGB", layout(16, PNG_COLOR_TYPE_RGB), [&](size_t i, auto& s, uint16_t out[3]) {
    for (int c = 0; c < 3; ++c) s.push_back(static_cast<uint16_t>(pixel(i, c) * 257));
    same(i, out);
  });
  for (int depth : {8, 16}) {
    for (bool interlaced : {false, true}) {
      TestPng image = layout(depth, PNG_COLOR_TYPE_RGB_ALPHA);
      image.interlaced = interlaced;
      const uint16_t scale = depth == 16 ? 257 : 1;
      add(std::to_string(depth) + "-bit RGBA" + (interlaced ? ", interlaced" : ""), image,
          [&, scale](size_t i, auto& s, uint16_t out[3]) {
            for (int c = 0; c < 3; ++c) s.push_back(static_cast<uint16_t>(pixel(i, c) * scale));
            s.push_back(static_cast<uint16_t>(transparent(i) ? 0 : 255 * scale));
            for (int c = 0; c < 3; ++c) out[c] = transparent(i) ? 255 : pixel(i, c);
          });
    }
  }
  for (int depth : {1, 2, 4, 8, 16}) {
    const int top = (1 << depth) - 1;
    add(std::to_string(depth) + "-bit grey", layout(depth, PNG_COLOR_TYPE_GRAY),
        [&, top](size_t i, auto& s, uint16_t out[3]) {
          const uint16_t v = static_cast<uint16_t>(pixel(i, 1) * top / 255);
          s.push_back(v);
          out[0] = out[1] = out[2] = static_cast<uint16_t>(depth == 16 ? v / 257 : v * 255 / top);
        });
  }
  add("grey and alpha", layout(8, PNG_COLOR_TYPE_GRAY_ALPHA),
      [&](size_t i, auto& s, uint16_t out[3]) {
        s.push_back(pixel(i, 0));
        s.push_back(transparent(i) ? 0 : 255);
        out[0] = out[1] = out[2] = transparent(i) ? 255 : pixel(i, 0);
      });
  for (int depth : {4, 8}) {
    for (bool withAlpha : {false, true}) {
      TestPng image = layout(depth, PNG_COLOR_TYPE_PALETTE);
      const int colours = depth == 4 ? 16 : 200;
      for (int k = 0; k < colours; ++k) {
        image.palette.push_back(png_color{static_cast<png_byte>(k * 37),
                                          static_cast<png_byte>(k * 11),
                                          static_cast<png_byte>(255 - k)});
        if (withAlpha) image.paletteAlpha.push_back(k % 3 == 0 ? 0 : 255);
      }
      add(std::to_string(depth) + "-bit palette" + (withAlpha ? " with transparent entries" : ""),
          image,
          [&, colours, withAlpha, palette = image.palette](size_t i, auto& s, uint16_t out[3]) {
            const int k = static_cast<int>((pixel(i, 0) + pixel(i, 2)) % colours);
            s.push_back(static_cast<uint16_t>(k));
            const bool clear = withAlpha && k % 3 == 0;
            out[0] = clear ? 255 : palette[k].red;
            out[1] = clear ? 255 : palette[k].green;
            out[2] = clear ? 255 : palette[k].blue;
          });
    }
  }
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteTestPng(top + "/layout.png", c.image)) << c.what;
    ASSERT_TRUE(WriteTestPng(top + "/rgb.png", c.equivalent)) << c.what;
    CliRun layoutRun = Halftone(top + "/layout.png", top + "/layout", 2);
    CliRun rgbRun = Halftone(top + "/rgb.png", top + "/rgb", 2);
    ASSERT_EQ(layoutRun.exitCode, 0) << c.what << ": " << layoutRun.out;
    ASSERT_EQ(rgbRun.exitCode, 0) << c.what << ": " << rgbRun.out;
    for (int ink : kInks15) {
      EXPECT_EQ(ReadFile(Plane(top + "/layout", ink, 2)), ReadFile(Plane(top + "/rgb", ink, 2)))
          << c.what << ", ink " << ink;
    }
  }
}

// A file that breaks off halfway fails the job after some bands have been written:
// one line, a non-zero exit, and the folder as it was before (the planes of an
// earlier run intact, no partial files). On the classic rows and on the extended ones,
// 8-bit RGB pixels and 16-bit separated inks.
TEST(DotgenCli, ABrokenImageLeavesTheFolderAsItWas) {
  const struct {
    int depth;
    const char* rows;
  } cases[] = {{8, ""}, {8, "--doc extended --inks 9"}, {16, "--doc extended --inks 16"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.depth) + "-bit " + c.rows);
    const std::string top = "/tmp/dotgen-cli-broken";
    ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
    TestPng noise = Layout(150, 400, c.depth);
    uint32_t state = 12345;
    for (size_t i = 0; i < size_t(150) * 400 * 3; ++i) {
      state = state * 1103515245u + 12345u;
      noise.samples.push_back(static_cast<uint16_t>(state >> (c.depth == 16 ? 16 : 24)));
    }
    ASSERT_TRUE(WriteTestPng(top + "/whole.png", noise));
    const std::string bytes = ReadFile(top + "/whole.png");
    std::ofstream(top + "/broken.png", std::ios::binary) << bytes.substr(0, bytes.size() * 7 / 10);

    CliRun earlier = Halftone(top + "/whole.png", top + "/out", 2, c.rows);
    ASSERT_EQ(earlier.exitCode, 0) << earlier.out;
    const auto before = Folder(top + "/out");
    for (const std::string& dir : {top + "/out", top + "/fresh"}) {
      CliRun run = Halftone(top + "/broken.png", dir, 2, c.rows);
      EXPECT_NE(run.exitCode, 0) << dir;
      EXPECT_EQ(run.out.rfind("dotgen: ", 0), 0u) << run.out;
      EXPECT_EQ(Lines(run.out), 1) << run.out;
    }
    EXPECT_EQ(Folder(top + "/out"), before);
    EXPECT_TRUE(Folder(top + "/fresh").empty());
  }
}

// A write that fails (here a temporary name that leads to /dev/full, which refuses
// every byte) stops the job the same way, whichever file it hits, on either kind of
// rows.
TEST(DotgenCli, AFailedWriteLeavesTheFolderAsItWas) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const std::string rows : {"", "--doc extended --inks 9"}) {
    SCOPED_TRACE(rows);
    const std::string top = "/tmp/dotgen-cli-full";
    ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
    ASSERT_TRUE(WriteTestPng(top + "/in.png", Picture(150, 200)));
    CliRun earlier = Halftone(top + "/in.png", top + "/out", 2, rows);
    ASSERT_EQ(earlier.exitCode, 0) << earlier.out;
    const auto before = Folder(top + "/out");
    for (const char* part : {"ink3.pgm.part", "preview.png.part"}) {
      std::filesystem::create_symlink("/dev/full", top + "/out/" + part);
      CliRun run = Halftone(top + "/in.png", top + "/out", 2, rows);
      EXPECT_NE(run.exitCode, 0) << part;
      EXPECT_EQ(run.out.rfind("dotgen: cannot write " + top + "/out/" + part, 0), 0u) << run.out;
      EXPECT_EQ(Lines(run.out), 1) << run.out;
      EXPECT_EQ(Folder(top + "/out"), before) << part;
    }
  }
}

// The preview is the soft proof of the planes: per cell the shares of small, medium
// and large dots of every plane, coloured by the ink model (SoftProof, whose colours
// the flat-patch tests check), in the page's proportions. The job counts dots per
// packed byte and per band of lines; this is the plain per-pixel form. 2503 x 9
// pixels at 720 x 720 take columns of two or three pixels, which do not line up with
// the bytes of either dot depth, and rows of two or three lines; at 1440 x 720 a page
// 301 pixels wide keeps its columns and shows every line on two rows.
TEST(DotgenCli, PreviewIsTheSoftProofOfThePlanesPixelByPixel) {
  const std::string top = "/tmp/dotgen-cli-preview";
  ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
  const struct {
    int width, height, bits;
    uint32_t previewWidth, previewHeight;
  } cases[] = {{2503, 9, 1, 1200, 4}, {2503, 9, 2, 1200, 9}, {301, 9, 2, 301, 18}};
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) +
                             ", bits " + std::to_string(c.bits);
    const std::string png = top + "/in" + std::to_string(c.width) + ".png";
    ASSERT_TRUE(WriteTestPng(png, Picture(c.width, c.height)));
    const std::string dir = top + "/" + std::to_string(c.width) + "-" + std::to_string(c.bits);
    CliRun run = Halftone(png, dir, c.bits);  // PlainPaper rows, paper white
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const RgbPicture preview = ReadRgbPng(dir + "/preview.png");
    ASSERT_EQ(preview.width, c.previewWidth) << what;
    ASSERT_EQ(preview.height, c.previewHeight) << what;
    EXPECT_TRUE(HasSrgbChunk(dir + "/preview.png")) << what;

    const uint32_t pw = preview.width, ph = preview.height;
    const size_t inks = std::size(kInks15);
    // Per cell and plane: dots of each size.
    std::vector<double> counts(size_t{pw} * ph * inks * 3, 0.0);
    std::vector<double> area(size_t{pw} * ph, 0.0);
    auto rowStart = [&](uint32_t r) { return uint64_t{r} * c.height / ph; };
    for (size_t k = 0; k < inks; ++k) {
      int w = 0, h = 0;
      const std::vector<uint8_t> codes = PlaneCodes(Plane(dir, kInks15[k], c.bits), &w, &h);
      for (uint32_t r = 0; r < ph; ++r) {
        const uint64_t end = std::max(rowStart(r) + 1, rowStart(r + 1));
        for (uint64_t y = rowStart(r); y < end; ++y) {
          for (int x = 0; x < c.width; ++x) {
            const size_t cell = size_t{r} * pw + uint64_t(x) * pw / c.width;
            if (k == 0) area[cell] += 1;
            const uint8_t code = codes[y * c.width + x];
            if (code != 0) counts[(cell * inks + k) * 3 + (c.bits == 2 ? code - 1 : 2)] += 1;
          }
        }
      }
    }
    uint8_t codes[std::size(kInks15)];
    for (size_t k = 0; k < inks; ++k) codes[k] = static_cast<uint8_t>(kInks15[k]);
    dotgen::host::ProofSettings settings;
    settings.hRes = c.bits == 2 ? 1440 : 720;
    settings.vRes = 720;
    settings.media = "PlainPaper";
    const dotgen::host::SoftProof proof(codes, static_cast<int32_t>(inks), settings);
    std::vector<dotgen::inkmodel::Xyz> colours;
    for (size_t cell = 0; cell < area.size(); ++cell) {
      std::vector<double> fractions(inks * 3);
      for (size_t i = 0; i < fractions.size(); ++i) {
        fractions[i] = counts[cell * inks * 3 + i] / area[cell];
      }
      colours.push_back(proof.Colour(fractions.data()));
    }
    std::vector<uint8_t> expected(colours.size() * 3);
    proof.ToSrgb(colours.data(), expected.data(), static_cast<uint32_t>(colours.size()));
    int far = 0, dark = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
      far += std::abs(preview.pixels[i] - expected[i]) > 1;  // sums in another order
      dark += expected[i] < 200;
    }
    EXPECT_EQ(far, 0) << what;
    EXPECT_GT(dark, static_cast<int>(pw)) << "the picture leaves ink in the preview, " << what;
  }
}

// Measured ink weights through --ink-measurements on the extended module's sub-type 2
// rows, whose colour table the ink path grades: a heavier cyan prints less cyan, the
// reference weights change nothing.
TEST(DotgenCli, InkMeasurementsGradeTheSubType2Rows) {
  const std::string top = "/tmp/dotgen-cli-measured";
  ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
  ASSERT_TRUE(WriteTestPng(top + "/in.png", Picture(150, 60)));
  auto run = [&top](const std::string& name, const std::string& extra) {
    return RunDotgen("halftone " + top + "/in.png -o " + top + "/" + name +
                     " --module dottab_ext.res --res 720x720 --bits 2 --sub-type 2 " + extra);
  };
  struct Case {
    const char* name;
    std::string option;
  } cases[] = {
      {"plain", ""},
      {"reference", "--ink-measurements 1:50,50,50,50,50,50,50"},
      {"heavy", "--ink-measurements 60,50,50,50,50,50,50"},  // id 1 when left out
      {"light", "--ink-measurements 1:40,50,50,50,50,50,50/40,50,50,50,50,50,50"},
  };
  for (const Case& c : cases) {
    CliRun r = run(c.name, c.option);
    ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.out;
  }
  EXPECT_EQ(Folder(top + "/reference"), Folder(top + "/plain"));
  auto amount = [&top](const char* name, int ink) {
    int w = 0, h = 0;
    const std::vector<uint8_t> codes = PlaneCodes(Plane(top + "/" + name, ink, 2), &w, &h);
    EXPECT_EQ(w, 150);
    return Amount(codes, w, h, 0, w, 2);
  };
  const double cyan = amount("plain", 1);
  ASSERT_GT(cyan, 0.05);
  EXPECT_LT(amount("heavy", 1), cyan);
  EXPECT_GT(amount("light", 1), cyan);
  // Magenta is measured at its reference in every case.
  EXPECT_EQ(ReadFile(Plane(top + "/heavy", 2, 2)), ReadFile(Plane(top + "/plain", 2, 2)));

  // The documented module has no sub-type 2 row.
  CliRun none = RunDotgen("halftone " + top + "/in.png -o " + top +
                          "/none --res 720x720 --bits 2 --sub-type 2");
  EXPECT_NE(none.exitCode, 0);
  EXPECT_NE(none.out.find("--sub-type 2; "), std::string::npos) << none.out;
  EXPECT_EQ(Lines(none.out), 1) << none.out;
  // --verbose lists what is served after the line.
  CliRun served = RunDotgen("halftone " + top + "/in.png -o " + top +
                            "/none --res 720x720 --bits 2 --sub-type 2 --verbose");
  EXPECT_NE(served.exitCode, 0);
  EXPECT_NE(served.out.find("--sub-type 2; served:"), std::string::npos) << served.out;
  // A list the library would ignore is refused by the host.
  const struct {
    const char* what;
    std::string option;
  } refusals[] = {
      {"a weight above 127", "--ink-measurements 128,50"},
      {"a weight that is no number", "--ink-measurements 5x,50"},
      {"an empty weight", "--ink-measurements 50,,50"},
      {"21 weights", "--ink-measurements 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1"},
      {"five records", "--ink-measurements 1/1/1/1/1"},
      {"records of unequal length", "--ink-measurements 50,50/50"},
      {"an id of 254", "--ink-measurements 254:50"},
  };
  for (const auto& c : refusals) {
    CliRun r = run("refused", c.option);
    EXPECT_NE(r.exitCode, 0) << c.what;
    EXPECT_EQ(r.out.rfind("dotgen: ", 0), 0u) << c.what << ": " << r.out;
    EXPECT_EQ(Lines(r.out), 1) << c.what << ": " << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists(top + "/refused/ink1.pgm"));
}


// The extended rows through the host. Every case prints a page whose left half is
// white and whose right half carries one ink or colour: nothing may print on the
// left, and the right half must print on the planes the input feeds.
struct ExtendedCase {
  std::string what;
  std::string options;
  int depth, colourType;
  uint16_t right[3];   // the right half's samples
  int bits, inks;      // bits per dot, planes
  std::vector<int> printing;  // ink codes that must print on the right half
  std::vector<int> blank;     // ink codes that must not print anywhere
};

// A two-half page of `c`'s layout: white on the left, c.right on the right.
TestPng HalvesPng(const ExtendedCase& c, int width, int height) {
  TestPng image = Layout(width, height, c.depth, c.colourType);
  const uint16_t white = c.depth == 16 ? 65535 : 255;
  const int channels = Channels(c.colourType);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < channels; ++k) image.samples.push_back(x < width / 2 ? white : c.right[k]);
  return image;
}

TEST(DotgenCli, ExtendedScreenRowsWriteTheirPlanes) {
  const std::vector<int> eight = {1, 2, 3, 0, 4, 5, 7, 11};
  const std::vector<int> ten = {1, 2, 3, 0, 4, 5, 7, 11, 14, 15};
  // 16-bit input feeds input channel c to plane c: cyan, magenta, yellow, black first.
  // 0x6FFF leaves a cyan amount of 0x9000, which read with its bytes swapped would be
  // too little to print.
  const std::vector<ExtendedCase> cases = {
      {"8-bit RGB, 2 bits, 8 inks", "", 8, PNG_COLOR_TYPE_RGB, {0, 0, 0}, 2, 8, {0}, {}},
      {"8-bit grey, 1 bit, 8 inks", "--res 720x720 --bits 1", 8, PNG_COLOR_TYPE_GRAY, {40},
       1, 8, {0}, {}},
      {"8-bit RGB, 2 bits, 10 inks", "--inks 16", 8, PNG_COLOR_TYPE_RGB, {20, 20, 20}, 2, 10,
       {0}, {}},
      {"8-bit RGB, 2880x720", "--res 2880x720", 8, PNG_COLOR_TYPE_RGB, {0, 0, 0}, 2, 8, {0}, {}},
      {"16-bit cyan, 2 bits, 8 inks", "", 16, PNG_COLOR_TYPE_RGB, {0x6FFF, 65535, 65535}, 2, 8,
       {1}, {2, 3, 0, 4, 5, 7, 11}},
      {"16-bit magenta, 1 bit, 8 inks", "--res 720x720 --bits 1", 16, PNG_COLOR_TYPE_RGB,
       {65535, 0x6FFF, 65535}, 1, 8, {2}, {1, 3, 0, 4, 5, 7, 11}},
      {"16-bit yellow, 2 bits, 10 inks", "--inks 16", 16, PNG_COLOR_TYPE_RGB,
       {65535, 65535, 0x6FFF}, 2, 10, {3}, {1, 2, 0, 4, 5, 7, 11, 14, 15}},
      {"16-bit grey black, 2 bits, 10 inks", "--inks 16", 16, PNG_COLOR_TYPE_GRAY, {0}, 2, 10,
       {0}, {1, 2, 3, 4, 5, 7, 11, 14, 15}},
      // The error-diffusion rows diffuse inks 4, 5 and 7 and screen the others. The grey
      // is one the plain paper prints (a darker one goes to the darkest level, whose
      // diffused light cyan carries its error a pixel over the edge into the white).
      {"error diffusion, 8-bit grey, 1 bit, 720x720", "--method ed --res 720x720 --bits 1", 8,
       PNG_COLOR_TYPE_GRAY, {90}, 1, 8, {0}, {}},
      {"error diffusion, 8-bit RGB, 1 bit, 1440x720", "--method ed --res 1440x720 --bits 1", 8,
       PNG_COLOR_TYPE_RGB, {90, 120, 150}, 1, 8, {}, {}},
      {"error diffusion, 8-bit RGB, 2 bits, 1440x720", "--method ed", 8, PNG_COLOR_TYPE_RGB,
       {90, 120, 150}, 2, 8, {}, {}},
      {"error diffusion, 16-bit grey, 2 bits, 10 inks", "--method ed --inks 16", 16,
       PNG_COLOR_TYPE_GRAY, {0x4000}, 2, 10, {}, {}},
  };
  constexpr int w = 63, h = 21;  // odd sizes: a last pixel pair and a last line alone
  const std::string top = "/tmp/dotgen-cli-extended";
  for (const ExtendedCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
    const std::string png = top + "/in.png", dir = top + "/out";
    ASSERT_TRUE(WriteTestPng(png, HalvesPng(c, w, h)));
    const CliRun run = RunDotgen("halftone " + png + " -o " + dir + " --doc extended " + c.options);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_NE(run.out.find(std::to_string(c.inks) + " inks, " + (c.depth == 16 ? "16" : "8") +
                           "-bit input"),
              std::string::npos)
        << run.out;
    const std::vector<int>& codes = c.inks == 8 ? eight : ten;
    EXPECT_EQ(Folder(dir).size(), codes.size() + 1);  // the planes and the preview
    int printedRight = 0;
    for (int code : codes) {
      int pw = 0, ph = 0;
      const std::vector<uint8_t> plane = PlaneCodes(Plane(dir, code, c.bits), &pw, &ph);
      ASSERT_EQ(pw, w);
      ASSERT_EQ(ph, h);
      EXPECT_EQ(Coverage(plane, w, h, 0, w / 2), 0.0) << "ink " << code;
      const double right = Coverage(plane, w, h, w / 2, w);
      printedRight += right > 0;
      for (int blank : c.blank) {
        if (blank == code) {
          EXPECT_EQ(right, 0.0) << "ink " << code;
        }
      }
      for (int printing : c.printing) {
        if (printing == code) {
          EXPECT_GT(right, 0.2) << "ink " << code;
        }
      }
    }
    EXPECT_GT(printedRight, 0);
    std::ifstream preview(dir + "/preview.png", std::ios::binary);
    char sig[8] = {};
    preview.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
  }
}

TEST(DotgenCli, ExtendedToneOptionsReachTheTables) {
  const std::string top = "/tmp/dotgen-cli-extended-tone";
  ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
  const std::string png = top + "/in.png";
  ASSERT_TRUE(WriteTestPng(png, Picture(64, 32)));
  auto planes = [&](const std::string& options) {
    const std::string dir = top + "/out";
    std::filesystem::remove_all(dir);
    const CliRun run = RunDotgen("halftone " + png + " -o " + dir + " --doc extended " + options);
    EXPECT_EQ(run.exitCode, 0) << options << "\n" << run.out;
    std::map<std::string, std::string> files = Folder(dir);
    files.erase("preview.png");
    return files;
  };
  const auto neutral = planes("");
  ASSERT_FALSE(neutral.empty());
  // The neutral settings spelt out give the same page; each change gives another.
  EXPECT_EQ(planes("--gamma 100 --mid 0 --contrast 0 --shadow 0 --highlight 0 --tone 0,0 "
                   "--dark-limit 0 --white-cut 0"),
            neutral);
  for (const char* changed : {"--gamma 180", "--mid 20", "--contrast -20", "--shadow 25",
                              "--highlight -25", "--tone 40,-30", "--dark-limit -50"}) {
    EXPECT_NE(planes(changed), neutral) << changed;
  }
}

TEST(DotgenCli, ExtendedJobRefusals) {
  const std::string top = "/tmp/dotgen-cli-extended-refused";
  ASSERT_EQ(std::system(("rm -rf " + top + " && mkdir -p " + top).c_str()), 0);
  const std::string png = top + "/in.png";
  ASSERT_TRUE(WriteTestPng(png, Picture(16, 8)));
  const struct {
    std::string options, message;
  } cases[] = {
      {"--gamma 0", "--gamma takes a number from 1"},
      {"--mid 26", "--mid takes a number from -25 to 25"},
      {"--contrast -26", "--contrast takes a number from -25 to 25"},
      {"--shadow x", "--shadow takes a number"},
      {"--highlight 30", "--highlight takes a number from -25 to 25"},
      {"--dark-limit 1", "--dark-limit takes a number from -50 to 0"},
      {"--dark-limit -51", "--dark-limit takes a number from -50 to 0"},
      {"--white-cut 2", "--white-cut takes a number from 0 to 1"},
      {"--tone 60,60", "--tone takes X,Y"},
      {"--tone 5", "--tone takes X,Y"},
      {"--method dither", "--method takes screen or ed"},
      {"--inks 15", "--inks 9 (eight inks) or 16 (ten inks)"},
      {"--res 720x1440 --bits 1", "no extended screen row serves"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string dir = top + "/out";
    std::filesystem::remove_all(dir);
    const CliRun run = RunDotgen("halftone " + png + " -o " + dir + " --doc extended " + c.options);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(Lines(run.out), 1) << run.out;
    EXPECT_NE(run.out.find(c.message), std::string::npos) << run.out;
    // Nothing is left behind: no folder for refused options, an empty one after a
    // refused call.
    EXPECT_TRUE(!std::filesystem::exists(dir) || Folder(dir).empty());
  }
  const CliRun other = RunDotgen("halftone " + png + " -o " + top + "/out --doc photo");
  EXPECT_NE(other.exitCode, 0);
  EXPECT_NE(other.out.find("--doc takes extended"), std::string::npos) << other.out;
}

}  // namespace
