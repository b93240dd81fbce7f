// Byte identity of what the host and the filter write. A fixed set of jobs runs through
// the built dotgen and rastertodotgen; every file a job writes (plane files, preview,
// dot stream, the planes `dotgen show` makes of it, the filter's CUPS log and the
// host's summary without its timings) is compared by SHA-256 with the digests in
// tests/tools/golden/digests/. Those were written by the host and filter as they
// stood at 7f86eca, before they became one job runner; a job that now writes one
// byte otherwise fails here. The filter's RGB, sRGB, W and K jobs were written again
// when the filter began to convert colour pages through the setting's output profile
// (their dots are checked against the public API and Little CMS in
// raster_filter_test.cpp); the CMYK and KCMY jobs are those of 7f86eca. The
// one-bit filter jobs and classic_rgb16_glossy (row 12, dot table 223) were written
// again when rows whose dot table prints otherwise than their block's reference table
// got profiles of their own (the other host jobs print with the profiles they had).
// The previews `dotgen show` makes of every filter job were written again when they
// began to show the paper of the page's media number instead of the reference paper.
//
// The pictures are made here (odd sizes, several bands, runs of one colour, ramps,
// alpha). The rasters in tests/tools/golden/rasters/ are Ghostscript 10.00's cups
// device output of two_pages.ps, kept as files so that another Ghostscript cannot
// change the input:
//   gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=cups -dcupsBitsPerColor=8 -dcupsColorOrder=0
//      -dcupsColorSpace=CS -rRES -dDEVICEWIDTHPOINTS=72 -dDEVICEHEIGHTPOINTS=54
//      -dFIXEDMEDIA -sOutputFile=OUT.ras two_pages.ps && gzip -9n OUT.ras
// with CS 6 (CMYK), 1 (RGB), 8 (KCMY), 19 (sRGB), 0 (W) and 3 (K).
//
// DOTGEN_WRITE_GOLDENS=1 in the environment writes the digests instead of comparing
// them (and skips); only for a change that is meant to change the outputs.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/host_cli.h"

