// rastertodotgen in a print pipeline: Ghostscript's cups device makes the raster, the
// filter halftones it, `dotgen show` turns the stream into planes, and everything is
// checked against the public API given the same pixels. Then the ways a raster can be
// bad, and the dot stream reader.
#include <cups/raster.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "support/delivered_module.h"
#include "tools/colour_manage.h"
#include "tools/dot_stream.h"
#include "tools/output_profiles.h"
#include "tools/raster_convert.h"

namespace dotgen {
namespace {

using host::DotStreamReader;
using host::PageHeader;

// Makes a fresh directory and returns its path. mkdtemp replaces the six X characters in the
// string's own buffer, so the string that was passed in is also the result; an empty string means
// that no directory was made.
std::string TempDir(const char* name) {
  std::string path = std::string("/tmp/dotgen-") + name + "-XXXXXX";
  return mkdtemp(path.data()) != nullptr ? path : std::string();
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
  return test::ReadWholeFile(path.c_str());
}

// The ASSERT macros need a void function and leave only this helper, so a caller goes on after a
// failed write with the failure recorded. A length of 0 is allowed with a null pointer and gives
// an empty file.
void WriteBytes(const std::string& path, const uint8_t* data, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(std::fwrite(data, 1, n, f), n);
  std::fclose(f);
}

// A file that is missing gives an empty string, not a failure, so a log can be read for a message
// without first asking whether it exists.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Exit code of a shell command, -1 when it did not exit normally.
int Shell(const std::string& command) {
  // std::system returns a wait status, not an exit code, so it has to be unpacked before a test
  // can compare it with 0 or 1.
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct FilterRun {
  int exitCode = -1;
  std::vector<uint8_t> out;
  std::string log;  // standard error
};

// Runs the filter as CUPS does, the raster on standard input.
FilterRun RunFilter(const std::string& dir, const std::string& raster,
                    const std::string& options = "") {
  FilterRun run;
  // Without a file name after the options argument, a CUPS filter reads standard input. The single
  // quotes keep several options, such as "DotgenBits=1 DotgenInkSet=15", together as one argument,
  // so the option text itself must not hold a single quote.
  run.exitCode = Shell(std::string(DOTGEN_FILTER) + " 7 user title 1 '" + options + "' < " +
                       raster + " > " + dir + "/out.dots 2> " + dir + "/filter.log");
  // Each run in the same directory overwrites out.dots and filter.log, so both are taken into
  // memory here, and the results of an earlier run stay valid after a later one.
  run.out = ReadBytes(dir + "/out.dots");
  run.log = ReadText(dir + "/filter.log");
  return run;
}

// rfind with position 0 can match only at the start of the line, which makes it a "starts with"
// test. An empty prefix matches each line, so CountLines(log, "") is the number of lines; the
// dotgen show tests use it to demand a single line of error text.
int CountLines(const std::string& log, const std::string& prefix) {
  int n = 0;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) n += line.rfind(prefix, 0) == 0;
  return n;
}

// The module row the filter must choose without a media type: the first screen row
// of the default document type with the resolution and bits.
const IdTableRow* DefaultRow(uint32_t hRes, uint32_t vRes, int32_t bits) {
  int32_t count = 0;
  const IdRowStore& store = testing::DeliveredRows(&count);
  for (int32_t r = 0; r < count; ++r) {
    const IdTableRow& row = store.rows[r];
    // All five conditions must hold, and the scan stops at the first match, so the order of the
    // rows in the module decides between rows that differ only in media.
    if (row.halftoneIndex == 3 && row.docTypeIndex == store.lists.defaultDocType &&
        row.hRes == static_cast<int32_t>(hRes) && row.vRes == static_cast<int32_t>(vRes) &&
        row.outBit == bits) {
      return &row;
    }
  }
  // Null means that the module has no row for this resolution and bit depth. ConvertManaged
  // accepts a null row; the tests check the pointer themselves before they dereference it.
  return nullptr;
}

// One page of a raster as the engine takes it: four colorant bytes per pixel.
struct RasterPageData {
  uint32_t width = 0, height = 0, hRes = 0, vRes = 0;
  // width * height * 4 bytes, line after line with no padding, so pixel x of line y starts at (y *
  // width + x) * 4.
  std::vector<uint8_t> cmyk;
};

// Converts the colours (RGB, grey) of a raster page as a queue must: from sRGB through
// the output profile of the row that serves the page, with `intent` and black-point
// compensation, grey as R = G = B (K inverted). Settings without a profile take the
// naive rule.
bool ConvertManaged(host::RasterColours colours, const IdTableRow* row, host::Intent intent,
                    const uint8_t* in, uint32_t width, uint8_t* cmyk) {
  // A null row and a row without a profile both end as an empty span, and the test below sends
  // both to the same plain conversion.
  const std::span<const uint8_t> profile =
      row != nullptr ? host::OutputProfileOfRow(test::ModuleImage().data(), *row)
                     : std::span<const uint8_t>();
  if (profile.empty()) {
    host::ConvertRasterRow(colours, in, width, cmyk);
    return true;
  }
  host::PngColourSpace srgb;
  srgb.srgb = true;
  host::ColourRequest request;
  request.intent = intent;
  // The transform is built anew in each call, and ReadRaster calls once per line, so no state
  // passes from one line to the next.
  host::InputTransform transform;
  std::string error;
  // The output buffer has four bytes per pixel, so a profile with any other number of channels
  // must be turned away before Convert writes to it.
  if (!transform.Create(srgb, 8, profile, request, &error) || transform.channels() != 4) {
    ADD_FAILURE() << error;
    return false;
  }
  std::vector<uint8_t> rgb(size_t{width} * 3);
  for (uint32_t x = 0; x < width; ++x) {
    if (colours == host::RasterColours::kRgb) {
      std::memcpy(&rgb[3 * x], in + 3 * x, 3);
    } else {
      // In the black space a value is an amount of ink, in the white space an amount of light. A
      // black value of 225 becomes the grey 255 - 225 = 30, the same grey as a white value of 30,
      // and then goes into R, G and B alike.
      const uint8_t grey = colours == host::RasterColours::kBlack ? 255 - in[x] : in[x];
      rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = grey;
    }
  }
  // The steps differ on the two sides: three bytes per pixel are read and four are written, so
  // pixel 10 is read at offset 30 and written at offset 40.
  for (uint32_t x = 0; x < width; ++x) transform.Convert(&rgb[3 * x], cmyk + 4 * x, 1);
  return true;
}

// Reads every page with libcups and converts it as the filter must for `bits`-bit dots
// with `intent`.
std::vector<RasterPageData> ReadRaster(const std::string& path, int32_t bits = 2,
                                       host::Intent intent = host::Intent::kPerceptual) {
  // Works out what the filter should feed the engine, apart from the filter program itself. A file
  // that cannot be opened gives no pages, a colour space that is not accepted ends the list early,
  // and a short line or a failed conversion drops all pages, so callers must check the number of
  // pages before they use them.
  std::vector<RasterPageData> pages;
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return pages;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  cups_page_header2_t h;
  // libcups reports the end of the file and a header it cannot read in the same way, so the loop
  // ends on either.
  while (raster != nullptr && cupsRasterReadHeader2(raster, &h)) {
    host::RasterColours colours;
    unsigned bytesPerPixel = 0;
    if (!host::RasterColoursOf(h.cupsColorSpace, &colours, &bytesPerPixel)) break;
    RasterPageData page{h.cupsWidth, h.cupsHeight, h.HWResolution[0], h.HWResolution[1], {}};
    page.cmyk.resize(size_t{page.width} * page.height * 4);
    std::vector<uint8_t> line(h.cupsBytesPerLine);
    // The row depends on the resolution of this page and on the bits asked for, since settings can
    // have different output profiles. The bits passed in must therefore be those the filter is run
    // with, or the expected colours come from another profile.
    const IdTableRow* row = DefaultRow(page.hRes, page.vRes, bits);
    for (uint32_t y = 0; y < page.height; ++y) {
      if (cupsRasterReadPixels(raster, line.data(), h.cupsBytesPerLine) != h.cupsBytesPerLine) {
        return {};
      }
      uint8_t* out = &page.cmyk[size_t{y} * page.width * 4];
      // Pages that already hold colorants are only brought into C, M, Y, K order. RGB and grey
      // pages go through the output profile.
      if (!host::IsColour(colours)) {
        host::ConvertRasterRow(colours, line.data(), page.width, out);
      } else if (!ConvertManaged(colours, row, intent, line.data(), page.width, out)) {
        return {};
      }
    }
    pages.push_back(std::move(page));
  }
  if (raster != nullptr) cupsRasterClose(raster);
  // cupsRasterClose frees the raster object but leaves the descriptor open, so it is closed
  // separately and after it.
  close(fd);
  return pages;
}

// What the public API gives for the pages, on one context with HalftonePageEnd between
// pages and two lines per call: per page, the packed lines of all planes.
std::vector<std::vector<uint8_t>> ApiPages(const std::vector<RasterPageData>& pages,
                                           const IdTableRow& row, std::vector<uint8_t>* inks) {
  // Builds the reference result: the same pixels through the public calls, in the order VuveInit,
  // then Halftone for the lines and HalftonePageEnd for each page, then VuveEnd. The ink codes
  // come back in the order of the planes, which callers need in order to match planes with stream
  // headers and file names.
  testing::HostParams p(test::ModuleImage());
  testing::SelectDeliveredRow(row, &p);
  // One context serves all pages and takes its width from the first, so the list must not be
  // empty, and a later page should not be wider than the first one. The jobs compared here keep to
  // that.
  p.engine.maxWidth = static_cast<int32_t>(pages[0].width);
  const int32_t planes = HalftoneOutColorNum(15);
  inks->assign(planes, 0);
  EXPECT_EQ(HalftoneOutColorOrder(inks->data(), planes, 1, &p.init), planes);
  HtContext* context = nullptr;
  EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
  std::vector<std::vector<uint8_t>> out;
  for (const RasterPageData& page : pages) {
    // Bytes of one line of one plane, rounded up to a whole byte. 64 pixels take 16 bytes at two
    // bits and 8 bytes at one bit.
    const int32_t stride = static_cast<int32_t>((page.width * row.outBit + 7) / 8);
    // The planes of a line lie next to each other, so plane k of line y starts at (y * planes + k)
    // * stride. The stream has the same layout, which is why the two can be compared as plain
    // bytes.
    const size_t lineBytes = size_t(stride) * planes;
    std::vector<uint8_t> packed(lineBytes * page.height, 0), spare(lineBytes);
    const size_t inLine = size_t{page.width} * 4;
    for (uint32_t y = 0; y < page.height; y += 2) {
      // A page of 9 lines gives four calls with two lines, at y = 0, 2, 4 and 6, and one call with
      // a single line at y = 8.
      const int32_t rows = y + 1 < page.height ? 2 : 1;
      // With a single line, rows - 1 is 0 and both input pointers name that line. Its second
      // output pointer goes to the spare line, so no pointer leaves the buffers of the page.
      const uint8_t* in[2] = {&page.cmyk[inLine * y], &page.cmyk[inLine * (y + rows - 1)]};
      uint8_t* dst[2] = {&packed[lineBytes * y],
                         rows == 2 ? &packed[lineBytes * (y + 1)] : spare.data()};
      EXPECT_EQ(Halftone(context, in, dst, stride, 0, static_cast<int32_t>(page.width), 0, rows,
                         static_cast<int32_t>(y), 0, 0),
                HT_OK);
    }
    // Must follow the last line of each page and come before the first line of the next, because
    // the context is used again.
    EXPECT_EQ(HalftonePageEnd(context), HT_OK);
    out.push_back(std::move(packed));
  }
  EXPECT_EQ(VuveEnd(context), HT_OK);
  return out;
}

// Dot codes of a PGM plane written by `dotgen show`.
std::vector<uint8_t> PgmCodes(const std::string& path, uint32_t* width, uint32_t* height) {
  // Width and height come back even when the pixels are refused, and callers set both to 0
  // beforehand, so a missing file shows up as a wrong size.
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> *width >> *height >> maxval;
  // Exactly one white-space byte separates the PGM header from the pixels. If it were left in the
  // stream it would be read as the first pixel and shift all the others by one.
  in.get();
  std::vector<uint8_t> codes(size_t{*width} * *height);
  in.read(reinterpret_cast<char*>(codes.data()), static_cast<std::streamsize>(codes.size()));
  // A largest value of 3 means that the file holds the two-bit codes 0 to 3 themselves and not
  // grey levels scaled to 255, so they can be compared with the packed dots directly.
  if (!in || magic != "P5" || maxval != 3) return {};
  return codes;
}

// A two-page job with colour fills, a grey ramp and text on a 1 x 0.75 inch page; the
// second page differs from the first.
const char kJob[] =
    "%!PS\n"
    "/Helvetica findfont 9 scalefont setfont\n"
    "0 1 9 { /i exch def i 0.1 mul setgray i 7 mul 1 add 2 7 12 rectfill } for\n"
    "1 0 0 setrgbcolor 2 18 20 16 rectfill\n"
    "0 0 1 0 setcmykcolor 24 18 20 16 rectfill\n"
    "0.2 0.4 0.9 setrgbcolor 46 18 20 16 rectfill\n"
    "0 setgray 3 40 moveto (dotgen 1) show\n"
    "showpage\n"
    "0 1 0 setrgbcolor 4 4 30 30 rectfill\n"
    "0.5 0 0.5 0 setcmykcolor 36 20 30 30 rectfill\n"
    "0 1 15 { /i exch def i 16 div setgray 36 i 1 mul add 2 1 14 rectfill } for\n"
    "0 setgray 4 42 moveto (page 2) show\n"
    "showpage\n";

// Renders the job into CUPS raster with Ghostscript's cups device.
bool RenderJob(const std::string& dir, int colorSpace, const char* resolution,
               std::string* raster) {
  const std::string ps = dir + "/job.ps";
  // The size of the array counts the closing zero byte, which must not become part of the
  // PostScript file.
  WriteBytes(ps, reinterpret_cast<const uint8_t*>(kJob), sizeof kJob - 1);
  *raster = dir + "/job.ras";
  // The page is 72 by 54 points, so 720x720 gives 720 by 540 pixels and 1440x720 gives 1440 by
  // 540. Eight bits per colour in chunked order is the layout the filter takes, and Ghostscript's
  // messages go to gs.log for the failure text.
  return Shell(std::string(DOTGEN_GS) +
               " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=cups -dcupsBitsPerColor=8"
               " -dcupsColorOrder=0 -dcupsColorSpace=" +
               std::to_string(colorSpace) + " -r" + resolution +
               " -dDEVICEWIDTHPOINTS=72 -dDEVICEHEIGHTPOINTS=54 -dFIXEDMEDIA -sOutputFile=" +
               *raster + " " + ps + " > " + dir + "/gs.log 2>&1") == 0;
}

// The path is fixed when the tests are built and can be empty, so that is tested first; access
// then tells whether the program is there and can be run on this machine.
bool HaveGhostscript() { return DOTGEN_GS[0] != '\0' && access(DOTGEN_GS, X_OK) == 0; }

// Sends a rendered job along two roads, the filter program and the public API, and compares them
// twice: first as the raw stream, then as the plane files that dotgen show unpacks from it. Each
// combination of colour space and resolution has its own directory.
TEST(RasterFilter, GhostscriptJobsGiveThePlanesOfThePublicApi) {
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is not installed (scripts/deps installs it)";
  const struct {
    int colorSpace;
    const char* resolution;
    uint32_t hRes, vRes;
  } cases[] = {
      {CUPS_CSPACE_CMYK, "720x720", 720, 720},
      {CUPS_CSPACE_CMYK, "1440x720", 1440, 720},
      {CUPS_CSPACE_RGB, "720x720", 720, 720},
      {CUPS_CSPACE_RGB, "1440x720", 1440, 720},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("colour space ") + std::to_string(c.colorSpace) + " at " +
                 c.resolution);
    const std::string dir = TempDir("filter-gs");
    std::string raster;
    ASSERT_TRUE(RenderJob(dir, c.colorSpace, c.resolution, &raster)) << ReadText(dir + "/gs.log");
    // The default arguments, two bits and the perceptual intent, stand for what the filter does
    // when it gets no options, as in the run below.
    const std::vector<RasterPageData> pages = ReadRaster(raster);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, c.hRes);  // one inch
    EXPECT_EQ(pages[0].height, c.vRes * 3 / 4);
    // Two equal pages would let a filter pass that sends the first page twice.
    EXPECT_NE(pages[0].cmyk, pages[1].cmyk);

