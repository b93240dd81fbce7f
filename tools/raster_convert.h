// CUPS raster pixels to the four colorant amounts C, M, Y, K (0 = no ink) that the
// engine takes with colorant input. CMYK and KCMY are taken as they are (reordered).
// RGB, sRGB, Adobe RGB, W, sGray and K are colours: the filter converts them through
// the setting's output profile (raster_source.h); the naive rule here, the same
// grey-component replacement as the host's PNG input (W and K as grey RGB), serves
// settings without a profile.
#pragma once

#include <cups/raster.h>

#include <cstdint>
#include <cstring>

#include "colour_convert.h"

namespace dotgen::host {

enum class RasterColours { kCmyk, kKcmy, kRgb, kAdobeRgb, kWhite, kBlack };

// Colours rather than ink amounts: what the filter colour-manages.
inline bool IsColour(RasterColours c) { return c != RasterColours::kCmyk && c != RasterColours::kKcmy; }

// The colour spaces the filter accepts (8 bits per colour, chunked); false for others.
inline bool RasterColoursOf(unsigned colorSpace, RasterColours* out, unsigned* bytesPerPixel) {
  switch (colorSpace) {
    case CUPS_CSPACE_CMYK: *out = RasterColours::kCmyk, *bytesPerPixel = 4; return true;
    case CUPS_CSPACE_KCMY: *out = RasterColours::kKcmy, *bytesPerPixel = 4; return true;
    case CUPS_CSPACE_RGB:
    case CUPS_CSPACE_SRGB: *out = RasterColours::kRgb, *bytesPerPixel = 3; return true;
    case CUPS_CSPACE_ADOBERGB: *out = RasterColours::kAdobeRgb, *bytesPerPixel = 3; return true;
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW: *out = RasterColours::kWhite, *bytesPerPixel = 1; return true;
    case CUPS_CSPACE_K: *out = RasterColours::kBlack, *bytesPerPixel = 1; return true;
    default: return false;
  }
}

// Converts `width` pixels of one raster line into 4 bytes per pixel by the naive rule.
// Runs of one colour are converted once.
inline void ConvertRasterRow(RasterColours colours, const uint8_t* in, uint32_t width,
                             uint8_t* cmyk) {
  switch (colours) {
    case RasterColours::kCmyk:
      std::memcpy(cmyk, in, size_t{width} * 4);
      return;
    case RasterColours::kKcmy:
      for (uint32_t x = 0; x < width; ++x, in += 4, cmyk += 4) {
        cmyk[0] = in[1], cmyk[1] = in[2], cmyk[2] = in[3], cmyk[3] = in[0];
      }
      return;
    case RasterColours::kRgb:
    case RasterColours::kAdobeRgb: {
      uint8_t last[3] = {}, value[4] = {};
      for (uint32_t x = 0; x < width; ++x, in += 3, cmyk += 4) {
        if (x == 0 || std::memcmp(in, last, 3) != 0) {
          std::memcpy(last, in, 3);
          RgbToCmyk(in[0], in[1], in[2], value);
        }
        std::memcpy(cmyk, value, 4);
      }
      return;
    }
    case RasterColours::kWhite:
    case RasterColours::kBlack: {
      const bool black = colours == RasterColours::kBlack;
      int32_t last = -1;
      uint8_t value[4] = {};
      for (uint32_t x = 0; x < width; ++x, cmyk += 4) {
        const uint8_t grey = static_cast<uint8_t>(black ? 255 - in[x] : in[x]);
        if (grey != last) {
          last = grey;
          RgbToCmyk(grey, grey, grey, value);
        }
        std::memcpy(cmyk, value, 4);
      }
      return;
    }
  }
}

}  // namespace dotgen::host
