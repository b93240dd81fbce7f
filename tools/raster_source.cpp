// Reading CUPS raster pages: header checks and line conversion.
#include "raster_source.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dot_stream.h"

namespace dotgen::host {
namespace {

// Returns an empty string for a page the filter takes, else the reason. The colour space is looked
// up early because the pixel and line sizes below are checked against its bytes per pixel. A
// refused page may already have its colours set; the other fields are filled only after every
// check has passed.
std::string CheckRasterHeader(const cups_page_header2_t& h, RasterPage* page) {
  if (h.cupsWidth == 0 || h.cupsHeight == 0) {
    return "the page has a width of " + std::to_string(h.cupsWidth) + " and a height of " +
           std::to_string(h.cupsHeight) + " pixels";
  }
  unsigned bytesPerPixel = 0;
  if (!RasterColoursOf(h.cupsColorSpace, &page->colours, &bytesPerPixel)) {
    return "colour space " + std::to_string(h.cupsColorSpace) +
           " is not taken (CMYK, KCMY, RGB, sRGB, W and K are)";
  }
  if (h.cupsColorOrder != CUPS_ORDER_CHUNKED) {
    return "colour order " + std::to_string(h.cupsColorOrder) + " is not taken (chunked is)";
  }
  // With 8 bits per colour, CMYK and KCMY need 32 bits per pixel, the RGB spaces 24, and W, sGray
  // and K 8.
  if (h.cupsBitsPerColor != 8 || h.cupsBitsPerPixel != 8 * bytesPerPixel) {
    return std::to_string(h.cupsBitsPerColor) + " bits per colour and " +
           std::to_string(h.cupsBitsPerPixel) + " per pixel are not taken (8 per colour are)";
  }
  // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass.
  if (h.cupsWidth > kMaxPageWidth || h.cupsHeight > kMaxPageHeight ||
      uint64_t{h.cupsWidth} * h.cupsHeight > kMaxPagePixels) {
    return "a page of " + std::to_string(h.cupsWidth) + "x" + std::to_string(h.cupsHeight) +
           " pixels is larger than the filter takes (at most " + std::to_string(kMaxPageWidth) +
           " wide, " + std::to_string(kMaxPageHeight) + " high, 2^31 pixels)";
  }
  // Lines must be unpadded, so 1000 RGB pixels are exactly 3000 bytes. ReadLines relies on this:
  // it reads CMYK lines straight into an output of four bytes per pixel, and a longer line would
  // run past it.
  if (uint64_t{h.cupsBytesPerLine} != uint64_t{h.cupsWidth} * bytesPerPixel) {
    return "the header gives " + std::to_string(h.cupsBytesPerLine) + " bytes per line for " +
           std::to_string(h.cupsWidth) + " pixels";
  }
  // The upper bound also keeps both values in range for the filter's cast to int32_t.
  if (h.HWResolution[0] == 0 || h.HWResolution[1] == 0 || h.HWResolution[0] > 100000 ||
      h.HWResolution[1] > 100000) {
    return "a resolution of " + std::to_string(h.HWResolution[0]) + "x" +
           std::to_string(h.HWResolution[1]);
  }
  page->width = h.cupsWidth;
  page->height = h.cupsHeight;
  page->hRes = h.HWResolution[0];
  page->vRes = h.HWResolution[1];
  page->bytesPerLine = h.cupsBytesPerLine;
  // A media name that fills the whole array has no terminating zero, hence the bounded length.
  page->media.assign(h.MediaType, strnlen(h.MediaType, sizeof h.MediaType));
  return {};
}

}  // namespace

RasterInput::~RasterInput() {
  if (raster_ != nullptr) cupsRasterClose(raster_);
}

// The callback through which libcups pulls its bytes. An interrupted read is retried; other
// failures leave errno in readError_ for later messages.
ssize_t RasterInput::Read(void* context, unsigned char* buffer, size_t length) {
  RasterInput* in = static_cast<RasterInput*>(context);
  for (;;) {
    const ssize_t n = read(in->fd_, buffer, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      in->readError_ = errno;
      return -1;
    }
    // Only the first read at the end of input counts; later attempts must not overwrite its
    // length.
    if (n == 0 && in->endRequest_ == 0) in->endRequest_ = length;
    in->delivered_ += static_cast<uint64_t>(n);
    return n;
  }
}

bool RasterInput::Open() {
  // libcups keeps `this` as the callback's context, so the object has to stay where it is while
  // the raster is open.
  raster_ = cupsRasterOpenIO(Read, this, CUPS_RASTER_READ);
  return raster_ != nullptr;
}

bool RasterInput::NextPage(RasterPage* page, bool* end, std::string* error) {
  const uint32_t number = pages_ + 1;
  const uint64_t deliveredBefore = delivered_;
  cups_page_header2_t header;
  *end = false;
  if (!cupsRasterReadHeader2(raster_, &header)) {
    // A clean end means that this call got no new bytes and that the read which met the end wanted
    // a whole header, of either struct size. If 100 bytes of a header had arrived, delivered_
    // would have moved and the page counts as cut short.
    const bool clean =
        endRequest_ != 0 && delivered_ == deliveredBefore &&
        (endRequest_ == sizeof(cups_page_header2_t) || endRequest_ == sizeof(cups_page_header_t));
    if (clean && readError_ == 0) {
      *end = true;
      return true;
    }
    *error = "the header of page " + std::to_string(number) +
             (readError_ != 0 ? std::string(" cannot be read: ") + std::strerror(readError_)
                              : std::string(" is cut short or not valid"));
    return false;
  }
  const std::string problem = CheckRasterHeader(header, page);
  if (!problem.empty()) {
    *error = "page " + std::to_string(number) + ": " + problem;
    return false;
  }
  // The count advances only for an accepted header, so numbers run from 1 without gaps.
  page->number = pages_ = number;
  return true;
}

RasterLineSource::RasterLineSource(RasterInput* input, const RasterPage& page,
                                   InputTransform* transform)
    : input_(input), page_(page), transform_(transform), line_(page.bytesPerLine) {
  // Convert writes into four bytes per pixel, so a transform with another channel count is
  // dropped, as is one given for ink pages.
  if (transform_ != nullptr && (!IsColour(page.colours) || transform_->channels() != 4)) {
    transform_ = nullptr;
  }
  SetShape(page.width, page.height, page.width, 4);
}

PngColourSpace RasterSourceSpace(RasterColours colours) {
  PngColourSpace space;
  // The gamma is the encoding exponent, the inverse of the 563/256 power: about 0.4547.
  if (colours == RasterColours::kAdobeRgb) {
    // Adobe RGB (1998): D65 white, its primaries, a pure power of 563/256.
    space.gamma = 256.0 / 563.0;
    space.chromaticities = true;
    space.white[0] = 0.3127, space.white[1] = 0.3290;
    space.red[0] = 0.64, space.red[1] = 0.33;
    space.green[0] = 0.21, space.green[1] = 0.71;
    space.blue[0] = 0.15, space.blue[1] = 0.06;
  } else {
    space.srgb = true;
  }
  return space;
}

// next_ carries on from call to call, so successive bands continue down the page and an error
// names the right line. On failure, the rows before the broken one are already filled.
bool RasterLineSource::ReadLines(uint8_t* lines, uint32_t rows, std::string* error) {
  const bool direct = page_.colours == RasterColours::kCmyk;
  for (uint32_t r = 0; r < rows; ++r, ++next_) {
    uint8_t* dst = lines + r * lineBytes();
    if (cupsRasterReadPixels(input_->raster_, direct ? dst : line_.data(), page_.bytesPerLine) !=
        page_.bytesPerLine) {
      const int readError = input_->readError_;
      *error = "the raster ends in line " + std::to_string(next_ + 1) + " of " +
               std::to_string(page_.height) + " of page " + std::to_string(page_.number) +
               (readError ? std::string(": ") + std::strerror(readError) : std::string());
      return false;
    }
    if (direct) continue;
    if (transform_ == nullptr) {
      ConvertRasterRow(page_.colours, line_.data(), page_.width, dst);
      continue;
    }
    const uint8_t* rgb = line_.data();
    if (page_.colours == RasterColours::kWhite || page_.colours == RasterColours::kBlack) {
      rgb_.resize(size_t{page_.width} * 3);
      // XOR with 255 equals 255 - v: K 200 becomes grey 55, and K 0, no ink, becomes white.
      const uint8_t flip = page_.colours == RasterColours::kBlack ? 255 : 0;
      for (uint32_t x = 0; x < page_.width; ++x) {
        rgb_[3 * x] = rgb_[3 * x + 1] = rgb_[3 * x + 2] = static_cast<uint8_t>(line_[x] ^ flip);
      }
      rgb = rgb_.data();
    }
    transform_->Convert(rgb, dst, page_.width);
  }
  return true;
}

}  // namespace dotgen::host
