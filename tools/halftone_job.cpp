// The halftone job: the setting's row and parameter blocks, the picture as a line
// source, one context, the plane files as the sink, and the band pipeline once per
// page (pages before the last are halftoned and dropped).
#include "halftone_job.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "band_pipeline.h"
#include "error_report.h"
#include "halftone_run.h"
#include "job_params.h"
#include "output_profiles.h"
#include "plane_file_sink.h"
#include "png_sources.h"

namespace dotgen::host {
namespace {

using Clock = std::chrono::steady_clock;

// Capacity of the ink code array in RunHalftone; OutputPlanes passes the same number to
// HalftoneOutColorOrder as the array's size, so the two must stay equal.
constexpr int32_t kMaxPlanes = 32;

// Seconds, except workSize, which is in bytes. The pipeline fills in read through a pointer,
// halftone is the sum HalftoneRun keeps over its Lines and PageEnd calls, and total also covers
// setup and the commit of the files.
struct JobTimes {
  double total = 0, read = 0, halftone = 0;
  uint32_t workSize = 0;
};

// Needs a setting that is already chosen: the row's kind, its output profile and its ink block
// decide how the picture's samples are turned into engine input. Null on failure, with the reason
// in *error.
std::unique_ptr<PngLineSource> OpenSource(const JobOptions& o, const JobSetting& s,
                                          std::string* error) {
  PngSourceRequest q;
  q.path = o.input;
  q.kind = s.kind;
  q.separated = o.separated;
  q.naiveColour = o.naiveColour;
  q.colour = o.colour;
  q.outputProfile = OutputProfileOfRow(s.module.image, s.Row());
  q.block = s.Row().cmmId;
  q.inkSetRow = o.inkSetRow;
  return PngLineSource::Open(q, error);
}

// The ink codes of the output planes; their count, or -1 when the ink-set row has none
// (or, on the extended rows, not the eight or ten of its layout).
int32_t OutputPlanes(const JobSetting& s, int32_t inkSetRow, const HtInitParams& init,
                     uint8_t codes[kMaxPlanes]) {
  const int32_t expected = s.kind == RowKind::kClassic    ? HalftoneOutColorNum(inkSetRow)
                           : inkSetRow == kEightInkLayout ? 8
                                                          : 10;
  const int32_t planes = HalftoneOutColorOrder(codes, kMaxPlanes, 1, &init);
  // The test for expected > 0 matters when both calls report 0: the counts would then agree, and a
  // job without planes would go on.
  return expected > 0 && planes == expected ? planes : -1;
}

void PrintSummary(const JobOptions& o, const JobSetting& s, const PngLineSource& source,
                  const PlaneFileSink& sink, const uint8_t* inkCodes, int32_t planeCount,
                  const JobTimes& t) {
  const IdTableRow& row = s.Row();
  const uint32_t width = source.width(), height = source.height();
  const bool classic = s.kind == RowKind::kClassic;
  std::printf("page %ux%u px at %dx%d, %d bit, %d inks, ", width, height, row.hRes, row.vRes,
              row.outBit, planeCount);
  if (classic) {
    std::printf("%d page(s), setting row %d (%s)\n", o.pages, s.row, row.mediaName);
  } else {
    std::printf("%s input, setting row %d (%s %s)\n", source.separated() ? "16-bit" : "8-bit",
                s.row, row.halftoneName, row.mediaName);
  }
  std::printf("%s\n", source.colourLine().c_str());
  // The rate counts the pixels of every page, dropped ones included: 5000x7000 px over 2 pages is
  // 70 Mpixel, so 3.5 s of halftoning gives 20.0 Mpixel/s. A time of zero is replaced by 1 to keep
  // the division defined.
  std::printf("time %.2f s (image %.2f s, halftone %.2f s: %.1f Mpixel/s), context %u bytes\n",
              t.total, t.read, t.halftone,
              double(width) * height * o.pages / 1e6 / (t.halftone > 0 ? t.halftone : 1),
              t.workSize);
  for (int32_t k = 0; k < planeCount; ++k) {
    const uint64_t dots = sink.Dots(k);
    // The share is taken of the picture's own width and height, not of the call width, which may
    // be larger.
    std::printf("ink %3u: %llu dots (%.1f%%)\n", inkCodes[k], static_cast<unsigned long long>(dots),
                100.0 * dots / (double(width) * height));
  }
  if (classic) {
    std::printf("preview: %s (%ux%u px, %s white)\n", sink.previewPath().c_str(),
                sink.previewWidth(), sink.previewHeight(), ProofWhiteName(o.proofWhite));
  } else {
    std::printf("preview: %s\n", sink.previewPath().c_str());
  }
}

// The pages through the pipeline; the last one into the sink.
bool RunPages(const JobOptions& o, PngLineSource* source, HalftoneRun* run, PlaneFileSink* sink,
              const CallLayout& layout, double* readSeconds, std::string* error) {
  for (int32_t page = 0; page < o.pages; ++page) {
    // The first page reads the source as it was opened; each later page has to start again from
    // the picture's first line.
    if (page > 0 && !source->Restart(error)) return false;
    const bool last = page + 1 == o.pages;
    // A null sink makes the pipeline drop the page's output. Page numbers handed to it start at 1.
    if (!RunPage({source, run, last ? sink : nullptr, layout, page + 1}, readSeconds, error)) {
      return false;
    }
    // Dropped pages are ended too, so the context goes through the same calls for every page.
    const int32_t status = run->PageEnd();
    if (status != HT_OK) {
      *error = StatusText("HalftonePageEnd", status);
      return false;
    }
  }
  // Called once, after the loop, because only the last page reached the sink.
  return sink->EndPage(error);
}

}  // namespace

// The steps depend on each other: the setting decides how the picture is opened, the opened
// picture gives the input kind and call width for the context, and the planes follow from the
// context's parameters. Nothing is committed until all pages are done and the context has closed
// without error.
int RunHalftone(const JobOptions& o) {
  const auto start = Clock::now();
  std::string error;
  JobSetting s;
  if (!ChooseSetting(o, &s, &error)) return CommandFailure(error);
  const IdTableRow& row = s.Row();
  std::unique_ptr<PngLineSource> source = OpenSource(o, s, &error);
  if (source == nullptr) return CommandFailure(error);

  ContextParams params;
  // The parameters take addresses from s and o. Since s and params are declared before run, they
  // are still alive when run's destructor ends the context on an early return.
  MakeContextParams(&row,
                    {s.kind, o.inkSetRow, InputKindFor(s.kind, source->separated(), o.inkSetRow),
                     static_cast<int32_t>(source->callWidth()), &o.inkMeasurements, &o.tone},
                    s.module.image, &params);
  uint8_t inkCodes[kMaxPlanes] = {};
  const int32_t planeCount = OutputPlanes(s, o.inkSetRow, params.init, inkCodes);
  if (planeCount < 0) {
    return CommandFailure("ink-set row " + std::to_string(o.inkSetRow) + " has no output planes");
  }
  HalftoneRun run;
  const int32_t status = run.Open(params.init);
  if (status != HT_OK) return CommandFailure(StatusText("VuveInit", status));

  // The extended rows take two lines per call whatever --lines-per-call says.
  const int32_t linesPerCall = s.kind == RowKind::kClassic ? o.linesPerCall : 2;
  // Strides follow the call width, so the buffers hold whatever the engine writes past the
  // picture's edge. One output line holds all planes: with 8 planes of 100 bytes it takes 800.
  const size_t planeStride = CallLayout::PlaneStride(source->callWidth(), row.outBit);
  const CallLayout layout{source->height(), source->callWidth(),      source->lineBytes(),
                          planeStride,      planeStride * planeCount, linesPerCall};
  const ProofSettings proof{row.hRes, row.vRes, row.mediaName, o.proofWhite};
  PlaneFileSink sink;
  JobTimes t;
  // The || stops at the first failure, so no page runs into a sink that did not open, and error
  // holds the reason of the step that failed.
  if (!sink.Open(o.outDir, source->width(), source->height(), row.outBit, inkCodes, planeCount,
                 planeStride, proof, &error) ||
      !RunPages(o, source.get(), &run, &sink, layout, &t.read, &error)) {
    return CommandFailure(error);
  }
  // Both figures are taken before Close(), which gives up the context.
  t.halftone = run.seconds();
  t.workSize = run.WorkSize();
  // Closing comes before Commit so that a failing VuveEnd still ends the job with no files
  // committed.
  const int32_t ended = run.Close();
  if (ended != HT_OK) return CommandFailure(StatusText("VuveEnd", ended));
  if (!sink.Commit(&error)) return CommandFailure(error);
  t.total = std::chrono::duration<double>(Clock::now() - start).count();
  PrintSummary(o, s, *source, sink, inkCodes, planeCount, t);
  return 0;
}

}  // namespace dotgen::host