namespace {

using namespace dotgen::test_host;

const std::string kGoldenDir = std::string(DOTGEN_SOURCE_DIR) + "/tests/tools/golden";

enum class Picture { kNone, kRgb8, kRgba8, kGrey8, kRgb16, kRgba16, kGreyAlpha16 };

struct GoldenJob {
  const char* name;    // the digest file's name
  Picture picture;     // the host's input; kNone for a filter job
  const char* raster;  // the filter's input under golden/rasters, or null
  const char* options;
};

// Host jobs: the classic rows (8- and 16-bit pictures, colour managed and naive,
// separated input, one and two lines per call, two pages, the ink path's directory)
// and the extended rows (screen and diffusion, eight and ten inks, 8-bit grey and RGB,
// 16-bit separated input with and without alpha, the tone options). Filter jobs: a
// two-page raster in every colour space the filter takes, one and two bits.
const GoldenJob kJobs[] = {
    {"classic_rgb8", Picture::kRgb8, nullptr, "--res 1440x720 --bits 2 --inks 15"},
    {"classic_rgb16_glossy", Picture::kRgb16, nullptr, "--media 103"},
    {"classic_rgb16_naive", Picture::kRgb16, nullptr, "--colour naive"},
    {"classic_grey_alpha16", Picture::kGreyAlpha16, nullptr, "--res 720x720 --media 101"},
    {"classic_rgba8_naive_1bit", Picture::kRgba8, nullptr,
     "--colour naive --res 720x720 --bits 1"},
    {"classic_separated", Picture::kRgb8, nullptr, "--input separated"},
    {"classic_separated_1bit_one_line", Picture::kRgb8, nullptr,
     "--input separated --bits 1 --lines-per-call 1"},
    {"classic_grey8_two_pages", Picture::kGrey8, nullptr,
     "--pages 2 --lines-per-call 1 --media 104 --intent relative --proof-white media-relative"},
    {"classic_ink_measurements", Picture::kRgb8, nullptr,
     "--module dottab_ext.res --res 720x720 --sub-type 2 --ink-measurements 1:56,50,50,48,50,50,50"},
    {"extended_screen_8inks_rgb8", Picture::kRgb8, nullptr,
     "--doc extended --method screen --inks 9"},
    {"extended_ed_10inks_grey8", Picture::kGrey8, nullptr, "--doc extended --method ed --inks 16"},
    {"extended_screen_10inks_rgb16_tone", Picture::kRgb16, nullptr,
     "--doc extended --method screen --inks 16 --gamma 120 --contrast 5 --tone 10,-5"},
    {"extended_ed_8inks_rgba16_1bit", Picture::kRgba16, nullptr,
     "--doc extended --method ed --inks 9 --res 720x720 --bits 1"},
    {"extended_screen_10inks_grey16_alpha", Picture::kGreyAlpha16, nullptr,
     "--doc extended --inks 16"},
    {"extended_screen_naive_1bit", Picture::kRgb8, nullptr,
     "--doc extended --colour naive --res 1440x720 --bits 1"},
    {"extended_screen_rgba8_options", Picture::kRgba8, nullptr,
     "--doc extended --intent saturation --proof-white media-relative --mid 8 --shadow -6 "
     "--highlight 4 --dark-limit -20 --white-cut 1"},
    {"filter_cmyk_720x720", Picture::kNone, "cmyk-720x720.ras.gz", ""},
    {"filter_rgb_1440x720", Picture::kNone, "rgb-1440x720.ras.gz", ""},
    {"filter_kcmy_720x720", Picture::kNone, "kcmy-720x720.ras.gz", ""},
    {"filter_srgb_720x720", Picture::kNone, "srgb-720x720.ras.gz", ""},
    {"filter_w_720x720_1bit", Picture::kNone, "w-720x720.ras.gz", "DotgenBits=1"},
    {"filter_k_1440x720_1bit", Picture::kNone, "k-1440x720.ras.gz", "DotgenBits=1"},
};

// Test names and failure messages show the job by its name.
void PrintTo(const GoldenJob& job, std::ostream* out) { *out << job.name; }

// 71 x 141 pixels: an odd last pixel pair and line, and three bands of the host's
// pipeline. A grey ramp on top, colour ramps below, a flat block (a run of one colour
// on each line) and, with alpha, transparent stripes. 16-bit samples are not
// multiples of 257, so the low byte matters.
TestPng MakePicture(Picture kind) {
  constexpr int w = 71, h = 141;
  const bool wide =
      kind == Picture::kRgb16 || kind == Picture::kRgba16 || kind == Picture::kGreyAlpha16;
  const bool alpha =
      kind == Picture::kRgba8 || kind == Picture::kRgba16 || kind == Picture::kGreyAlpha16;
  const bool grey = kind == Picture::kGrey8 || kind == Picture::kGreyAlpha16;
  const int type = grey ? (alpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                        : (alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
  TestPng image = Layout(w, h, wide ? 16 : 8, type);
  const double top = wide ? 65535 : 255;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = x / (w - 1.0), v = y / (h - 1.0);
      double rgb[3] = {u, v, 0.5 * (1 - u) + 0.5 * v};
      if (y < 12) rgb[0] = rgb[1] = rgb[2] = u;
      if (x >= 20 && x < 45 && y >= 30 && y < 70) rgb[0] = 0.8, rgb[1] = 0.3, rgb[2] = 0.1;
      uint16_t s[3];
      for (int c = 0; c < 3; ++c) {
        long value = std::lround(rgb[c] * top);
        if (wide) value ^= (x * 7 + y * 13 + c * 5) & 0x3F;
        s[c] = static_cast<uint16_t>(value);
      }
      if (grey) {
        image.samples.push_back(
            static_cast<uint16_t>((30 * uint32_t{s[0]} + 59 * s[1] + 11 * s[2]) / 100));
      } else {
        image.samples.insert(image.samples.end(), {s[0], s[1], s[2]});
      }
      if (alpha) {
        const double a = (y / 10) % 3 == 1 ? u : 1.0;
        image.samples.push_back(static_cast<uint16_t>(std::lround(a * top)));
      }
    }
  }
  return image;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  if (pipe == nullptr) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  pclose(pipe);
  return out;
}

// The text with every `from` replaced, and without the lines that start with `drop`.
std::string Normalise(const std::string& text, const std::string& from, const std::string& to,
                      const std::string& drop) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    if (!drop.empty() && line.rfind(drop, 0) == 0) continue;
    for (size_t at; (at = line.find(from)) != std::string::npos;) line.replace(at, from.size(), to);
    out += line + "\n";
  }
  return out;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Runs the job into dir/out; false with the reason.
