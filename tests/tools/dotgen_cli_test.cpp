// The dotgen host as a user runs it: listing, queries, halftoning and its errors.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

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
    const std::string dir = "/tmp/dotgen-cli-" + std::to_string(bits);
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

}  // namespace
