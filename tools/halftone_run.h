// One halftone context through its life: creation, the calls over a page's lines,
// page end and release; and the text of a library status for messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"

namespace dotgen::host {

// "CALL failed with NAME (STATUS)".
std::string StatusText(const char* call, int32_t status);

// How the lines of one page are handed to Halftone.
struct CallLayout {
  uint32_t height = 0;        // lines of the page
  uint32_t callWidth = 0;     // pixels handed to each call
  size_t inputLineBytes = 0;  // one input line
  size_t planeStride = 0;     // one plane row of packed dots
  size_t lineBytes = 0;       // one output line: every plane, planeStride bytes apart
  int32_t linesPerCall = 2;   // 1 or 2

  // Bytes of one plane row of `width` dots of `bits` bits.
  static size_t PlaneStride(uint32_t width, int32_t bits) {
    return (size_t{width} * static_cast<uint32_t>(bits) + 7) / 8;
  }
};

// The context of a job. The calls run in line order on one thread: the noise runs on
// through the page.
class HalftoneRun {
 public:
  HalftoneRun() = default;
  ~HalftoneRun();  // releases a context still open; its status is not seen
  HalftoneRun(const HalftoneRun&) = delete;
  HalftoneRun& operator=(const HalftoneRun&) = delete;

  // Creates the context (VuveInit); the library's status.
  int32_t Open(const HtInitParams& init);
  bool open() const { return context_ != nullptr; }

  // Halftones lines first .. first + rows - 1 of the page: `input` holds those lines
  // inputLineBytes apart, `packed` takes them lineBytes apart and is cleared first.
  // Two lines per call where the layout asks for it and the page has a next line.
  int32_t Lines(const CallLayout& layout, const uint8_t* input, uint32_t first, uint32_t rows,
                uint8_t* packed);
  // HalftonePageEnd; the library's status.
  int32_t PageEnd();
  // Releases the context (VuveEnd); the library's status.
  int32_t Close();

  uint32_t WorkSize() const { return VuveWorkSize(context_); }
  // Seconds spent in Halftone and HalftonePageEnd.
  double seconds() const { return seconds_; }

 private:
  HtContext* context_ = nullptr;
  std::vector<uint8_t> spare_;  // the second output line of one-line calls
  double seconds_ = 0;
};

}  // namespace dotgen::host
