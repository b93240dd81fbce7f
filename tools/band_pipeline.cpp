// The page pipeline: reader and writer threads around the halftone calls, handing
// bands along SlotQueues. The first failure is kept and aborts every queue, so no
// stage waits for a band that will not come.
#include "band_pipeline.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "slot_queue.h"

namespace dotgen::host {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBandSlots = 4;             // bands in flight per queue
constexpr size_t kBandBytes = 512 << 10;  // aim for an input band of this size

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

struct Band {
  std::vector<uint8_t> bytes;
  uint32_t first = 0;  // line number of the band's first line
  uint32_t rows = 0;
};

struct Pipeline {
  Pipeline(const PageRun& run, uint32_t lines) : page(run), bandLines(lines) {
    const CallLayout& l = page.layout;
    for (int i = 0; i < kBandSlots; ++i) {
      input.push_back({std::vector<uint8_t>(bandLines * l.inputLineBytes), 0, 0});
      inputFree.Put(i);
      if (page.sink == nullptr) continue;
      output.push_back({std::vector<uint8_t>(bandLines * l.lineBytes), 0, 0});
      outputFree.Put(i);
    }
  }

  void Fail(const std::string& message) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (error.empty()) error = message;
    }
    for (SlotQueue* q : {&inputFree, &inputFull, &outputFree, &outputFull}) q->Abort();
  }
  bool Failed() {
    std::lock_guard<std::mutex> lock(mutex);
    return !error.empty();
  }

  const PageRun& page;
  const uint32_t bandLines;
  std::vector<Band> input, output;
  SlotQueue inputFree, inputFull, outputFree, outputFull;
  std::mutex mutex;
  std::string error;
};

// Progress of a long page on a terminal, a line that is rewritten.
class Progress {
 public:
  explicit Progress(const PageRun& page)
      : page_(page.progressPage),
        height_(page.layout.height),
        shown_(page.progressPage > 0 && isatty(STDERR_FILENO)),
        start_(Clock::now()),
        last_(start_) {}
  ~Progress() {
    if (shown_) std::fprintf(stderr, "\r%60s\r", "");
  }
  void Report(uint32_t line) {
    if (!shown_) return;
    const auto now = Clock::now();
    if (Seconds(start_, now) > 1.0 && Seconds(last_, now) > 0.25) {
      std::fprintf(stderr, "\rpage %d: line %u of %u, %.0f lines/s ", page_, line, height_,
                   line / Seconds(start_, now));
      last_ = now;
    }
  }

 private:
  int32_t page_;
  uint32_t height_;
  bool shown_;
  Clock::time_point start_, last_;
};

// The reader stage: the page's bands from the source.
void ReadBands(Pipeline* p, double* seconds) {
  const uint32_t height = p->page.layout.height;
  std::string error;
  for (uint32_t first = 0; first < height; first += p->bandLines) {
    int slot = 0;
    if (!p->inputFree.Take(&slot)) return;
    const auto start = Clock::now();
    Band& band = p->input[slot];
    band.first = first;
    band.rows = std::min(p->bandLines, height - first);
    if (!p->page.source->ReadLines(band.bytes.data(), band.rows, &error)) return p->Fail(error);
    *seconds += Seconds(start, Clock::now());
    p->inputFull.Put(slot);
  }
  p->inputFull.Close();
}

// The writer stage: the packed bands into the sink.
void WriteBands(Pipeline* p) {
  std::string error;
  int slot = 0;
  while (p->outputFull.Take(&slot)) {
    Band& band = p->output[slot];
    if (!p->page.sink->AddLines(band.bytes.data(), p->page.layout.lineBytes, band.rows, &error)) {
      return p->Fail(error);
    }
    p->outputFree.Put(slot);
  }
}

// The halftone stage, on the calling thread, in line order.
void HalftoneBands(Pipeline* p) {
  const CallLayout& l = p->page.layout;
  const bool keep = p->page.sink != nullptr;
  std::vector<uint8_t> dropped(keep ? 0 : p->bandLines * l.lineBytes);
  Progress progress(p->page);
  uint32_t next = 0;  // the line the next band must start with
  while (next < l.height) {
    int in = 0, out = 0;
    if (!p->inputFull.Take(&in) || (keep && !p->outputFree.Take(&out))) break;
    const Band& band = p->input[in];
    if (band.first != next) {
      p->Fail("the bands of the page came out of order");
      break;
    }
    uint8_t* packed = keep ? p->output[out].bytes.data() : dropped.data();
    const int32_t status = p->page.run->Lines(l, band.bytes.data(), band.first, band.rows, packed);
    if (keep) {
      p->output[out].first = band.first;
      p->output[out].rows = band.rows;
    }
    next = band.first + band.rows;
    p->inputFree.Put(in);  // the reader may refill `band` from here on
    if (status != HT_OK) {
      p->Fail(StatusText("Halftone", status));
      break;
    }
    if (keep) p->outputFull.Put(out);
    progress.Report(next);
  }
  if (next < l.height) p->Fail("the page ended early");
  p->outputFull.Close();
}

}  // namespace

uint32_t BandLines(size_t lineBytes) {
  const size_t lines = kBandBytes / lineBytes;
  return static_cast<uint32_t>(std::clamp<size_t>(lines & ~size_t{1}, 2, 64));
}

bool RunPage(const PageRun& page, double* readSeconds, std::string* error) {
  Pipeline p(page, BandLines(page.layout.inputLineBytes));
  double seconds = 0;
  std::thread reader(ReadBands, &p, &seconds);
  std::thread writer;
  if (page.sink != nullptr) writer = std::thread(WriteBands, &p);
  HalftoneBands(&p);
  if (writer.joinable()) writer.join();
  reader.join();
  *readSeconds += seconds;
  if (p.error.empty()) return true;
  *error = p.error;
  return false;
}

}  // namespace dotgen::host
