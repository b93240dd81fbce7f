// dotgen: command-line host of the halftone library.
//
//   dotgen settings [--module PATH]
//   dotgen halftone IN.png -o OUTDIR [--res HxV] [--bits 1|2] [--inks ROW]
//                  [--input cmyk|separated] [--media N] [--sub-type N]
//                  [--ink-measurements [ID:]W,W,...[/W,...]] [--lines-per-call 1|2] [--pages N]
//                  [--colour managed|naive] [--intent perceptual|relative|saturation|absolute]
//                  [--profile FILE.icc] [--proof-white paper|media-relative]
//   dotgen halftone IN.png -o OUTDIR --doc extended [--method screen|ed] [--inks 9|16]
//                  [--gamma G] [--contrast B] [--mid B] [--shadow B] [--highlight B]
//                  [--tone X,Y] [--dark-limit D] [--white-cut 0|1]
//                  [--colour managed|naive] [--intent ...] [--profile FILE.icc] ...
//   dotgen order [--inks ROW] [--module PATH]
//   dotgen worksize [--res HxV] [--bits 1|2] [--inks ROW] [--media N] [--sub-type N]
//                   [--ink-measurements LIST] [--module PATH]
//   dotgen slut [--res HxV] [--bits 1|2] [--inks ROW] [--media N] [--sub-type N]
//               [--input cmyk|separated] [--module PATH] [-o FILE]
//   dotgen slut --doc extended [--method screen|ed] [--inks 9|16] [--res HxV] [--bits 1|2]
//               [--input separated] [--media N] [--module PATH] [-o FILE]
//
// --sub-type picks rows of that sub-type only. --ink-measurements hands the measured
// ink weights to the classic table set (key 512): up to four records of up to 20
// weights (0 to 127) separated by '/', with the printer id first (1 when left out);
// rows whose tables grade the inks by them then print with the graded colour table.
// --colour managed (default) converts RGB and grey through Little CMS from the
// picture's colour space (--profile, else its embedded profile, sRGB or gAMA/cHRM
// chunks, else sRGB) to the setting's output profile with --intent (perceptual by
// default) and black-point compensation; --colour naive takes grey-component
// replacement. The extended rows take the same colour options: their ink blocks'
// profiles have one grey device channel, and --colour naive hands the picture's RGB to
// the engine's own grey. --proof-white says how the preview, a soft proof, shows the
// paper.
//   dotgen show STREAM|- -o OUTDIR [--preview-only]
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "dotgen/dotgen.h"
#include "error_report.h"
#include "halftone_job.h"
#include "halftone_run.h"
#include "job_options.h"
#include "job_params.h"
#include "module_loader.h"
#include "output_profiles.h"
#include "settings.h"
#include "show_stream.h"
#include "slut_report.h"

using namespace dotgen::host;