    const FilterRun run = RunFilter(dir, raster);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(CountLines(run.log, "ERROR:"), 0) << run.log;
    EXPECT_EQ(CountLines(run.log, "PAGE: "), 2) << run.log;

    const IdTableRow* row = DefaultRow(c.hRes, c.vRes, 2);
    ASSERT_NE(row, nullptr);
    std::vector<uint8_t> inks;
    const std::vector<std::vector<uint8_t>> expected = ApiPages(pages, *row, &inks);

    // The stream: headers that tell the setting, rows byte for byte as the API gives.
    FILE* stream = fmemopen(const_cast<uint8_t*>(run.out.data()), run.out.size(), "rb");
    // The stream reads straight from run.out, so that vector must stay alive and unchanged until
    // fclose. The cast is needed because fmemopen takes a non-const pointer; the mode "rb" only
    // reads.
    ASSERT_NE(stream, nullptr);
    DotStreamReader reader(stream);
    std::string error;
    ASSERT_TRUE(reader.Begin(&error)) << error;
    for (size_t n = 0; n < pages.size(); ++n) {
      PageHeader h;
      // Starts as true so that NextPage has to clear it; a reader that never touches the flag
      // fails the test below.
      bool end = true;
      ASSERT_TRUE(reader.NextPage(&h, &end, &error)) << error;
      ASSERT_FALSE(end);
      EXPECT_EQ(h.page, n + 1);
      EXPECT_EQ(h.width, pages[n].width);
      EXPECT_EQ(h.height, pages[n].height);
      EXPECT_EQ(h.hRes, c.hRes);
      EXPECT_EQ(h.vRes, c.vRes);
      EXPECT_EQ(h.bits, 2u);
      EXPECT_EQ(h.mediaNumber, static_cast<uint32_t>(row->mediaNumber));
      // The number of planes must be right before the ink codes are copied, since it says how many
      // entries of the header's array are read.
      ASSERT_EQ(h.planeCount, inks.size());
      EXPECT_EQ(std::vector<uint8_t>(h.inkCodes, h.inkCodes + h.planeCount), inks);
      // LineBytes covers all planes of one line, so this buffer holds the whole page.
      std::vector<uint8_t> rows(static_cast<size_t>(h.LineBytes() * h.height));
      ASSERT_TRUE(reader.ReadLines(rows.data(), h.height, &error)) << error;
      EXPECT_TRUE(rows == expected[n]) << "page " << n + 1 << " differs from the API's";
    }
    PageHeader h;
    // The other way round from the pages above: it starts as false, and the end record has to set
    // it. Reaching the end is a success, not an error.
    bool end = false;
    EXPECT_TRUE(reader.NextPage(&h, &end, &error)) << error;
    EXPECT_TRUE(end);
    std::fclose(stream);