bool RunJob(const GoldenJob& job, const std::string& dir, std::string* why) {
  const std::string out = dir + "/out";
  if (job.raster == nullptr) {
    const std::string png = dir + "/in.png";
    if (!WriteTestPng(png, MakePicture(job.picture))) {
      *why = "cannot write " + png;
      return false;
    }
    const int code = Shell(std::string(DOTGEN_CLI) + " halftone " + png + " -o " + out + " " +
                           job.options + " > " + dir + "/stdout 2>&1");
    const std::string log = ReadFile(dir + "/stdout");
    if (code != 0) {
      *why = "dotgen exited with " + std::to_string(code) + ":\n" + log;
      return false;
    }
    // The summary as the user sees it, less the times and the folder's name.
    WriteText(out + "/summary.txt", Normalise(log, out, "OUT", "time "));
    return true;
  }
  if (Shell("mkdir -p " + out) != 0) return false;
  const std::string stream = out + "/stream.dots";
  const int code = Shell("gzip -dc " + kGoldenDir + "/rasters/" + job.raster + " | " +
                         DOTGEN_FILTER + " 7 user title 1 '" + job.options + "' > " + stream +
                         " 2> " + out + "/filter.log");
  if (code != 0) {
    *why = "rastertodotgen exited with " + std::to_string(code) + ":\n" +
           ReadFile(out + "/filter.log");
    return false;
  }
  const int shown = Shell(std::string(DOTGEN_CLI) + " show " + stream + " -o " + out +
                          "/show > " + dir + "/show.log 2>&1");
  if (shown != 0) {
    *why = "dotgen show exited with " + std::to_string(shown) + ":\n" + ReadFile(dir + "/show.log");
    return false;
  }
  WriteText(out + "/show.txt", Normalise(ReadFile(dir + "/show.log"), out, "OUT", ""));
  return true;
}

// "SHA-256  path" for every file under dir, in the order of the paths.
std::string Digests(const std::string& dir) {
  return Output("cd " + dir + " && find . -type f | LC_ALL=C sort | xargs sha256sum");
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class HostOutputs : public testing::TestWithParam<GoldenJob> {};

TEST_P(HostOutputs, AreByteIdenticalToTheGoldenDigests) {
  const GoldenJob& job = GetParam();
  std::string dir = std::string("/tmp/dotgen-golden-") + job.name + "-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::string why;
  ASSERT_TRUE(RunJob(job, dir, &why)) << why;
  const std::string digests = Digests(dir + "/out");
  ASSERT_GE(LinesOf(digests).size(), 3u) << digests;

  const std::string goldenPath = kGoldenDir + "/digests/" + job.name + ".sha256";
  const char* write = std::getenv("DOTGEN_WRITE_GOLDENS");
  if (write != nullptr && std::string(write) == "1") {
    WriteText(goldenPath, digests);
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "digests written to " << goldenPath;
  }
  ASSERT_TRUE(std::filesystem::exists(goldenPath)) << goldenPath;
  const std::vector<std::string> want = LinesOf(ReadFile(goldenPath));
  const std::vector<std::string> got = LinesOf(digests);
  EXPECT_EQ(got.size(), want.size()) << "files written:\n" << digests;
  for (const std::string& line : want) {
    const std::string file = line.substr(line.find("  ") + 2);
    bool found = false;
    for (const std::string& g : got) found |= g == line;
    EXPECT_TRUE(found) << file << " is not byte-identical to the golden output (or missing); "
                       << "outputs kept in " << dir;
  }
  if (!HasFailure()) std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Jobs, HostOutputs, testing::ValuesIn(kJobs),
                         [](const testing::TestParamInfo<GoldenJob>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
