// One page through a bounded pipeline of three threads: a reader fills bands of input
// lines from a LineSource, the calling thread halftones them in line order on the
// job's one context (the noise runs on through the page, so the calls stay in order),
// and a writer hands the packed bands to a LineSink. A few bands are in flight each
// way, so memory stays small whatever the page height.
#pragma once

#include <cstdint>
#include <string>

#include "halftone_run.h"
#include "line_sink.h"
#include "line_source.h"

namespace dotgen::host {

struct PageRun {
  LineSource* source = nullptr;
  HalftoneRun* run = nullptr;
  LineSink* sink = nullptr;  // null: the dots are dropped (pages before the last)
  CallLayout layout;
  int32_t progressPage = 0;  // > 0: report progress of this page on a terminal
};

// Lines per band for input lines of `lineBytes`: even, so that a two-line call never
// straddles two bands, 2 to 64, a band of about 512 KiB.
uint32_t BandLines(size_t lineBytes);

// Runs one page, without HalftonePageEnd and without the sink's EndPage. Adds the
// time spent reading to *readSeconds. False with the first failure's one-line reason;
// every stage stops at the first failure.
bool RunPage(const PageRun& page, double* readSeconds, std::string* error);

}  // namespace dotgen::host