    // dotgen show: one plane file per ink and page, equal to the API's dot codes.
    ASSERT_EQ(Shell(std::string(DOTGEN_CLI) + " show " + dir + "/out.dots -o " + dir +
                    "/show > " + dir + "/show.log 2>&1"),
              0)
        << ReadText(dir + "/show.log");
    for (size_t n = 0; n < pages.size(); ++n) {
      // Two bits per pixel here, so 720 pixels take 180 bytes and 1440 take 360.
      const uint32_t stride = (pages[n].width * 2 + 7) / 8;
      int planesWithDots = 0;
      for (size_t k = 0; k < inks.size(); ++k) {
        uint32_t w = 0, hgt = 0;
        // Files are named after the ink code and not the plane's position, so inks[k] links plane
        // k of the packed lines with its file.
        const std::string plane =
            dir + "/show/page" + std::to_string(n + 1) + "/ink" + std::to_string(inks[k]) + ".pgm";
        const std::vector<uint8_t> codes = PgmCodes(plane, &w, &hgt);
        ASSERT_EQ(w, pages[n].width) << plane;
        ASSERT_EQ(hgt, pages[n].height) << plane;
        ASSERT_EQ(codes.size(), size_t{w} * hgt) << plane;
        size_t mismatches = 0, dots = 0;
        for (uint32_t y = 0; y < hgt; ++y) {
          for (uint32_t x = 0; x < w; ++x) {
            // Finds the byte of plane k: y * planes + k whole plane lines come before it, and each
            // byte holds four pixels.
            const uint8_t b = expected[n][(size_t{y} * inks.size() + k) * stride + x / 4];
            // The leftmost pixel sits in the two highest bits. For x = 5 the byte is number 1 of
            // the line, x % 4 is 1 and the shift is 4, which picks bits 5 and 4.
            const uint8_t code = (b >> (6 - 2 * (x % 4))) & 3;
            // Differences are counted and tested once per plane, so a wrong plane gives one
            // failure and not one for each pixel.
            mismatches += codes[size_t{y} * w + x] != code;
            dots += code != 0;
          }
        }
        EXPECT_EQ(mismatches, 0u) << plane;
        planesWithDots += dots > 0;
      }
      // Empty planes would agree with each other trivially. Both pages hold text and colour fills,
      // so at least four inks must have printed.
      EXPECT_GE(planesWithDots, 4) << "page " << n + 1;
      EXPECT_EQ(access((dir + "/show/page" + std::to_string(n + 1) + "/preview.png").c_str(), R_OK),
                0);
    }
    // An ASSERT that fails returns before this line, so the raster, the stream and the logs of a
    // failed case stay on disk.
    Shell("rm -rf " + dir);
  }
}

// A page header for a small raster written with libcups.
cups_page_header2_t SmallHeader(unsigned width, unsigned height) {
  // All fields start at zero, the media type included, so the filter picks its row without one.
  // The fields for colour space, bits per pixel, bytes per line and number of colours describe the
  // same pixels, and a caller that changes one has to change those that go with it.
  cups_page_header2_t h{};
  h.HWResolution[0] = h.HWResolution[1] = 720;
  // The page size is in points and the division drops the remainder, so 1 is added: 64 pixels give
  // 6 + 1 = 7 points, and 9 pixels give 0 + 1 = 1 instead of an empty page.
  h.PageSize[0] = width * 72 / 720 + 1;
  h.PageSize[1] = height * 72 / 720 + 1;
  h.cupsWidth = width;
  h.cupsHeight = height;
  h.cupsBitsPerColor = 8;
  h.cupsBitsPerPixel = 32;
  h.cupsBytesPerLine = width * 4;
  h.cupsColorOrder = CUPS_ORDER_CHUNKED;
  h.cupsColorSpace = CUPS_CSPACE_CMYK;
  h.cupsNumColors = 4;
  return h;
}

struct RasterPageSpec {
  cups_page_header2_t header;
  // Independent of the height in the header, so a page can promise more lines than the file
  // delivers.
  unsigned linesWritten;  // lines of pixels that follow the header
};

