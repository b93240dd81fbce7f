// The raster filter. Per page: the header is checked and mapped to a print setting,
// the job's context is kept or made anew, colour pages get the conversion through the
// setting's output profile, and the page runs through the band pipeline from the
// raster into the dot stream, which writes it (and its copies) once it is whole.
#include "raster_filter.h"

#include <strings.h>

#include <cstdio>

#include "band_pipeline.h"
#include "dot_stream_sink.h"
#include "error_report.h"
#include "halftone_run.h"
#include "job_params.h"
#include "module_loader.h"
#include "output_profiles.h"
#include "raster_source.h"
#include "settings.h"

namespace dotgen::host {
namespace {

constexpr int32_t kInputColorants = 4;

// What the pages of a job share: the module, and the context, which is made again only
// when a page needs another setting or is wider.
struct FilterJob {
  explicit FilterJob(const FilterOptions& o) : options(o) {}
  const FilterOptions& options;
  LoadedModule module;
  ModuleSettings settings;
  int32_t planeCount = 0;
  HalftoneRun run;
  int32_t row = -1;
  uint32_t maxWidth = 0;
  // The conversion of colour pages, made again when the row or the source changes.
  InputTransform transform;
  int32_t transformRow = -1;
  bool transformAdobe = false;
};

// The media number a MediaType names (matched to the ID table's media names without
// regard to case), 0 for none.
bool MediaNumberOf(const ModuleSettings& settings, const std::string& name, int32_t* number) {
  *number = 0;
  if (name.empty()) return true;
  for (int32_t r = 0; r < settings.rowCount; ++r) {
    const IdTableRow& row = settings.store->rows[r];
    if (strcasecmp(row.mediaName, name.c_str()) == 0) {
      *number = row.mediaNumber;
      return true;
    }
  }
  return false;
}

std::string OnPage(const RasterPage& page, const std::string& what) {
  return "page " + std::to_string(page.number) + ": " + what;
}

// The row that serves the page, or -1 with the reason.
int32_t RowForPage(const FilterJob& job, const RasterPage& page, std::string* error) {
  int32_t media = 0;
  if (!MediaNumberOf(job.settings, page.media, &media)) {
    *error = OnPage(page, "media type \"" + page.media + "\" is not served by the data module");
    return -1;
  }
  const int32_t row = FindRow(
      job.settings, SettingsRequest{static_cast<int32_t>(page.hRes),
                                    static_cast<int32_t>(page.vRes), job.options.bits, media});
  if (row < 0) {
    *error = OnPage(page, "no print setting serves " + std::to_string(page.hRes) + "x" +
                              std::to_string(page.vRes) + " dpi, " +
                              std::to_string(job.options.bits) + "-bit dots" +
                              (page.media.empty() ? std::string() : ", media " + page.media));
  }
  return row;
}

// Keeps the job's context when it serves the page, else makes it anew.
bool ContextForPage(FilterJob* job, int32_t row, const RasterPage& page,
                    const ContextParams& params, std::string* error) {
  if (job->run.open() && job->row == row && job->maxWidth >= page.width) return true;
  const int32_t ended = job->run.Close();
  if (ended != HT_OK) {
    *error = StatusText("VuveEnd", ended);
    return false;
  }
  const int32_t status = job->run.Open(params.init);
  if (status != HT_OK) {
    *error = OnPage(page, "the setting of row " + std::to_string(row) + " with ink-set row " +
                              std::to_string(job->options.inkSetRow) +
                              " is not served: " + StatusText("VuveInit", status));
    return false;
  }
  job->row = row;
  job->maxWidth = page.width;
  return true;
}

// The stream's header of the page; false when the ink order cannot be read.
bool StreamHeader(const FilterJob& job, const IdTableRow& setting, const RasterPage& page,
                  const ContextParams& params, PageHeader* out) {
  out->page = page.number;
  out->width = page.width;
  out->height = page.height;
  out->hRes = static_cast<uint32_t>(setting.hRes);
  out->vRes = static_cast<uint32_t>(setting.vRes);
  out->bits = static_cast<uint32_t>(setting.outBit);
  out->planeCount = static_cast<uint32_t>(job.planeCount);
  out->planeStride = PlaneStride(page.width, out->bits);
  out->mediaNumber = static_cast<uint32_t>(setting.mediaNumber);
  out->inkSetRow = static_cast<uint32_t>(job.options.inkSetRow);
  return HalftoneOutColorOrder(out->inkCodes, job.planeCount, 1, &params.init) == job.planeCount;
}

// The transform of a colour page, or null for the naive rule (the setting has no
// output profile). A profile Little CMS cannot use fails the job.
bool TransformForPage(FilterJob* job, int32_t row, const RasterPage& page,
                      InputTransform** transform, std::string* error) {
  *transform = nullptr;
  if (!IsColour(page.colours)) return true;
  const IdTableRow& setting = job->settings.store->rows[row];
  const std::span<const uint8_t> profile = OutputProfileOfRow(job->module.image, setting);
  const bool adobe = page.colours == RasterColours::kAdobeRgb;
  if (profile.empty()) {
    std::fprintf(stderr, "INFO: page %u: colour block %d has no output profile: naive colour\n",
                 page.number, setting.cmmId);
    return true;
  }
  if (job->transformRow != row || job->transformAdobe != adobe) {
    job->transformRow = -1;
    ColourRequest request;
    request.intent = job->options.intent;
    if (!job->transform.Create(RasterSourceSpace(page.colours), 8, profile, request, error)) {
      *error = OnPage(page, *error);
      return false;
    }
    if (job->transform.channels() != 4) {
      *error = OnPage(page, "the output profile of colour block " + std::to_string(setting.cmmId) +
                                " is not a CMYK profile");
      return false;
    }
    job->transformRow = row;
    job->transformAdobe = adobe;
  }
  std::fprintf(stderr, "INFO: page %u: colour from %s through colour block %d's profile, %s\n",
               page.number, adobe ? "Adobe RGB (1998)" : "sRGB", setting.cmmId,
               IntentName(job->options.intent));
  *transform = &job->transform;
  return true;
}

// One page from its checked header to the stream.
bool FilterPage(FilterJob* job, RasterInput* input, const RasterPage& page, DotStreamSink* sink,
                std::string* error) {
  const int32_t row = RowForPage(*job, page, error);
  if (row < 0) return false;
  const IdTableRow& setting = job->settings.store->rows[row];
  ContextParams params;
  MakeContextParams(&setting,
                    {RowKind::kClassic, job->options.inkSetRow, kInputColorants,
                     static_cast<int32_t>(page.width), nullptr, nullptr},
                    job->module.image, &params);
  PageHeader header;
  if (!StreamHeader(*job, setting, page, params, &header)) {
    *error = "the ink order of ink-set row " + std::to_string(job->options.inkSetRow) +
             " cannot be read";
    return false;
  }
  if (!ContextForPage(job, row, page, params, error)) return false;
  std::fprintf(stderr, "INFO: page %u: %ux%u pixels at %dx%d dpi, %d-bit dots, %d inks, %s\n",
               page.number, page.width, page.height, setting.hRes, setting.vRes, setting.outBit,
               job->planeCount, setting.mediaName);
  InputTransform* transform = nullptr;
  if (!TransformForPage(job, row, page, &transform, error)) return false;
  if (!sink->BeginPage(header, error)) return false;

  RasterLineSource source(input, page, transform);
  PageRun run{&source, &job->run, sink, {}, 0};
  run.layout = {page.height,
                page.width,
                source.lineBytes(),
                header.planeStride,
                static_cast<size_t>(header.LineBytes()),
                2};
  double readSeconds = 0;
  if (!RunPage(run, &readSeconds, error)) return false;
  const int32_t status = job->run.PageEnd();
  if (status != HT_OK) {
    *error = StatusText("HalftonePageEnd", status);
    return false;
  }
  return sink->EndPage(error);
}

}  // namespace

int RunRasterFilter(const FilterOptions& o, int inFd, int outFd) {
  std::string error;
  FilterJob job(o);
  if (!LoadModule(o.module, &job.module, &error)) return FilterFailure(error);
  if (!ReadSettings(job.module.image, &job.settings, &error)) return FilterFailure(error);
  if (o.bits != 1 && o.bits != 2) return FilterFailure("DotgenBits takes 1 or 2");
  job.planeCount = HalftoneOutColorNum(o.inkSetRow);
  if (job.planeCount <= 0 || job.planeCount > static_cast<int32_t>(kMaxPlanes)) {
    return FilterFailure("DotgenInkSet " + std::to_string(o.inkSetRow) + " has no output planes");
  }
  RasterInput input(inFd);
  if (!input.Open()) return FilterFailure("the input is not a CUPS raster");
  DotStreamSink sink(outFd, o.copies, o.collate);
  if (o.copies > 1) {
    std::fprintf(stderr, "INFO: %u copies, %s\n", o.copies, o.collate ? "collated" : "uncollated");
  }
  // One PAGE line for every page of the stream, copies included.
  auto reportPages = [&sink](uint32_t from) {
    for (uint32_t p = from; p < sink.pages(); ++p) std::fprintf(stderr, "PAGE: %u 1\n", p + 1);
  };
  for (;;) {
    RasterPage page;
    bool end = false;
    if (!input.NextPage(&page, &end, &error)) return FilterFailure(error);
    if (end) break;
    const uint32_t before = sink.pages();
    if (!FilterPage(&job, &input, page, &sink, &error)) return FilterFailure(error);
    reportPages(before);
  }
  if (sink.pages() == 0) {
    // A raster made by an earlier filter of the job is empty when that filter failed,
    // and it has said why: one ERROR line for the job is its.
    if (o.rasterFromEarlierFilter) {
      std::fprintf(stderr, "DEBUG: the raster holds no page\n");
      return 1;
    }
    return FilterFailure("the raster holds no page");
  }
  const uint32_t before = sink.pages();
  if (!sink.Finish(&error)) return FilterFailure(error);
  reportPages(before);
  if (sink.pages() == sink.jobPages()) {
    std::fprintf(stderr, "INFO: %u page(s) halftoned\n", sink.pages());
  } else {
    std::fprintf(stderr, "INFO: %u page(s) halftoned, %u with the copies\n", sink.jobPages(),
                 sink.pages());
  }
  return 0;
}

}  // namespace dotgen::host