namespace {

constexpr int32_t kQueryWidth = 8192;  // the widest line of a context made for a query

const char kUsage[] =
    "usage: dotgen settings [--module PATH]\n"
    "       dotgen halftone IN.png -o OUTDIR [--res 1440x720] [--bits 1|2] [--inks ROW]\n"
    "                      [--input cmyk|separated] [--media N] [--sub-type N]\n"
    "                      [--ink-measurements [ID:]W,W,...[/W,...]] [--lines-per-call 1|2]\n"
    "                      [--pages N] [--module PATH] [--colour managed|naive]\n"
    "                      [--intent perceptual|relative|saturation|absolute]\n"
    "                      [--profile FILE.icc] [--proof-white paper|media-relative]\n"
    "       dotgen halftone IN.png -o OUTDIR --doc extended [--method screen|ed] [--inks 9|16]\n"
    "                      [--res HxV] [--bits 1|2] [--media N] [--module PATH (dottab_ext.res)]\n"
    "                      [--gamma G] [--contrast B] [--mid B] [--shadow B] [--highlight B]\n"
    "                      [--tone X,Y] [--dark-limit D] [--white-cut 0|1]\n"
    "                      [--colour managed|naive] [--intent ...] [--profile FILE.icc]\n"
    "       dotgen order [--inks ROW] [--module PATH]\n"
    "       dotgen worksize [--res HxV] [--bits 1|2] [--inks ROW] [--media N] [--sub-type N]\n"
    "                       [--ink-measurements LIST] [--module PATH]\n"
    "       dotgen slut [--res HxV] [--bits 1|2] [--inks ROW (9)] [--media N] [--sub-type N]\n"
    "                   [--input cmyk|separated] [--module PATH] [-o FILE]\n"
    "       dotgen slut --doc extended [--method screen|ed] [--inks 9|16] [--res HxV]\n"
    "                   [--bits 1|2] [--input separated] [--media N] [--module PATH] [-o FILE]\n"
    "       dotgen show STREAM|- -o OUTDIR [--preview-only]\n"
    "--verbose: after a line that says no print setting serves, the settings that do.\n"
    "Exit status: 0 success, 1 the job or its input failed, 2 usage.\n";

int Settings(const JobOptions& job) {
  std::string error;
  LoadedModule module;
  if (!LoadModule(job.module, &module, &error)) return CommandFailure(error);
  ModuleSettings settings;
  if (!ReadSettings(module.image, &settings, &error)) return CommandFailure(error);
  std::printf("data module %s\n", module.path.c_str());
  PrintSettings(settings);
  PrintOutputProfiles(module.image, settings);
  return 0;
}

int Order(const JobOptions& job) {
  std::string error;
  LoadedModule module;
  if (!LoadModule(job.module, &module, &error)) return CommandFailure(error);
  ContextParams params;
  MakeContextParams(nullptr, {RowKind::kClassic, job.inkSetRow}, module.image, &params);
  uint8_t codes[32];
  const int32_t n = HalftoneOutColorOrder(codes, sizeof codes, 1, &params.init);
  std::printf("ink-set row %d: %d planes (HalftoneOutColorNum %d):", job.inkSetRow, n < 0 ? 0 : n,
              HalftoneOutColorNum(job.inkSetRow));
  for (int32_t i = 0; i < n; ++i) std::printf(" %u", codes[i]);
  std::printf("\n");
  return n < 0 ? 1 : 0;
}

// The parameter blocks of a query's context on the row that serves the job.
bool QueryParams(const JobOptions& job, JobSetting* setting, ContextParams* params,
                 std::string* error) {
  if (!ChooseSetting(job, setting, error)) return false;
  MakeContextParams(
      &setting->Row(),
      {setting->kind, job.inkSetRow, InputKindFor(setting->kind, job.separated, job.inkSetRow),
       kQueryWidth, &job.inkMeasurements, &job.tone},
      setting->module.image, params);
  return true;
}

int WorkSize(const JobOptions& job) {
  std::string error;
  JobSetting setting;
  ContextParams params;
  if (!QueryParams(job, &setting, &params, &error)) return CommandFailure(error);
  HalftoneRun run;
  int32_t status = run.Open(params.init);
  if (status != HT_OK) return CommandFailure(StatusText("VuveInit", status));
  std::printf("%u bytes\n", run.WorkSize());
  status = run.Close();
  if (status != HT_OK) return CommandFailure(StatusText("VuveEnd", status));
  return 0;
}

// Writes the block to `path`; false with the system's reason. A regular file the write
// failed on is removed; anything else (a device such as /dev/full) is left alone.
bool WriteBlock(const std::string& path, std::span<const uint8_t> block, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  const bool regular = fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  int fault = 0;
  if (std::fwrite(block.data(), 1, block.size(), f) != block.size()) fault = errno;
  if (std::fclose(f) != 0 && fault == 0) fault = errno;
  if (fault == 0) return true;
  if (regular) std::remove(path.c_str());
  *error = "cannot write " + path + ": " + std::strerror(fault);
  return false;
}

// Removes a file this command wrote, if it is a regular file.
void RemoveWritten(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

// Prints (and with -o writes) the E3 S-LUT of a context made from `init`.
int PrintSlutOf(const HtInitParams& init, const std::string& outFile) {
  std::string error;
  HtContext* context = nullptr;
  const void* table = nullptr;
  uint32_t size = 0;
  const int32_t status = VuveGetE3Slut(&context, &table, &size, 1, &init);
  if (status != HT_OK) return CommandFailure(StatusText("VuveGetE3Slut", status));
  const std::span<const uint8_t> block(static_cast<const uint8_t*>(table), size);
  // The file first: a write that fails leaves one line and no listing.
  bool ok = outFile.empty() || WriteBlock(outFile, block, &error);
  if (ok && !PrintSlut(block, stdout, &error)) {
    ok = false;
    if (!outFile.empty()) RemoveWritten(outFile);
  }
  VuveEnd(context);
  return ok ? 0 : CommandFailure(error);
}

// The E3 S-LUT of the row that serves the job; on the extended rows, Engine V2's.
int Slut(const JobOptions& job) {
  std::string error;
  JobSetting setting;
  ContextParams params;
  if (!QueryParams(job, &setting, &params, &error)) return CommandFailure(error);
  if (setting.kind == RowKind::kExtended) {
    const dotgen::IdTableRow& row = setting.Row();
    std::printf("setting row %d (%s %s, %dx%d, %d bit, %s input)\n", setting.row, row.halftoneName,
                row.mediaName, row.hRes, row.vRes, row.outBit, job.separated ? "16-bit" : "RGB");
  }
  return PrintSlutOf(params.init, job.outDir);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    std::fputs(ServedSummary("").c_str(), argc < 2 ? stderr : stdout);
    return argc < 2 ? kUsageError : 0;
  }
  const std::string command = argv[1];
  CommandLine line;
  JobOptions job;
  std::string error;
  if (!ParseCommandLine(argc, argv, &line, &error) || !ReadJobOptions(line, &job, &error)) {
    return CommandFailure(error, kUsageError);
  }
  if (command != "show" && line.options.count("--preview-only") != 0) {
    return CommandFailure("--preview-only belongs to show", kUsageError);
  }
  if (command == "settings") return Settings(job);
  if (command == "order") return Order(job);
  if (command == "worksize") return WorkSize(job);
  if (command == "slut") {
    // The E3 S-LUT serves the eight-ink row 9 unless another row is asked for.
    if (line.options.count("--inks") == 0) job.inkSetRow = 9;
    if (!ReadExtendedOptions(line, &job, &error)) return CommandFailure(error, kUsageError);
    return Slut(job);
  }
  if (command == "halftone") {
    if (job.input.empty() || job.outDir.empty()) {
      return CommandFailure("halftone needs IN.png and -o OUTDIR", kUsageError);
    }
    if (!ReadExtendedOptions(line, &job, &error)) return CommandFailure(error, kUsageError);
    return RunHalftone(job);
  }
  if (command == "show") {
    if (job.input.empty() || job.outDir.empty()) {
      return CommandFailure("show needs STREAM (or - for standard input) and -o OUTDIR",
                            kUsageError);
    }
    return RunShow({job.input, job.outDir, line.options.count("--preview-only") != 0});
  }
  return CommandFailure("unknown command " + command + "; see 'dotgen --help'", kUsageError);
}
