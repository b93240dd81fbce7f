// The halftone context's calls, timed.
#include "halftone_run.h"

#include <chrono>
#include <cstring>

#include "status_names.h"

namespace dotgen::host {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

}  // namespace

std::string StatusText(const char* call, int32_t status) {
  return std::string(call) + " failed with " + StatusName(status) + " (" + std::to_string(status) +
         ")";
}

// Covers early returns, where nobody called Close(); the status is dropped because a destructor
// cannot report it. After Close() the pointer is null, so the context is not ended twice.
HalftoneRun::~HalftoneRun() {
  if (context_ != nullptr) VuveEnd(context_);
}

// If ending an earlier context fails, that status is returned and no new one is created.
int32_t HalftoneRun::Open(const HtInitParams& init) {
  if (context_ != nullptr) {
    const int32_t status = Close();
    if (status != HT_OK) return status;
  }
  return VuveInit(&context_, 1, &init);
}

int32_t HalftoneRun::Lines(const CallLayout& l, const uint8_t* input, uint32_t first, uint32_t rows,
                           uint8_t* packed) {
  const auto start = Clock::now();
  std::memset(packed, 0, rows * l.lineBytes);
  if (spare_.size() != l.lineBytes) spare_.assign(l.lineBytes, 0);
  int32_t status = HT_OK;
  for (uint32_t y = first; y < first + rows && status == HT_OK; y += l.linesPerCall) {
    // A pair is formed whenever the page has another line: at height 7, y = 6 goes alone. The test
    // ignores rows, so with two lines per call an odd band may only be the page's last, or the
    // pair would run past the buffers.
    const int32_t lines = (y + 1 < l.height && l.linesPerCall == 2) ? 2 : 1;
    const size_t at = y - first;
    // For a single line both input pointers name that line, and the second output goes to spare_,
    // keeping it out of packed.
    const uint8_t* inRows[2] = {input + at * l.inputLineBytes,
                                input + (at + lines - 1) * l.inputLineBytes};
    uint8_t* outRows[2] = {packed + at * l.lineBytes,
                           lines == 2 ? packed + (at + 1) * l.lineBytes : spare_.data()};
    if (lines == 1) std::memset(spare_.data(), 0, spare_.size());
    status = Halftone(context_, inRows, outRows, static_cast<int32_t>(l.planeStride), 0,
                      static_cast<int32_t>(l.callWidth), 0, lines, static_cast<int32_t>(y), 0, 0);
  }
  seconds_ += Since(start);
  return status;
}

int32_t HalftoneRun::PageEnd() {
  const auto start = Clock::now();
  const int32_t status = HalftonePageEnd(context_);
  seconds_ += Since(start);
  return status;
}

int32_t HalftoneRun::Close() {
  if (context_ == nullptr) return HT_OK;
  const int32_t status = VuveEnd(context_);
  // Cleared even when VuveEnd fails, so the destructor does not try again.
  context_ = nullptr;
  return status;
}

}  // namespace dotgen::host
