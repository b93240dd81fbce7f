// Choosing the row of a job and making the parameter blocks of its context.
#include "job_params.h"

namespace dotgen::host {
namespace {

constexpr int32_t kClassicDocType = 4;   // "BASE"
constexpr int32_t kExtendedDocType = 7;  // "EXTEND"
constexpr int32_t kScreenMethod = 3;
constexpr int32_t kInputColorants = 4;  // C, M, Y, K per pixel through the colour LUT
constexpr int32_t kInputEightInks = 9;  // eight ink values per pixel
constexpr int32_t kInputTenInks = 10;
constexpr int32_t kInputRgb = 4;  // 4 bytes per pixel: unused, red, green, blue

// The first extended row of the method that serves the job's settings and ink layout:
// eight-ink rows have sub-type 0, ten-ink rows another.
int32_t FindExtendedRow(const ModuleSettings& s, const JobOptions& job) {
  for (int32_t r = 0; r < s.rowCount; ++r) {
    const IdTableRow& row = s.store->rows[r];
    if (row.docTypeIndex != kExtendedDocType || row.halftoneIndex != job.method) continue;
    if ((row.subType == 0) != (job.inkSetRow == kEightInkLayout)) continue;
    if ((job.hRes && row.hRes != job.hRes) || (job.vRes && row.vRes != job.vRes) ||
        (job.bits && row.outBit != job.bits) || (job.media && row.mediaNumber != job.media) ||
        (job.subType >= 0 && row.subType != job.subType)) {
      continue;
    }
    return r;
  }
  return -1;
}

// One line; with --verbose the settings the module serves follow it, one per line.
std::string NoClassicRow(const JobOptions& o, const ModuleSettings& settings) {
  std::string message =
      "no print setting serves --res " + std::to_string(o.hRes) + "x" + std::to_string(o.vRes) +
      " --bits " + std::to_string(o.bits) + (o.media ? " --media " + std::to_string(o.media) : "") +
      (o.subType >= 0 ? " --sub-type " + std::to_string(o.subType) : "");
  if (!o.verbose) {
    return message + "; 'dotgen settings" + (o.module.empty() ? "" : " --module " + o.module) +
           "' lists the settings (or add --verbose)";
  }
  message += "; served:";
  for (const std::string& line : Combinations(settings)) message += "\n  " + line;
  return message;
}

std::string NoExtendedRow(const JobOptions& o) {
  return std::string("no extended ") + (o.method == kScreenMethod ? "screen" : "ed") +
         " row serves --res " + std::to_string(o.hRes) + "x" + std::to_string(o.vRes) + " --bits " +
         std::to_string(o.bits) + " --inks " + std::to_string(o.inkSetRow) +
         "; see 'dotgen settings --module dottab_ext.res'";
}

}  // namespace

bool ChooseSetting(const JobOptions& job, JobSetting* out, std::string* error) {
  out->kind = job.extended ? RowKind::kExtended : RowKind::kClassic;
  if (job.extended && job.inkSetRow != kEightInkLayout && job.inkSetRow != kTenInkLayout) {
    *error = "--doc extended prints with --inks 9 (eight inks) or 16 (ten inks)";
    return false;
  }
  const std::string module = job.extended && job.module.empty() ? "dottab_ext.res" : job.module;
  if (!LoadModule(module, &out->module, error) ||
      !ReadSettings(out->module.image, &out->settings, error)) {
    return false;
  }
  if (job.extended) {
    out->row = FindExtendedRow(out->settings, job);
    if (out->row < 0) *error = NoExtendedRow(job);
  } else {
    out->row = FindRow(out->settings,
                       SettingsRequest{job.hRes, job.vRes, job.bits, job.media, job.subType});
    if (out->row < 0) *error = NoClassicRow(job, out->settings);
  }
  return out->row >= 0;
}

int32_t InputKindFor(RowKind kind, bool separated, int32_t inkSetRow) {
  if (kind == RowKind::kClassic) return separated ? kInputEightInks : kInputColorants;
  if (!separated) return kInputRgb;
  return inkSetRow == kEightInkLayout ? kInputEightInks : kInputTenInks;
}

void MakeContextParams(const IdTableRow* row, const ParamsRequest& request, const void* module,
                       ContextParams* out) {
  const bool extended = request.kind == RowKind::kExtended;
  out->tableSet.docType = extended ? kExtendedDocType : kClassicDocType;
  out->engine.inkSetRow = request.inkSetRow;
  out->init.tableSetA = &out->tableSet;
  out->init.engineParams = &out->engine;
  out->init.dataModule = module;
  if (row == nullptr) return;
  out->tableSet.mediaNumber = row->mediaNumber;
  out->tableSet.subType = row->subType;
  // The measured ink weights are read by the classic table set.
  if (!extended && request.inkMeasurements != nullptr && !request.inkMeasurements->empty()) {
    out->directory.Add(HT_KEY_INK_MEASUREMENTS, request.inkMeasurements->data());
  }
  out->tableSet.directory = out->directory.get();
  if (extended && request.tone != nullptr) {
    out->tone = *request.tone;
    out->tableSet.toneAdjust = &out->tone;
  }
  // The classic rows FindRow serves are all of the screen method.
  out->engine.halftoneKind = extended ? row->halftoneIndex : kScreenMethod;
  out->engine.inputKind = request.inputKind;
  out->engine.hRes = row->hRes;
  out->engine.vRes = row->vRes;
  out->engine.outBits = row->outBit;
  out->engine.maxWidth = request.maxWidth;
}

}  // namespace dotgen::host