// Writes pages with libcups; the pixels are a ramp so that the page has dots.
void WriteRaster(const std::string& path, const std::vector<RasterPageSpec>& pages) {
  // Truncating matters because tests write to the same path case after case, and a shorter raster
  // must not keep the tail of a longer one.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  ASSERT_NE(raster, nullptr);
  // Copied on purpose: cupsRasterWriteHeader2 takes a pointer to a header that it may change, and
  // the caller's specification is const.
  for (RasterPageSpec page : pages) {
    ASSERT_TRUE(cupsRasterWriteHeader2(raster, &page.header));
    std::vector<uint8_t> line(page.header.cupsBytesPerLine);
    for (unsigned y = 0; y < page.linesWritten; ++y) {
      for (size_t i = 0; i < line.size(); ++i) line[i] = static_cast<uint8_t>(i * 7 + y * 3);
      ASSERT_EQ(cupsRasterWritePixels(raster, line.data(), page.header.cupsBytesPerLine),
                page.header.cupsBytesPerLine);
    }
  }
  cupsRasterClose(raster);
  close(fd);
}

// The filter's output for a job of the good page alone, without the end record: what
// a failing job whose first page is that page must leave on standard output.
std::vector<uint8_t> FirstPageOnly(const std::string& dir, const RasterPageSpec& good) {
  const std::string path = dir + "/good.ras";
  WriteRaster(path, {good});
  FilterRun run = RunFilter(dir, path);
  EXPECT_EQ(run.exitCode, 0) << run.log;
  // More than the headers and the end record means that there are rows of dots, and it keeps the
  // subtraction below from wrapping.
  EXPECT_GT(run.out.size(), host::kFileHeaderBytes + host::kPageHeaderBytes + host::kEndRecordBytes);
  // A job that fails on a later page never gets as far as the end record, so the expected bytes
  // stop after the rows of page 1.
  run.out.resize(run.out.size() - host::kEndRecordBytes);
  return run.out;
}

