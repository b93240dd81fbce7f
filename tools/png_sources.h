// PNG pictures as line sources, in the four input forms the jobs hand the engine:
// - four colorants (classic rows): C, M, Y, K through the colour block's output
//   profile (colour-managed, 8- or 16-bit transform) or by grey-component replacement;
// - eight separated inks (classic rows, --input separated): the naive C, M, Y, K split
//   into light and dark inks, in pairs of pixels;
// - RGB pixels (extended rows, 8-bit pictures): the ink block's grey through its output
//   profile written to R, G and B (the library's grey of such a pixel is that level),
//   or the picture's samples (naive), in pairs of pixels, the extra one white;
// - 16-bit separated inks (extended rows, 16-bit pictures): cyan, magenta, yellow and
//   black by grey-component replacement at 16 bits on channels 0 to 3, the other
//   channels empty, in pairs of pixels.
// Every form reads its rows through the one PNG reader (png_io.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "colour_manage.h"
#include "job_params.h"
#include "line_source.h"
#include "png_io.h"

namespace dotgen::host {

struct PngSourceRequest {
  std::string path;
  RowKind kind = RowKind::kClassic;
  bool separated = false;  // classic rows: eight separated inks
  bool naiveColour = false;
  ColourRequest colour;
  std::span<const uint8_t> outputProfile;  // of the row's block; empty: none
  int32_t block = 0;                       // the row's colour or ink block, for messages
  int32_t inkSetRow = 15;                  // extended rows: 9 (eight inks) or 16 (ten)
};

// What sets one input form apart.
struct PngForm {
  size_t bytesPerPixel;
  bool pairs;          // lines go in pairs of pixels
  uint8_t blank;       // every byte of the extra pixel of a pair
  bool separated;      // separated inks (else colorants or RGB pixels)
  PngSamples samples;  // what the reader hands out when there is no transform
  // Colour management: the channels of the block's output profile (4 CMYK, 1 grey), 0
  // for a form that is never managed; the block's name and what the profile gives, for
  // the summary and for refusing a profile of other channels.
  uint32_t deviceChannels;
  const char* block;
  const char* device;
  const char* naiveLine;  // the summary's colour line without a transform
};

class PngLineSource : public LineSource {
 public:
  // Opens the picture in the form the request and the picture's depth call for;
  // null with a one-line reason.
  static std::unique_ptr<PngLineSource> Open(const PngSourceRequest& request, std::string* error);

  bool ReadLines(uint8_t* lines, uint32_t rows, std::string* error) override;
  // Reads the picture again from its first line, for another page; false with a reason
  // (also when the file has changed its size).
  bool Restart(std::string* error);

  bool separated() const { return form_.separated; }
  // The summary's line about the colour conversion.
  const std::string& colourLine() const { return colourLine_; }

 protected:
  explicit PngLineSource(const PngForm& form) : form_(form) {}
  // Converts one row of samples (3 * width, of the reader's depth) into width pixels.
  virtual void ConvertRow(const uint8_t* samples, uint8_t* line) = 0;

  bool managed() const { return managed_; }
  InputTransform transform_;

 private:
  bool Start(const PngSourceRequest& request, std::string* error);
  std::string ColourLine(const PngSourceRequest& request) const;

  const PngForm form_;
  bool managed_ = false;
  std::string path_;
  PngSamples samples_ = PngSamples::kSrgb8;
  PngRowReader reader_;
  std::vector<uint8_t> row_;
  std::string colourLine_;
};

}  // namespace dotgen::host
