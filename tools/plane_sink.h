// Turns packed dot rows into plane files, per-ink dot counts and the preview picture.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "png_io.h"

namespace dotgen::host {

// Takes the packed output of the halftone calls line by line, top to bottom: each
// line holds the planes one after the other, `planeStride` bytes apart, dot codes
// packed from the most significant bits. Two-bit codes go to PGM files (one byte
// per pixel, 0..3), one-bit codes to PBM files (1 = dot). The preview, the planes
// composited with ink colours and box-filtered to at most 1200 pixels a side, is
// written as its rows complete. A sink is used by one thread at a time.
class PlaneSink {
 public:
  PlaneSink(uint32_t width, uint32_t height, int32_t bits, const uint8_t* inkCodes,
            int32_t planeCount, size_t planeStride);
  ~PlaneSink();
  PlaneSink(const PlaneSink&) = delete;
  PlaneSink& operator=(const PlaneSink&) = delete;

  // Creates one file per plane at `planePaths` and the preview at `previewPath`.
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

 private:
  // The pixels of one byte column that fall into one preview cell.
  struct Segment {
    uint32_t byte;
    uint16_t cell;
    uint8_t mask;
  };

  bool FoldCellRow(std::string* error);

  uint32_t width_, height_;
  int32_t bits_, planeCount_;
  size_t planeStride_;
  std::vector<double> inkColours_;  // per plane, the RGB an ink leaves at full coverage
  std::vector<std::string> paths_;
  std::vector<FILE*> files_;
  std::vector<std::vector<uint8_t>> bandBytes_;  // per plane, the file bytes of one call
  uint32_t line_ = 0;                            // next line to come
  uint8_t lastMask_ = 0xFF;                      // valid bits of a row's last byte

  uint32_t unpack_[256];  // two-bit byte -> four one-byte codes, first pixel first in memory
  uint32_t score_[256];   // byte -> dot count << 16 | coverage in hundredths of a dot
  std::vector<Segment> segments_;
  uint32_t factor_ = 1;  // page pixels per side of a preview cell
  uint32_t previewWidth_ = 0, previewHeight_ = 0;
  std::vector<uint32_t> coverage_;  // per plane, the cells of the current cell row
  std::vector<uint8_t> previewRow_;
  std::unique_ptr<PngRowWriter> preview_;
  std::vector<uint64_t> dots_;
};

}  // namespace dotgen::host
