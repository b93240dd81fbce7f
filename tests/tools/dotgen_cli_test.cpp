// The dotgen host as a user runs it: listing, queries, halftoning and its errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <cstdlib>

namespace {

struct CliRun {
  int exitCode;
  std::string out;  // stdout and stderr together
};

CliRun RunDotgen(const std::string& args) {
  const std::string command = std::string(DOTGEN_CLI) + " " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  CliRun run{-1, ""};
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(DotgenCli, SettingsListsEveryRowOfTheModule) {
  CliRun run = RunDotgen("settings");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_NE(run.out.find("ID table version 521, 16 rows"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("PlainPaper"), std::string::npos);
  EXPECT_EQ(Lines(run.out), 3 + 16);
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
    if (std::string(c.what) != "no setting serves") {
      EXPECT_EQ(Lines(run.out), 1) << c.what;
    }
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
    CliRun run = RunDotgen("halftone " + std::string(DOTGEN_CHART) + " -o " + dir + " --res " + res +
                        " --bits " + std::to_string(bits) + " --inks 15");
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

// Dot codes of a plane file: one byte per pixel (PGM) or one bit (PBM).
std::vector<uint8_t> PlaneCodes(const std::string& path, int* width, int* height) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 1;
  in >> magic >> *width >> *height;
  if (magic == "P5") in >> maxval;
  in.get();
  std::vector<uint8_t> codes(static_cast<size_t>(*width) * *height);
  if (magic == "P5") {
    in.read(reinterpret_cast<char*>(codes.data()), static_cast<std::streamsize>(codes.size()));
  } else {
    const int rowBytes = (*width + 7) / 8;
    std::vector<uint8_t> row(rowBytes);
    for (int y = 0; y < *height; ++y) {
      in.read(reinterpret_cast<char*>(row.data()), rowBytes);
      for (int x = 0; x < *width; ++x) codes[size_t(y) * *width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
    }
  }
  return codes;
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
      ASSERT_EQ(std::system((std::string(DOTGEN_MAKE_CHART) + " " + png + " 256 64 " + pattern)
                                .c_str()),
                0);
      const std::string dir = "/tmp/dotgen-cli-cover-" + std::string(pattern);
      CliRun run = RunDotgen("halftone " + png + " -o " + dir + " --res " + res + " --bits " +
                             std::to_string(bits) + " --inks 15");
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
            light *= 1.0 - ink.darkness * Amount(codes, w, h, band * w / 8, (band + 1) * w / 8,
                                                 bits);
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

}  // namespace
