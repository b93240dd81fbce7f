// CUPS raster as the filter's input: the raster read page by page, each page's header
// checked, and its lines as a line source of four colorants per pixel (raster_convert.h).
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <string>
#include <vector>

#include "colour_manage.h"
#include "line_source.h"
#include "raster_convert.h"

namespace dotgen::host {

// What a page header asks for, once checked.
struct RasterPage {
  uint32_t number = 0;  // from 1
  uint32_t width = 0, height = 0;
  uint32_t hRes = 0, vRes = 0;
  RasterColours colours = RasterColours::kCmyk;
  uint32_t bytesPerLine = 0;
  std::string media;  // MediaType, may be empty
};

// The raster on a file descriptor. Besides reading, it notes how the input ended, so
// that the end of the job can be told from a page header that is cut short: libcups
// asks for a whole header when it holds no bytes of the next one, and for less when
// it holds some.
class RasterInput {
 public:
  explicit RasterInput(int fd) : fd_(fd) {}
  ~RasterInput();
  RasterInput(const RasterInput&) = delete;
  RasterInput& operator=(const RasterInput&) = delete;

  // False when the input is not a CUPS raster.
  bool Open();
  // Reads the next page's header: true with *page filled, or true with *end at the
  // clean end of the job; false with a one-line reason.
  bool NextPage(RasterPage* page, bool* end, std::string* error);

 private:
  friend class RasterLineSource;
  static ssize_t Read(void* context, unsigned char* buffer, size_t length);

  int fd_;
  cups_raster_t* raster_ = nullptr;
  uint32_t pages_ = 0;      // headers read
  uint64_t delivered_ = 0;  // bytes handed to libcups
  size_t endRequest_ = 0;   // bytes libcups asked for when the input ended, 0 before that
  int readError_ = 0;
};

// The lines of one page as four colorants per pixel. Colours (RGB and grey) go
// through `transform` (to C, M, Y, K), grey as R = G = B; without one, or for a
// transform that does not give four channels, by the naive rule of raster_convert.h.
class RasterLineSource : public LineSource {
 public:
  RasterLineSource(RasterInput* input, const RasterPage& page, InputTransform* transform);
  bool ReadLines(uint8_t* lines, uint32_t rows, std::string* error) override;

 private:
  RasterInput* input_;
  RasterPage page_;
  InputTransform* transform_;
  uint32_t next_ = 0;  // the line read next
  std::vector<uint8_t> line_;
  std::vector<uint8_t> rgb_;  // a grey line as RGB
};

// The colour space a page of colours declares, as Little CMS's source: sRGB for RGB,
// sRGB, W, sGray and K (grey through sRGB's curve), Adobe RGB (1998) for Adobe RGB.
PngColourSpace RasterSourceSpace(RasterColours colours);

}  // namespace dotgen::host
