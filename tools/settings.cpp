// Settings listing and row choice for the host.
#include "settings.h"

#include <cstdio>

#include "dotgen/dotgen.h"
#include "job_params.h"
#include "module_loader.h"
#include "platform/resources.h"
#include "store/container_decoder.h"

namespace dotgen::host {
namespace {

// Unpacks a module's ID table into a ModuleSettings, then lists its rows, picks one or tells which
// of them serve. ReadSettings has to succeed first, since the other functions trust rowCount as
// the bound of the store's rows. FindRow and ServedSummary look only at rows with method 3 and the
// default document type, while PrintSettings and Combinations show every row. ServedSummary runs
// the whole path itself, from loading the module to opening trial contexts.
constexpr int32_t kDitherMethod = 3;
constexpr int32_t kInkSetRows = 24;      // the ink-set rows HalftoneOutColorNum knows
constexpr int32_t kProbeWidth = 64;      // the line width of a context made to probe

// The index comes from the module's data, so one outside the list yields "?" instead of a read
// past the names.
const char* NameAt(const char (*names)[kIdShortNameBytes], int32_t count, int32_t index) {
  return index >= 0 && index < count ? names[index] : "?";
}

}  // namespace

bool ReadSettings(const void* module, ModuleSettings* out, std::string* error) {
  std::span<const uint8_t> resource = HtResLoad(module, 0);
  if (resource.data() == nullptr) {
    *error = "the data module has no ID table (resource 100)";
    return false;
  }
  ContainerDecoder* decoder = nullptr;
  int32_t status = DecoderCreate(&decoder);
  std::span<const uint8_t> text;
  // Each step runs only while status is 0, so the first failure is the one reported.
  if (status == 0) status = UnpackBlob(decoder, resource, &text);
  // The span owns no memory, so the text is parsed before the decoder that produced it is
  // destroyed.
  if (status == 0) {
    out->rowCount = IdTableParse(text, out->store.get(), &status);
  }
  if (decoder != nullptr) DecoderDestroy(decoder);
  // A table that parses to no rows counts as a failure too; the message then shows status 0.
  if (status != 0 || out->rowCount == 0) {
    *error = "the data module's ID table cannot be read (status " + std::to_string(status) + ")";
    return false;
  }
  return true;
}

void PrintSettings(const ModuleSettings& s) {
  const IdNameLists& lists = s.store->lists;
  std::printf("ID table version %d, %d rows, default document type %s\n", lists.version,
              s.rowCount, NameAt(lists.docTypeNames, lists.docTypeCount, lists.defaultDocType));
  std::printf("%-4s %-8s %-8s %-16s %5s %-10s %4s  %s\n", "row", "method", "doctype", "media",
              "no.", "resolution", "bits", "tables (cmm dot screen offsets ink)");
  for (int32_t r = 0; r < s.rowCount; ++r) {
    const IdTableRow& row = s.store->rows[r];
    char res[32];
    std::snprintf(res, sizeof res, "%dx%d", row.hRes, row.vRes);
    // The last five numbers follow the order of the heading: cmm, dot, screen, offsets, ink.
    std::printf("%-4d %-8s %-8s %-16s %5d %-10s %4d  %d %d %d %d %d\n", r, row.halftoneName,
                row.docTypeName, row.mediaName, row.mediaNumber, res, row.outBit, row.cmmId,
                row.cSmbId, row.ubecDither, row.ubecVinfo, row.inkId);
  }
}

int32_t FindRow(const ModuleSettings& s, const SettingsRequest& q) {
  int32_t found = -1;
  for (int32_t r = 0; r < s.rowCount; ++r) {
    const IdTableRow& row = s.store->rows[r];
    if (row.halftoneIndex != kDitherMethod || row.docTypeIndex != s.store->lists.defaultDocType) {
      continue;
    }
    // A zero field matches any row, but subType is compared from 0 up, so only a negative value
    // leaves it open.
    if ((q.hRes && row.hRes != q.hRes) || (q.vRes && row.vRes != q.vRes) ||
        (q.bits && row.outBit != q.bits) || (q.media && row.mediaNumber != q.media) ||
        (q.subType >= 0 && row.subType != q.subType)) {
      continue;
    }
    // If rows 2, 5 and 9 match, a request without media returns 2; with a media number each later
    // match replaces the earlier one and 9 is returned.
    if (found < 0 || q.media != 0) found = r;  // without --media the first row serves
  }
  return found;
}

// Gives one line per row in table order, with no filter and no merging of equal lines.
std::vector<std::string> Combinations(const ModuleSettings& s) {
  std::vector<std::string> lines;
  for (int32_t r = 0; r < s.rowCount; ++r) {
    const IdTableRow& row = s.store->rows[r];
    char line[160];
    std::snprintf(line, sizeof line, "--res %dx%d --bits %d --media %d (%s)", row.hRes, row.vRes,
                  row.outBit, row.mediaNumber, row.mediaName);
    lines.emplace_back(line);
  }
  return lines;
}

std::string ServedSummary(const std::string& modulePath) {
  LoadedModule module;
  ModuleSettings settings;
  std::string error;
  if (!LoadModule(modulePath, &module, &error) ||
      !ReadSettings(module.image, &settings, &error)) {
    return "the data module cannot be read: " + error + "\n";
  }
  std::string text = "the data module " + module.path + " serves:\n";
  int32_t first = -1;
  for (int32_t r = 0; r < settings.rowCount; ++r) {
    const IdTableRow& row = settings.store->rows[r];
    if (row.halftoneIndex != kDitherMethod || row.docTypeIndex != settings.store->lists.defaultDocType) {
      continue;
    }
    if (first < 0) first = r;
    char line[160];
    std::snprintf(line, sizeof line, "  --res %dx%d --bits %d --media %d (%s)\n", row.hRes,
                  row.vRes, row.outBit, row.mediaNumber, row.mediaName);
    text += line;
  }
  // Without a matching row there is nothing to build context parameters from, so the ink sets are
  // not tried.
  if (first < 0) return text + "  no classic row\n";
  // An ink-set row is served when a context opens with it on the first row.
  text += "  --inks";
  for (int32_t inks = 0; inks < kInkSetRows; ++inks) {
    if (HalftoneOutColorNum(inks) <= 0) continue;
    ContextParams params;
    MakeContextParams(&settings.store->rows[first],
                      {RowKind::kClassic, inks, 4, kProbeWidth, nullptr, nullptr}, module.image,
                      &params);
    HtContext* context = nullptr;
    if (VuveInit(&context, 1, &params.init) == HT_OK) text += " " + std::to_string(inks);
    // Runs whether or not the open succeeded, so a context left behind by a failed VuveInit is
    // released as well.
    if (context != nullptr) VuveEnd(context);
  }
  return text + "\n";
}

}  // namespace dotgen::host