// Puts one faulty page behind a good one and checks that the fault stays with its page: page 1
// arrives whole, page 2 leaves no trace on standard output, and the missing end record tells a
// reader that the job is incomplete.
TEST(RasterFilter, ABadPageGivesOneErrorAndLeavesTheWholePagesBeforeIt) {
  const std::string dir = TempDir("filter-bad");
  const RasterPageSpec good{SmallHeader(64, 9), 9};
  const std::vector<uint8_t> pageOne = FirstPageOnly(dir, good);

  // Starts from the good page and changes just what the case is about, so the refusal can be put
  // down to that change. The lambdas capture nothing, which lets them convert to the plain
  // function pointer.
  auto with = [](void (*change)(cups_page_header2_t*), unsigned lines) {
    RasterPageSpec page{SmallHeader(64, 9), lines};
    change(&page.header);
    return page;
  };
  const struct {
    const char* what;
    RasterPageSpec bad;
    const char* message;  // part of the ERROR line
  } cases[] = {
      {"zero width", with([](cups_page_header2_t* h) { h->cupsWidth = 0; }, 9), "width of 0"},
      {"colour space Lab",
       with([](cups_page_header2_t* h) {
         h->cupsColorSpace = CUPS_CSPACE_CIELab;
         // The other layout fields follow the three-component colour space, so the header is
         // consistent and only the colour space is left to object to.
         h->cupsBitsPerPixel = 24;
         h->cupsBytesPerLine = 64 * 3;
       }, 9),
       "colour space"},
      {"unserved resolution",
       with([](cups_page_header2_t* h) { h->HWResolution[0] = h->HWResolution[1] = 300; }, 9),
       "no print setting serves 300x300"},
      {"unserved resolution for the media",
       with([](cups_page_header2_t* h) { std::strcpy(h->MediaType, "FineArtCotton"); }, 9),
       "no print setting serves 720x720"},
      {"unknown media", with([](cups_page_header2_t* h) { std::strcpy(h->MediaType, "Cardboard"); }, 9),
       "media type \"Cardboard\""},
      {"sixteen bits per colour",
       with([](cups_page_header2_t* h) {
         h->cupsBitsPerColor = 16;
         // 64 bits per pixel and 512 bytes per line fit four colours of 16 bits, so the depth is
         // the only thing wrong.
         h->cupsBitsPerPixel = 64;
         h->cupsBytesPerLine = 64 * 8;
       }, 9),
       "16 bits per colour"},
      {"banded colour order",
       with([](cups_page_header2_t* h) {
         h->cupsColorOrder = CUPS_ORDER_BANDED;
       }, 9),
       "colour order"},
      {"huge page",
       with([](cups_page_header2_t* h) {
         // 2^20 by 2^20 pixels at 4 bytes are 2^42 bytes. No pixel lines follow this header, so
         // the filter has to refuse the page from its header, before it reads or reserves memory
         // for the pixels.
         h->cupsWidth = 1u << 20;
         h->cupsHeight = 1u << 20;
         h->cupsBytesPerLine = (1u << 20) * 4;
       }, 0),
       "larger than the filter takes"},
      {"bytes per line that do not fit the width",
       with([](cups_page_header2_t* h) { h->cupsWidth = 65; }, 9), "bytes per line"},
      {"pixel data cut short", with([](cups_page_header2_t*) {}, 4), "the raster ends in line 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string raster = dir + "/bad.ras";
    // The good page comes first in each raster and is the same one that gave pageOne, which allows
    // the byte comparison at the end of the loop.
    WriteRaster(raster, {good, c.bad});
    const FilterRun run = RunFilter(dir, raster);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(CountLines(run.log, "ERROR:"), 1) << run.log;
    EXPECT_NE(run.log.find(c.message), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("page 2"), std::string::npos) << run.log;
    // Only a page that was sent whole may be counted in the PAGE lines, so the bad page must not
    // add one.
    EXPECT_EQ(CountLines(run.log, "PAGE: "), 1) << run.log;
    EXPECT_TRUE(run.out == pageOne) << "standard output holds " << run.out.size()
                                    << " bytes, page 1 alone is " << pageOne.size();
  }
  Shell("rm -rf " + dir);
}

// Pages in the other colour spaces the filter takes, of odd height (the last call has
// one line), with one-bit dots: the stream equals the API's output, the grey and sRGB
// pages colour-managed.
TEST(RasterFilter, KcmyGreyAndBlackPagesOfOddHeightGiveTheApisOneBitDots) {
  const std::string dir = TempDir("filter-spaces");
  // Changes the colour space together with the three fields that depend on its pixel size: for
  // grey, 8 bits per pixel, 64 bytes per line and one colour.
  auto page = [](cups_cspace_t space, unsigned bytesPerPixel) {
    RasterPageSpec p{SmallHeader(64, 9), 9};
    p.header.cupsColorSpace = space;
    p.header.cupsBitsPerPixel = 8 * bytesPerPixel;
    p.header.cupsBytesPerLine = 64 * bytesPerPixel;
    p.header.cupsNumColors = bytesPerPixel;
    return p;
  };
  const std::string raster = dir + "/spaces.ras";
  WriteRaster(raster, {page(CUPS_CSPACE_KCMY, 4), page(CUPS_CSPACE_W, 1), page(CUPS_CSPACE_K, 1),
                       page(CUPS_CSPACE_SRGB, 3)});
  // The 1 has to match DotgenBits=1 in the run below, because the grey and sRGB pages are
  // converted with the profile of the one-bit row.
  const std::vector<RasterPageData> pages = ReadRaster(raster, 1);
  ASSERT_EQ(pages.size(), 4u);
  const FilterRun run = RunFilter(dir, raster, "DotgenBits=1");
  ASSERT_EQ(run.exitCode, 0) << run.log;
  EXPECT_EQ(CountLines(run.log, "PAGE: "), 4) << run.log;
  const IdTableRow* row = DefaultRow(720, 720, 1);
  ASSERT_NE(row, nullptr);
  std::vector<uint8_t> inks;
  // One context for all four pages, in the order of the raster, so the expected dots include
  // whatever one page may leave behind for the next.
  const std::vector<std::vector<uint8_t>> expected = ApiPages(pages, *row, &inks);

  FILE* stream = fmemopen(const_cast<uint8_t*>(run.out.data()), run.out.size(), "rb");
  ASSERT_NE(stream, nullptr);
  DotStreamReader reader(stream);
  std::string error;
  ASSERT_TRUE(reader.Begin(&error)) << error;
  for (size_t n = 0; n < pages.size(); ++n) {
    PageHeader h;
    bool end = true;
    ASSERT_TRUE(reader.NextPage(&h, &end, &error)) << error;
    ASSERT_FALSE(end);
    EXPECT_EQ(h.bits, 1u);
    EXPECT_EQ(h.height, 9u);
    // At one bit, 64 pixels take 8 bytes in each plane. Nine lines leave a single line for the
    // last call.
    std::vector<uint8_t> rows(static_cast<size_t>(h.LineBytes() * h.height));
    ASSERT_TRUE(reader.ReadLines(rows.data(), h.height, &error)) << error;
    EXPECT_TRUE(rows == expected[n]) << "page " << n + 1 << " differs from the API's";
    // Two blank pages would compare as equal, so each page must also have at least one dot.
    EXPECT_NE(std::count_if(rows.begin(), rows.end(), [](uint8_t b) { return b != 0; }), 0)
        << "page " << n + 1 << " has no dots";
  }
  std::fclose(stream);
  Shell("rm -rf " + dir);
}

// Faults in the input format or in the options are known before the first page, so not even the
// file header may reach standard output.
TEST(RasterFilter, RefusedJobsWriteNothing) {
  const std::string dir = TempDir("filter-refused");
  const std::string raster = dir + "/one.ras";
  WriteRaster(raster, {RasterPageSpec{SmallHeader(64, 9), 9}});
  const std::string text = dir + "/text.ras";
  WriteBytes(text, reinterpret_cast<const uint8_t*>("%!PS\nshowpage\n"), 14);
  const std::string empty = dir + "/empty.ras";
  // The null pointer is fine because no bytes are written; what matters is that the file exists,
  // so the shell can open it as standard input.
  WriteBytes(empty, nullptr, 0);
  const struct {
    const char* what;
    std::string input, options;
    const char* message;
  } cases[] = {
      {"not a raster", text, "", "not a CUPS raster"},
      {"empty input", empty, "", "not a CUPS raster"},
      {"ink set not served with CMYK input", raster, "DotgenInkSet=9", "ink-set row 9"},
      {"ink set out of range", raster, "DotgenInkSet=40", "DotgenInkSet"},
      {"three bits", raster, "DotgenBits=3", "DotgenBits"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FilterRun run = RunFilter(dir, c.input, c.options);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(CountLines(run.log, "ERROR:"), 1) << run.log;
    EXPECT_NE(run.log.find(c.message), std::string::npos) << run.log;
    EXPECT_TRUE(run.out.empty()) << run.out.size() << " bytes on standard output";
  }
  // One-bit dots on the same page are served.
  const FilterRun oneBit = RunFilter(dir, raster, "DotgenBits=1 DotgenInkSet=15");
  // The counterpart of the refusals above: the same raster passes with valid values for the same
  // two options, so it was the values that were refused and not the page.
  EXPECT_EQ(oneBit.exitCode, 0) << oneBit.log;
  Shell("rm -rf " + dir);
}

// A Ghostscript raster cut at three places: inside page 1, inside the header of page
// 2, inside the pixels of page 2.
TEST(RasterFilter, ACutRasterKeepsOnlyItsWholePages) {
  // Needs a raster in which the position of each part is known, so that a cut lands where its name
  // says. The sizes are therefore computed and compared with the real file before anything is cut.
  if (!HaveGhostscript()) GTEST_SKIP() << "Ghostscript is not installed (scripts/deps installs it)";
  const std::string dir = TempDir("filter-cut");
  std::string raster;
  ASSERT_TRUE(RenderJob(dir, CUPS_CSPACE_CMYK, "720x720", &raster)) << ReadText(dir + "/gs.log");
  const std::vector<uint8_t> bytes = ReadBytes(raster);
  const FilterRun whole = RunFilter(dir, raster);
  ASSERT_EQ(whole.exitCode, 0) << whole.log;

  // Uncompressed v3 raster: sync word, then per page a header and width * height * 4.
  ASSERT_EQ(std::memcmp(bytes.data(), "3SaR", 4), 0);
  // One page is the header plus 720 * 540 * 4 = 1,555,200 bytes of pixels, because the header lies
  // in the file with the size of the libcups structure.
  const size_t pageBytes = sizeof(cups_page_header2_t) + size_t{720} * 540 * 4;
  // If the raster were compressed or the page had another size, the offsets below would point
  // elsewhere; this stops the test before they are used.
  ASSERT_EQ(bytes.size(), 4 + 2 * pageBytes);
  // 540 lines of 8 planes at 180 bytes are 777,600 bytes of rows after the page header.
  const size_t streamPage =
      host::kPageHeaderBytes + size_t{540} * 8 * host::PlaneStride(720, 2);
  const std::vector<uint8_t> pageOne(whole.out.begin(),
                                     whole.out.begin() + host::kFileHeaderBytes + streamPage);
  // The offsets count from the start of the file, past the 4 bytes of the sync word. A line has
  // 720 * 4 = 2,880 bytes, so 5000 bytes into the pixels of page 2 is within its second line.
  const struct {
    const char* what;
    size_t at;
    bool keepsPageOne;
  } cases[] = {
      {"inside page 1", 4 + pageBytes / 2, false},
      {"inside the header of page 2", 4 + pageBytes + 100, true},
      {"inside the pixels of page 2", 4 + pageBytes + sizeof(cups_page_header2_t) + 5000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string cut = dir + "/cut.ras";
    WriteBytes(cut, bytes.data(), c.at);
    const FilterRun run = RunFilter(dir, cut);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(CountLines(run.log, "ERROR:"), 1) << run.log;
    EXPECT_EQ(CountLines(run.log, "PAGE: "), c.keepsPageOne ? 1 : 0) << run.log;
    // A cut in page 1 must leave no output at all, not even the file header, so the filter may
    // send nothing until the first page has been read whole.
    EXPECT_TRUE(run.out == (c.keepsPageOne ? pageOne : std::vector<uint8_t>()))
        << run.out.size() << " bytes on standard output";
  }
  Shell("rm -rf " + dir);
}

// Gives the same two pixels in different layouts and expects the same colorants. The RGB results
// are taken from RgbToCmyk, so this checks channel order, inversion and dispatch, not the formula
// itself.
TEST(RasterConvert, EveryColourSpaceGivesTheHostsColorants) {
  const uint8_t cmyk[] = {10, 20, 30, 40, 200, 0, 0, 255};
  // The same two colours as in cmyk with black moved to the front: 10, 20, 30, 40 becomes 40, 10,
  // 20, 30.
  const uint8_t kcmy[] = {40, 10, 20, 30, 255, 200, 0, 0};
  const uint8_t rgb[] = {255, 0, 0, 30, 30, 30};
  const uint8_t white[] = {255, 30};
  // Ink amounts, the inverse of the white array: 0 is bare paper like 255 there, and 225 is 255 -
  // 30, so both arrays must give the same result.
  const uint8_t black[] = {0, 225};
  uint8_t red[4], grey[4];
  host::RgbToCmyk(255, 0, 0, red);
  host::RgbToCmyk(30, 30, 30, grey);
  const struct {
    unsigned space;
    const uint8_t* in;
    std::vector<uint8_t> expected;
  } cases[] = {
      {CUPS_CSPACE_CMYK, cmyk, {10, 20, 30, 40, 200, 0, 0, 255}},
      {CUPS_CSPACE_KCMY, kcmy, {10, 20, 30, 40, 200, 0, 0, 255}},
      {CUPS_CSPACE_RGB, rgb, {red[0], red[1], red[2], red[3], grey[0], grey[1], grey[2], grey[3]}},
      {CUPS_CSPACE_SRGB, rgb, {red[0], red[1], red[2], red[3], grey[0], grey[1], grey[2], grey[3]}},
      {CUPS_CSPACE_W, white, {0, 0, 0, 0, grey[0], grey[1], grey[2], grey[3]}},
      {CUPS_CSPACE_K, black, {0, 0, 0, 0, grey[0], grey[1], grey[2], grey[3]}},
  };
  for (const auto& c : cases) {
    host::RasterColours colours;
    unsigned bytesPerPixel = 0;
    ASSERT_TRUE(host::RasterColoursOf(c.space, &colours, &bytesPerPixel)) << c.space;
    // The fill value appears in none of the fixed expectations, so a byte that the conversion
    // leaves out, such as a zero of the white pixel, shows up as a difference.
    std::vector<uint8_t> out(8, 0xAA);
    host::ConvertRasterRow(colours, c.in, 2, out.data());
    EXPECT_EQ(out, c.expected) << "colour space " << c.space;
  }
  // A dark grey gets black and a little of each colour; white gets no ink.
  EXPECT_GT(grey[3], 0);
  host::RasterColours colours;
  unsigned bytesPerPixel = 0;
  // YMCK and RGBA have four components like the accepted CMYK, so the number of bytes per pixel
  // cannot be what decides.
  for (unsigned refused : {CUPS_CSPACE_CIELab, CUPS_CSPACE_YMCK, CUPS_CSPACE_RGBA,
                           CUPS_CSPACE_DEVICE6}) {
    EXPECT_FALSE(host::RasterColoursOf(refused, &colours, &bytesPerPixel)) << refused;
  }
}

// A stream of one 3 x 2 page of one plane, two bits, then the end record.
std::vector<uint8_t> SmallStream(void (*change)(PageHeader*) = nullptr) {
  PageHeader h;
  h.page = 1;
  h.width = 3;
  h.height = 2;
  h.hRes = h.vRes = 720;
  h.bits = 2;
  h.planeCount = 1;
  // Three pixels at two bits are 6 bits, which fit in one byte.
  h.planeStride = 1;
  h.inkCodes[0] = 3;
  // The change comes after the valid values and before the encoding, so a wrong header is written
  // out as it stands. The two row bytes below stay the same whatever the header then claims.
  if (change != nullptr) change(&h);
  std::vector<uint8_t> s(host::kFileHeaderBytes + host::kPageHeaderBytes);
  host::EncodeFileHeader(s.data());
  host::EncodePageHeader(h, s.data() + host::kFileHeaderBytes);
  // One byte per line. 0xE4 is 11 10 01 00 in binary, the codes 3, 2, 1 and then two bits past the
  // width; 0x1B is 00 01 10 11, the codes 0, 1, 2 and again two bits past the width.
  s.push_back(0xE4);
  s.push_back(0x1B);
  uint8_t end[host::kEndRecordBytes];
  // The 1 is the number of pages, which the reader compares with what it has seen.
  host::EncodeEndRecord(1, end);
  s.insert(s.end(), end, end + sizeof end);
  return s;
}

// Reads a whole stream; the first error, or empty.
std::string ReadStream(std::vector<uint8_t> bytes) {
  // One zero byte is still not a dot stream, so the "empty" case gets the same message as a wrong
  // start. The vector is a copy, so the caller's bytes stay as they were.
  if (bytes.empty()) bytes.push_back(0);  // fmemopen takes no empty buffer
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  DotStreamReader reader(f);
  std::string error;
  bool end = false;
  PageHeader h;
  bool ok = reader.Begin(&error);
  // The order the reader needs: Begin once, then NextPage and all lines of that page in turn,
  // until NextPage reports the end. ReadLines is skipped at the end, since no page follows.
  while (ok && !end) {
    ok = reader.NextPage(&h, &end, &error);
    if (ok && !end) {
      // Memory is taken only after NextPage has accepted the header, so the size checks on the
      // header have to happen in there.
      std::vector<uint8_t> rows(static_cast<size_t>(h.LineBytes() * h.height));
      ok = reader.ReadLines(rows.data(), h.height, &error);
    }
  }
  std::fclose(f);
  return ok ? std::string() : error;
}

TEST(DotStream, TheReaderRefusesEveryBrokenStream) {
  // The unchanged stream must be read without an error first; otherwise the refusals below would
  // prove nothing about the changes.
  EXPECT_EQ(ReadStream(SmallStream()), "");
  std::vector<uint8_t> trailing = SmallStream();
  trailing.push_back(0);
  std::vector<uint8_t> noEnd = SmallStream();
  noEnd.resize(noEnd.size() - host::kEndRecordBytes);
  std::vector<uint8_t> cutRows = noEnd;
  // Taking one more byte off the stream without an end record removes the second line of the page,
  // so the data stops inside the rows.
  cutRows.pop_back();
  std::vector<uint8_t> badMagic = SmallStream();
  badMagic[0] = 'X';
  std::vector<uint8_t> wrongCount = SmallStream();
  // The fourth byte from the end is the low byte of the page count, so this turns 1 page into 2
  // while the stream still holds one.
  wrongCount[wrongCount.size() - 4] = 2;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "not a dot stream"},
      {"bad magic", badMagic, "not a dot stream"},
      {"no end record", noEnd, "without its end record"},
      {"rows cut short", cutRows, "cut short"},
      {"bytes after the end", trailing, "bytes follow"},
      {"end record counts two pages", wrongCount, "counts 2 pages"},
      {"zero width", SmallStream([](PageHeader* h) { h->width = 0; }), "no pixels"},
      {"huge page", SmallStream([](PageHeader* h) {
         h->width = host::kMaxPageWidth;
         h->height = host::kMaxPageHeight;
         // The stride is brought into line with the new width; otherwise the case could be refused
         // for its stride and not for the size of the page.
         h->planeStride = host::PlaneStride(h->width, 2);
       }), "larger than the stream allows"},
      {"three bits", SmallStream([](PageHeader* h) { h->bits = 3; }), "3 bits"},
      {"no planes", SmallStream([](PageHeader* h) { h->planeCount = 0; }), "0 planes"},
      {"33 planes", SmallStream([](PageHeader* h) { h->planeCount = 33; }), "33 planes"},
      {"stride that does not fit", SmallStream([](PageHeader* h) { h->planeStride = 2; }),
       "plane stride"},
      {"first page numbered 2", SmallStream([](PageHeader* h) { h->page = 2; }),
       "out of order"},
  };
  for (const auto& c : cases) {
    const std::string error = ReadStream(c.bytes);
    // The text is searched for and not compared whole, so the rest of the wording can change as
    // long as the cause is still named.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": \"" << error << "\"";
  }
}

// The pages of a stream: their headers and rows; empty with the reader's error.
struct StreamPage {
  PageHeader header;
  std::vector<uint8_t> rows;
};
// Reads in the same order as ReadStream but keeps the pages. The result is all or nothing: after
// an error the list is empty, even if some pages before it were good, so a check of the page count
// also covers the reader's error.
std::vector<StreamPage> StreamPages(std::vector<uint8_t> bytes, std::string* error) {
  std::vector<StreamPage> pages;
  if (bytes.empty()) {
    *error = "no stream";
    return pages;
  }
  FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
  DotStreamReader reader(f);
  bool end = false;
  bool ok = reader.Begin(error);
  while (ok && !end) {
    StreamPage page;
    ok = reader.NextPage(&page.header, &end, error);
    if (ok && !end) {
      page.rows.resize(static_cast<size_t>(page.header.LineBytes() * page.header.height));
      ok = reader.ReadLines(page.rows.data(), page.header.height, error);
      // The page is added even when its rows were cut short, which is harmless because the list is
      // cleared below after a failure.
      pages.push_back(std::move(page));
    }
  }
  std::fclose(f);
  if (!ok) pages.clear();
  return pages;
}

// The delivered PPD with some of its lines replaced: {"*DefaultDotgenBits:", "1"}
// turns "*DefaultDotgenBits: 2" into "*DefaultDotgenBits: 1".
std::string EditedPpd(const std::string& dir, const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& edits) {
  std::istringstream in(ReadText(DOTGEN_PPD));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    for (const auto& [key, value] : edits) {
      // The key has to include its colon and must be followed by a space, so a longer keyword that
      // begins the same way is left alone. The whole rest of the line is replaced. A key that does
      // not occur changes nothing and raises no error.
      if (line.rfind(key + " ", 0) == 0) line = key + " " + value;
    }
    out += line + "\n";
  }
  const std::string path = dir + "/" + name;
  WriteBytes(path, reinterpret_cast<const uint8_t*>(out.data()), out.size());
  return path;
}

