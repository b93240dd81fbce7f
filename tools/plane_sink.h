// Turns packed dot rows into plane files, per-ink dot counts and the preview picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "png_io.h"
#include "soft_proof.h"

namespace dotgen::host {

// Takes the packed output of the halftone calls line by line, top to bottom: each
// line holds the planes one after the other, `planeStride` bytes apart, dot codes
// packed from the most significant bits. Two-bit codes go to PGM files (one byte
// per pixel, 0..3), one-bit codes to PBM files (1 = dot).
//
// The preview is a soft proof written as its rows complete: an sRGB PNG (with an
// sRGB chunk) in the page's proportions on paper, at most 1200 pixels a side and at
// most the horizontal resolution. Preview column c takes the page pixels x with
// floor(x * columns / width) = c; preview row r takes the lines from
// floor(r * height / rows) to the next row's first line, or that one line alone when
// the preview has more rows than the page has lines (a 1440 x 720 page shows every
// line on two rows). Within each such cell the share of small, medium and large dots
// of every plane gives the colour by the ink model (SoftProof). A sink is used by one
// thread at a time.
class PlaneSink {
 public:
  PlaneSink(uint32_t width, uint32_t height, int32_t bits, const uint8_t* inkCodes,
            int32_t planeCount, size_t planeStride, const ProofSettings& proof);
  ~PlaneSink();
  PlaneSink(const PlaneSink&) = delete;
  PlaneSink& operator=(const PlaneSink&) = delete;

  // Creates one file per plane at `planePaths` and the preview at `previewPath`. With
  // no plane paths only the preview is written (of all the planes).
  bool Open(const std::vector<std::string>& planePaths, const std::string& previewPath,
            std::string* error);
  // Adds `rows` lines starting at packed, `lineBytes` apart. The last byte of each
  // plane row may be masked in place.
  bool AddLines(uint8_t* packed, size_t lineBytes, uint32_t rows, std::string* error);
  // Closes the files after the last line of the page; false if any write failed.
  bool Finish(std::string* error);
  // Closes whatever is still open, without reporting (after a failure elsewhere).
  void Abandon();

  // Valid after Finish.
  uint64_t Dots(int32_t plane) const { return dots_[plane]; }
  uint32_t previewWidth() const { return previewWidth_; }
  uint32_t previewHeight() const { return previewHeight_; }

 private:
  // The pixels of one byte column that fall into one preview cell.
  struct Segment {
    uint32_t byte;
    uint16_t cell;
    uint8_t mask;
  };

  uint32_t RowStart(uint32_t row) const;
  uint32_t RowEnd(uint32_t row) const;
  void FlushLineCells();
  bool WriteRow(uint32_t row, std::string* error);

  uint32_t width_, height_;
  int32_t bits_, planeCount_;
  size_t planeStride_;
  std::vector<std::string> paths_;
  std::vector<FILE*> files_;
  std::vector<std::vector<uint8_t>> bandBytes_;  // per plane, the file bytes of one call
  uint32_t line_ = 0;                            // next line to come
  uint8_t lastMask_ = 0xFF;                      // valid bits of a row's last byte

  uint32_t unpack_[256];  // two-bit byte -> four one-byte codes, first pixel first in memory
  // Byte -> dots of each size in 21-bit fields (small, medium << 21, large << 42),
  // and byte -> dots.
  uint64_t sizes_[256];
  uint8_t count_[256];
  std::vector<Segment> segments_;
  uint32_t previewWidth_ = 0, previewHeight_ = 0;
  std::vector<uint32_t> columnPixels_;  // page pixels of each preview column
  // Per plane and preview column: the packed sizes of the lines since the last flush,
  // and the dots of each size of the current preview row.
  std::vector<uint64_t> lineCells_;
  std::vector<uint32_t> cells_;
  uint32_t linesSinceFlush_ = 0, flushEvery_ = 1;  // flushed before a field can overflow
  uint32_t nextRow_ = 0;                           // preview row to write next
  std::unique_ptr<SoftProof> proof_;
  std::vector<double> fractions_;
  std::vector<inkmodel::Xyz> rowColours_;
  std::vector<uint8_t> previewRow_;
  std::unique_ptr<PngRowWriter> preview_;
  std::vector<uint64_t> dots_;
};

}  // namespace dotgen::host
