// The filter's options: the queue's PPD defaults, the job's options over them, and
// the copies the filter makes.
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "raster_filter.h"

// The PPD reader is deprecated in libcups in favour of IPP queries, but a classic
// driver's queue keeps its defaults in its PPD file, which is what is read here.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <cups/cups.h>
#include <cups/ppd.h>

namespace dotgen::host {
namespace {

constexpr long kMaxCopies = 999;

bool Number(const char* text, long low, long high, long* out) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  *out = v;
  return true;
}

// The value of a dotgen option: the job's own when it gave one (even one the PPD does
// not list), else what the PPD has marked (its default, or the job's choice marked
// over it), else a default that names no choice of the PPD (so that it is refused
// rather than passed over), else null.
const char* ValueOf(const char* name, int count, cups_option_t* options, ppd_file_t* ppd) {
  const char* job = cupsGetOption(name, count, options);
  if (job != nullptr) return job;
  if (ppd == nullptr) return nullptr;
  const ppd_choice_t* marked = ppdFindMarkedChoice(ppd, name);
  if (marked != nullptr) return marked->choice;
  const ppd_option_t* option = ppdFindOption(ppd, name);
  return option != nullptr && option->defchoice[0] != '\0' ? option->defchoice : nullptr;
}

struct PpdCloser {
  void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
struct OptionsCloser {
  int count;
  cups_option_t* options;
  ~OptionsCloser() { cupsFreeOptions(count, options); }
};

}  // namespace

bool ReadFilterOptions(const char* ppdPath, const char* optionText, const char* copiesText,
                       const char* contentType, FilterOptions* out, std::string* error) {
  std::unique_ptr<ppd_file_t, PpdCloser> ppd;
  if (ppdPath != nullptr && *ppdPath != '\0') {
    ppd.reset(ppdOpenFile(ppdPath));
    if (ppd == nullptr) {
      int line = 0;
      const ppd_status_t status = ppdLastError(&line);
      *error = std::string("cannot read the PPD file ") + ppdPath + ": " +
               ppdErrorString(status) + " (line " + std::to_string(line) + ")";
      return false;
    }
  }
  cups_option_t* options = nullptr;
  const int count = cupsParseOptions(optionText != nullptr ? optionText : "", 0, &options);
  OptionsCloser closer{count, options};
  if (ppd != nullptr) {
    ppdMarkDefaults(ppd.get());
    cupsMarkOptions(ppd.get(), count, options);
  }

  long v = 0;
  const char* bits = ValueOf("DotgenBits", count, options, ppd.get());
  if (bits != nullptr) {
    if (!Number(bits, 1, 2, &v)) {
      *error = std::string("DotgenBits takes 1 or 2, not \"") + bits + "\"";
      return false;
    }
    out->bits = static_cast<int32_t>(v);
  }
  const char* inks = ValueOf("DotgenInkSet", count, options, ppd.get());
  if (inks != nullptr) {
    if (!Number(inks, 0, 23, &v)) {
      *error = std::string("DotgenInkSet takes an ink-set row from 0 to 23, not \"") + inks + "\"";
      return false;
    }
    out->inkSetRow = static_cast<int32_t>(v);
  }
  const char* intent = ValueOf("DotgenIntent", count, options, ppd.get());
  if (intent != nullptr) {
    std::string lower(intent);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!ParseIntent(lower, &out->intent)) {
      *error = std::string("DotgenIntent takes Perceptual, Relative, Saturation or Absolute, not \"") +
               intent + "\"";
      return false;
    }
  }

  // Copies: made here for raster input when the queue asks the driver for them.
  if (!Number(copiesText, 1, kMaxCopies, &v)) {
    *error = std::string("the copies argument \"") + (copiesText ? copiesText : "") +
             "\" is not a number from 1 to " + std::to_string(kMaxCopies);
    return false;
  }
  const bool rasterInput = contentType == nullptr || *contentType == '\0' ||
                           std::strcmp(contentType, "application/vnd.cups-raster") == 0;
  const bool manual = ppd == nullptr || ppd->manual_copies != 0;
  out->copies = rasterInput && manual ? static_cast<uint32_t>(v) : 1;
  out->rasterFromEarlierFilter = !rasterInput;
  const char* collate = cupsGetOption("Collate", count, options);
  const char* handling = cupsGetOption("multiple-document-handling", count, options);
  out->collate = !((collate != nullptr && strcasecmp(collate, "false") == 0) ||
                   (handling != nullptr &&
                    std::strcmp(handling, "separate-documents-uncollated-copies") == 0));
  return true;
}

}  // namespace dotgen::host