// Runs the filter as CUPS runs it in a queue: $PPD, $CONTENT_TYPE, the copies argument.
FilterRun RunQueueFilter(const std::string& dir, const std::string& raster, const std::string& ppd,
                         const std::string& copies, const std::string& options,
                         const std::string& contentType = "application/vnd.cups-raster") {
  FilterRun run;
  // Variables written in front of the command hold for that command only, so one case cannot
  // affect the next. An empty ppd argument stands for a queue without a PPD. The copies go in as
  // text, which also allows a bad count such as "0".
  run.exitCode = Shell("PPD='" + ppd + "' CONTENT_TYPE='" + contentType + "' " + DOTGEN_FILTER +
                       " 7 user title " + copies + " '" + options + "' < " + raster + " > " + dir +
                       "/out.dots 2> " + dir + "/filter.log");
  run.out = ReadBytes(dir + "/out.dots");
  run.log = ReadText(dir + "/filter.log");
  return run;
}

// A page of RGB colours (a hue ramp over a grey ramp) with libcups.
RasterPageSpec RgbPage(unsigned width, unsigned height) {
  RasterPageSpec p{SmallHeader(width, height), height};
  p.header.cupsColorSpace = CUPS_CSPACE_SRGB;
  p.header.cupsBitsPerPixel = 24;
  // Three bytes per pixel, so 64 pixels need 192 bytes; the four fields changed here go together.
  p.header.cupsBytesPerLine = width * 3;
  p.header.cupsNumColors = 3;
  return p;
}

// The queue's defaults are the PPD's, the job's options override them; with no PPD the
// filter's own defaults hold. An RGB page shows the intent, the headers the bits.
TEST(RasterFilter, QueueDefaultsComeFromThePpdAndJobOptionsOverrideThem) {
  // Runs one RGB page under different queues and job options. Each case checks the result in three
  // places: the intent named in the log, the bits in the page header, and the dots against the API
  // for that intent and bit depth.
  const std::string dir = TempDir("filter-ppd");
  const std::string raster = dir + "/rgb.ras";
  WriteRaster(raster, {RgbPage(64, 9)});
  const std::string delivered = DOTGEN_PPD;
  // Only the default changes and the choices stay, so DotgenBits=2 is still a valid request
  // against this queue.
  const std::string oneBit = EditedPpd(dir, "bits1.ppd", {{"*DefaultDotgenBits:", "1"}});
  const std::string saturation =
      EditedPpd(dir, "saturation.ppd",
                {{"*DefaultDotgenBits:", "1"}, {"*DefaultDotgenIntent:", "Saturation"}});
  const struct {
    const char* what;
    std::string ppd, options;
    uint32_t bits;
    host::Intent intent;
  } cases[] = {
      {"no PPD", "", "", 2, host::Intent::kPerceptual},
      {"the delivered PPD", delivered, "", 2, host::Intent::kPerceptual},
      {"queue default of one bit", oneBit, "", 1, host::Intent::kPerceptual},
      {"job asks for two bits", oneBit, "DotgenBits=2", 2, host::Intent::kPerceptual},
      {"queue default intent", saturation, "", 1, host::Intent::kSaturation},
      {"job intent over the default", saturation, "DotgenIntent=Absolute", 1,
       host::Intent::kAbsolute},
      {"job options without a PPD", "", "DotgenBits=1 DotgenIntent=absolute", 1,
       host::Intent::kAbsolute},
      {"queue default intent absolute", EditedPpd(dir, "absolute.ppd",
                                                  {{"*DefaultDotgenIntent:", "Absolute"}}),
       "", 2, host::Intent::kAbsolute},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FilterRun run = RunQueueFilter(dir, raster, c.ppd, "1", c.options);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find(host::IntentName(c.intent)), std::string::npos) << run.log;
    std::string error;
    const std::vector<StreamPage> got = StreamPages(run.out, &error);
    ASSERT_EQ(got.size(), 1u) << error;
    EXPECT_EQ(got[0].header.bits, c.bits);
    // The expected pixels depend on both settings, since the bits select the row with its profile
    // and the intent selects the conversion.
    const std::vector<RasterPageData> pages = ReadRaster(raster, static_cast<int32_t>(c.bits), c.intent);
    ASSERT_EQ(pages.size(), 1u);
    const IdTableRow* row = DefaultRow(720, 720, static_cast<int32_t>(c.bits));
    ASSERT_NE(row, nullptr);
    std::vector<uint8_t> inks;
    EXPECT_TRUE(got[0].rows == ApiPages(pages, *row, &inks)[0]) << "the dots differ from the API's";
  }
  // The absolute intent changes the device values (the profiles share one table among
  // the other three), so the cases above cannot pass with the intent ignored.
  for (int32_t bits : {1, 2}) {
    const std::vector<RasterPageData> perceptual =
        ReadRaster(raster, bits, host::Intent::kPerceptual);
    const std::vector<RasterPageData> absolute = ReadRaster(raster, bits, host::Intent::kAbsolute);
    ASSERT_EQ(perceptual.size(), 1u);
    ASSERT_EQ(absolute.size(), 1u);
    EXPECT_NE(perceptual[0].cmyk, absolute[0].cmyk) << bits << " bits";
  }

  // A PPD that cannot be read, and a default the filter does not take, fail the job.
  const std::string broken = dir + "/broken.ppd";
  WriteBytes(broken, reinterpret_cast<const uint8_t*>("not a PPD\n"), 10);
  // A PPD that libcups can read but whose default has a value the filter refuses, so this tests
  // the check of the value and not that of the file.
  const std::string threeBits = EditedPpd(dir, "bits3.ppd", {{"*DefaultDotgenBits:", "3"}});
  for (const std::string& ppd : {broken, threeBits, dir + "/missing.ppd"}) {
    SCOPED_TRACE(ppd);
    const FilterRun run = RunQueueFilter(dir, raster, ppd, "1", "");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(CountLines(run.log, "ERROR:"), 1) << run.log;
    // The settings are settled before any output, so a job with a bad queue description sends
    // nothing.
    EXPECT_TRUE(run.out.empty());
  }
  Shell("rm -rf " + dir);
}

// Copies of a three-page raster: made by the filter for raster input when the PPD asks
// for manual copies, collated unless the job says otherwise; left to the printer or to
// an earlier filter otherwise.
TEST(RasterFilter, RasterJobsGetTheirCopiesCollated) {
  const std::string dir = TempDir("filter-copies");
  const std::string raster = dir + "/three.ras";
  // The three pages are 64, 48 and 32 pixels wide, so the width in each header already tells which
  // page of the job it is.
  const RasterPageSpec second{SmallHeader(48, 7), 7};
  WriteRaster(raster, {RasterPageSpec{SmallHeader(64, 9), 9}, second, RgbPage(32, 5)});
  // A single copy gives the reference pages. The copies are then compared with these and not with
  // the API, so this test is only about order and numbering.
  const FilterRun single = RunQueueFilter(dir, raster, DOTGEN_PPD, "1", "");
  ASSERT_EQ(single.exitCode, 0) << single.log;
  std::string error;
  const std::vector<StreamPage> job = StreamPages(single.out, &error);
  ASSERT_EQ(job.size(), 3u) << error;
  EXPECT_NE(job[0].rows, job[1].rows);

  const std::string printerCopies =
      EditedPpd(dir, "printer-copies.ppd", {{"*cupsManualCopies:", "False"}});
  const struct {
    const char* what;
    std::string ppd, copies, options, contentType;
    // With three pages and two copies, collated order is 0, 1, 2, 0, 1, 2 and uncollated order is
    // 0, 0, 1, 1, 2, 2. A list of 0, 1, 2 means that the filter made no copies itself.
    std::vector<int> order;  // job pages (from 0) in stream order
  } cases[] = {
      {"three copies", DOTGEN_PPD, "3", "", "application/vnd.cups-raster",
       {0, 1, 2, 0, 1, 2, 0, 1, 2}},
      {"uncollated", DOTGEN_PPD, "2", "Collate=False", "application/vnd.cups-raster",
       {0, 0, 1, 1, 2, 2}},
      {"no PPD", "", "2", "", "", {0, 1, 2, 0, 1, 2}},
      {"copies made before the raster", DOTGEN_PPD, "3", "", "application/pdf", {0, 1, 2}},
      {"the printer makes them", printerCopies, "3", "", "application/vnd.cups-raster",
       {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const FilterRun run = RunQueueFilter(dir, raster, c.ppd, c.copies, c.options, c.contentType);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    // Each copy of a page counts as a page, so three copies of three pages give 9 lines.
    EXPECT_EQ(CountLines(run.log, "PAGE: "), static_cast<int>(c.order.size())) << run.log;
    const std::vector<StreamPage> got = StreamPages(run.out, &error);
    ASSERT_EQ(got.size(), c.order.size()) << error;
    for (size_t n = 0; n < got.size(); ++n) {
      const StreamPage& want = job[static_cast<size_t>(c.order[n])];
      // Page numbers run on through the copies: the first page of the second copy is page 4, not
      // page 1 again. The other header fields and the rows repeat those of the job.
      EXPECT_EQ(got[n].header.page, n + 1);
      EXPECT_EQ(got[n].header.width, want.header.width) << "page " << n + 1;
      EXPECT_TRUE(got[n].rows == want.rows) << "page " << n + 1;
    }
  }
  // A count of 0 is an error and is not taken as one copy or as an empty job.
  const FilterRun bad = RunQueueFilter(dir, raster, DOTGEN_PPD, "0", "");
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(CountLines(bad.log, "ERROR:"), 1) << bad.log;
  Shell("rm -rf " + dir);
}

// dotgen show: standard input, the preview alone, and nothing under a page's name
// unless the page is whole.
TEST(ShowStream, ReadsStandardInputAndLeavesNoPartialPage) {
  const std::string dir = TempDir("show");
  const std::string raster = dir + "/two.ras";
  WriteRaster(raster, {RasterPageSpec{SmallHeader(64, 9), 9}, RgbPage(48, 7)});
  const FilterRun run = RunFilter(dir, raster);
  ASSERT_EQ(run.exitCode, 0) << run.log;
  const std::string stream = dir + "/out.dots";
  const std::string show = std::string(DOTGEN_CLI) + " show ";
  ASSERT_EQ(Shell(show + stream + " -o " + dir + "/file > /dev/null"), 0);
  ASSERT_EQ(Shell(show + "- -o " + dir + "/stdin < " + stream + " > /dev/null"), 0);
  // The same stream a third time, now without plane files; the preview has to come out the same
  // whether or not the planes are written.
  ASSERT_EQ(Shell(show + "- -o " + dir + "/preview --preview-only < " + stream + " > /dev/null"), 0);
  for (const char* page : {"page1", "page2"}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(Shell("diff -r " + dir + "/file/" + page + " " + dir + "/stdin/" + page), 0);
    EXPECT_EQ(Shell("cmp -s " + dir + "/file/" + page + "/preview.png " + dir + "/preview/" +
                    page + "/preview.png"),
              0);
    // The preview and nothing else.
    EXPECT_EQ(Shell("test $(ls " + dir + "/preview/" + page + " | wc -l) -eq 1"), 0);
    // Eight plane files, one for each ink, and the preview.
    EXPECT_EQ(Shell("test $(ls " + dir + "/file/" + page + " | wc -l) -eq 9"), 0);
  }
  // A stream cut inside page 2: page 1 is whole, of page 2 nothing is left, neither
  // under its name nor under a temporary one.
  const std::vector<uint8_t> bytes = ReadBytes(stream);
  const std::string cut = dir + "/cut.dots";
  // The rows of page 2 take 7 lines * 8 planes * 12 bytes = 672 bytes, so most of the page is
  // still there when the data ends. The tool has to throw away work it has already begun.
  WriteBytes(cut, bytes.data(), bytes.size() - 40);
  const std::string out = dir + "/cut";
  EXPECT_EQ(Shell(show + "- -o " + out + " < " + cut + " > /dev/null 2> " + dir + "/cut.log"), 1);
  // The empty prefix counts all lines, so the tool must report the fault in exactly one line.
  EXPECT_EQ(CountLines(ReadText(dir + "/cut.log"), ""), 1) << ReadText(dir + "/cut.log");
  EXPECT_EQ(Shell("ls " + out + " > " + dir + "/left.txt"), 0);
  // Compares the whole listing, so a leftover directory under another name would fail the test as
  // well.
  EXPECT_EQ(ReadText(dir + "/left.txt"), "page1\n");
  EXPECT_EQ(Shell("diff -r " + out + "/page1 " + dir + "/stdin/page1"), 0);

  // The proof shows the paper of the page's media number: the same dots on glossy
  // paper (103) look otherwise than on plain paper (100, the filter's default).
  std::vector<uint8_t> glossy = bytes;
  // Byte 40 of the page header is where the media number starts. Checking the old value first
  // makes sure that the patch below hits that field and not another one if the layout changes.
  ASSERT_EQ(glossy[host::kFileHeaderBytes + 40], 100);
  // Only the first page is changed, so only page1 is compared below.
  glossy[host::kFileHeaderBytes + 40] = 103;
  WriteBytes(dir + "/glossy.dots", glossy.data(), glossy.size());
  ASSERT_EQ(Shell(show + dir + "/glossy.dots -o " + dir + "/glossy > /dev/null"), 0);
  EXPECT_NE(Shell("cmp -s " + dir + "/glossy/page1/preview.png " + dir + "/file/page1/preview.png"),
            0);
  // The plane files hold the dots, which the paper does not change; this shows that the difference
  // lies in the preview alone.
  EXPECT_EQ(Shell("cmp -s " + dir + "/glossy/page1/ink0.pgm " + dir + "/file/page1/ink0.pgm"), 0);
  Shell("rm -rf " + dir);
}

// Streams whose page header names one ink for two planes or a resolution of 0 are
// refused by dotgen show with one line and exit status 1, and leave no page.
TEST(ShowStream, RefusesRepeatedInksAndAZeroResolution) {
  const std::string dir = TempDir("show-bad");
  // The stream still has only the two row bytes of a single plane, while two planes need four. The
  // expected message is about the inks, so the header has to be refused before the rows are read.
  auto twoPlanes = [](PageHeader* h) {
    h->planeCount = 2;
    h->inkCodes[1] = 3;  // the first plane's ink again
  };
  const struct {
    const char* what;
    void (*change)(PageHeader*);
    const char* message;
  } cases[] = {
      {"ink 3 twice", twoPlanes, "both carry ink 3"},
      {"horizontal resolution 0", [](PageHeader* h) { h->hRes = 0; }, "resolution of 0x720"},
      {"vertical resolution 0", [](PageHeader* h) { h->vRes = 0; }, "resolution of 720x0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = SmallStream(c.change);
    // The reader itself must refuse the stream. The tool is then run on the same bytes and has to
    // pass that message on.
    EXPECT_NE(ReadStream(bytes).find(c.message), std::string::npos) << ReadStream(bytes);
    const std::string path = dir + "/bad.dots";
    WriteBytes(path, bytes.data(), bytes.size());
    const int code = Shell(std::string(DOTGEN_CLI) + " show " + path + " -o " + dir +
                           "/out > /dev/null 2> " + dir + "/err.log");
    EXPECT_EQ(code, 1);
    const std::string err = ReadText(dir + "/err.log");
    EXPECT_EQ(CountLines(err, ""), 1) << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // test -e succeeds only if the path exists, so a result other than 0 means that no page
    // directory was left.
    EXPECT_NE(Shell("test -e " + dir + "/out/page1"), 0);
  }
  Shell("rm -rf " + dir);
}

}  // namespace
}  // namespace dotgen
