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
//   dotgen show STREAM -o OUTDIR
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <span>
#include <string>

#include "dotgen/dotgen.h"
#include "extended_job.h"
#include "halftone_job.h"
#include "host_directory.h"
#include "module_loader.h"
#include "output_profiles.h"
#include "settings.h"
#include "show_stream.h"
#include "slut_report.h"
#include "status_names.h"

using namespace dotgen::host;

namespace {

const char kUsage[] =
    "usage: dotgen settings [--module PATH]\n"
    "       dotgen halftone IN.png -o OUTDIR [--res 1440x720] [--bits 1|2] [--inks 15|20|9|21|22]\n"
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
    "       dotgen show STREAM -o OUTDIR\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "dotgen: %s\n", message.c_str());
  return 2;
}

// Options as name -> value; positional arguments under "".
struct Args {
  std::map<std::string, std::string> options;
  std::string positional;
  std::string error;
};

Args Parse(int argc, char** argv) {
  static const char* const kValued[] = {"--module",         "-o",         "--res",
                                        "--bits",           "--inks",     "--input",
                                        "--media",          "--sub-type", "--ink-measurements",
                                        "--lines-per-call", "--pages",
                                        "--colour",         "--intent",   "--profile",
                                        "--proof-white"};
  Args args;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    bool valued = false;
    for (const char* v : kValued) valued |= a == v;
    for (int k = 0; k < kExtendedOptionCount; ++k) valued |= a == kExtendedOptions[k];
    if (valued) {
      if (i + 1 >= argc) {
        args.error = "option " + a + " needs a value";
        return args;
      }
      args.options[a] = argv[++i];
    } else if (a.rfind("-", 0) == 0) {
      args.error = "unknown option " + a;
      return args;
    } else if (args.positional.empty()) {
      args.positional = a;
    } else {
      args.error = "unexpected argument " + a;
      return args;
    }
  }
  return args;
}

bool ToInt(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < -1000000 || v > 1000000) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Fills the job from the options; false with an error message.
bool ReadJob(const Args& args, JobOptions* job, std::string* error) {
  const auto& o = args.options;
  auto it = o.find("--module");
  if (it != o.end()) job->module = it->second;
  if ((it = o.find("--res")) != o.end()) {
    size_t x = it->second.find('x');
    if (x == std::string::npos || !ToInt(it->second.substr(0, x), &job->hRes) ||
        !ToInt(it->second.substr(x + 1), &job->vRes)) {
      *error = "--res takes HxV, for example 1440x720";
      return false;
    }
  }
  struct IntOption {
    const char* name;
    int32_t* value;
    int32_t low, high;
  } ints[] = {{"--bits", &job->bits, 1, 2},
              {"--inks", &job->inkSetRow, 0, 23},
              {"--media", &job->media, 0, 65535},
              {"--sub-type", &job->subType, 0, 65535},
              {"--lines-per-call", &job->linesPerCall, 1, 2},
              {"--pages", &job->pages, 1, 1000}};
  for (const IntOption& opt : ints) {
    if ((it = o.find(opt.name)) == o.end()) continue;
    if (!ToInt(it->second, opt.value) || *opt.value < opt.low || *opt.value > opt.high) {
      *error = std::string(opt.name) + " takes a number from " + std::to_string(opt.low) +
               " to " + std::to_string(opt.high);
      return false;
    }
  }
  if ((it = o.find("--input")) != o.end()) {
    if (it->second != "cmyk" && it->second != "separated") {
      *error = "--input takes cmyk or separated";
      return false;
    }
    job->separated = it->second == "separated";
  }
  if ((it = o.find("--colour")) != o.end()) {
    if (it->second != "managed" && it->second != "naive") {
      *error = "--colour takes managed or naive";
      return false;
    }
    job->naiveColour = it->second == "naive";
  }
  if ((it = o.find("--intent")) != o.end() && !ParseIntent(it->second, &job->colour.intent)) {
    *error = "--intent takes perceptual, relative, saturation or absolute";
    return false;
  }
  if ((it = o.find("--profile")) != o.end()) {
    if (it->second.empty()) {
      *error = "--profile takes an ICC profile file";
      return false;
    }
    job->colour.sourceProfile = it->second;
  }
  if ((it = o.find("--proof-white")) != o.end() && !ParseProofWhite(it->second, &job->proofWhite)) {
    *error = "--proof-white takes paper or media-relative";
    return false;
  }
  if ((it = o.find("--ink-measurements")) != o.end() &&
      !ParseInkMeasurements(it->second, &job->inkMeasurements, error)) {
    return false;
  }
  if ((it = o.find("-o")) != o.end()) job->outDir = it->second;
  job->input = args.positional;
  return true;
}

int Settings(const JobOptions& job) {
  std::string error;
  LoadedModule module;
  if (!LoadModule(job.module, &module, &error)) return Fail(error);
  ModuleSettings settings;
  if (!ReadSettings(module.image, &settings, &error)) return Fail(error);
  std::printf("data module %s\n", module.path.c_str());
  PrintSettings(settings);
  PrintOutputProfiles(module.image, settings);
  return 0;
}

int Order(const JobOptions& job) {
  std::string error;
  LoadedModule module;
  if (!LoadModule(job.module, &module, &error)) return Fail(error);
  TableSetParams tableSet{};
  tableSet.docType = 4;
  EngineParams engine{};
  engine.inkSetRow = job.inkSetRow;
  HtInitParams init{};
  init.tableSetA = &tableSet;
  init.engineParams = &engine;
  init.dataModule = module.image;
  uint8_t codes[32];
  const int32_t n = HalftoneOutColorOrder(codes, sizeof codes, 1, &init);
  std::printf("ink-set row %d: %d planes (HalftoneOutColorNum %d):", job.inkSetRow, n < 0 ? 0 : n,
              HalftoneOutColorNum(job.inkSetRow));
  for (int32_t i = 0; i < n; ++i) std::printf(" %u", codes[i]);
  std::printf("\n");
  return n < 0 ? 1 : 0;
}

// Parameter blocks of a context for the row that serves the job's settings.
struct ContextParams {
  HostDirectory directory;
  TableSetParams tableSet{};
  EngineParams engine{};
  HtInitParams init{};
};

bool ParamsFor(const JobOptions& job, const LoadedModule& module, ContextParams* p,
               std::string* error) {
  ModuleSettings settings;
  if (!ReadSettings(module.image, &settings, error)) return false;
  const int32_t row =
      FindRow(settings, SettingsRequest{job.hRes, job.vRes, job.bits, job.media, job.subType});
  if (row < 0) {
    *error = "no print setting serves these options; see 'dotgen settings'";
    return false;
  }
  const dotgen::IdTableRow& s = settings.store->rows[row];
  p->tableSet.docType = 4;
  p->tableSet.mediaNumber = s.mediaNumber;
  p->tableSet.subType = s.subType;
  if (!job.inkMeasurements.empty()) {
    p->directory.Add(HT_KEY_INK_MEASUREMENTS, job.inkMeasurements.data());
  }
  p->tableSet.directory = p->directory.get();
  p->engine.halftoneKind = 3;
  p->engine.inputKind = job.separated ? 9 : 4;
  p->engine.inkSetRow = job.inkSetRow;
  p->engine.hRes = s.hRes;
  p->engine.vRes = s.vRes;
  p->engine.outBits = s.outBit;
  p->engine.maxWidth = 8192;
  p->init.tableSetA = &p->tableSet;
  p->init.engineParams = &p->engine;
  p->init.dataModule = module.image;
  return true;
}

std::string Refusal(const char* call, int32_t status) {
  return std::string(call) + " failed with " + StatusName(status) + " (" +
         std::to_string(status) + ")";
}

int WorkSize(const JobOptions& job) {
  std::string error;
  LoadedModule module;
  if (!LoadModule(job.module, &module, &error)) return Fail(error);
  ContextParams p;
  if (!ParamsFor(job, module, &p, &error)) return Fail(error);
  HtContext* context = nullptr;
  int32_t status = VuveInit(&context, 1, &p.init);
  if (status != HT_OK) return Fail(Refusal("VuveInit", status));
  std::printf("%u bytes\n", VuveWorkSize(context));
  status = VuveEnd(context);
  if (status != HT_OK) return Fail(std::string("VuveEnd failed with ") + StatusName(status));
  return 0;
}

// Prints (and with -o writes) the E3 S-LUT of a context made from `init`.
int PrintSlutOf(const HtInitParams& init, const std::string& outFile) {
  std::string error;
  HtContext* context = nullptr;
  const void* table = nullptr;
  uint32_t size = 0;
  const int32_t status = VuveGetE3Slut(&context, &table, &size, 1, &init);
  if (status != HT_OK) return Fail(Refusal("VuveGetE3Slut", status));
  const std::span<const uint8_t> block(static_cast<const uint8_t*>(table), size);
  bool ok = PrintSlut(block, stdout, &error);
  if (ok && !outFile.empty()) {
    std::FILE* f = std::fopen(outFile.c_str(), "wb");
    ok = f != nullptr && std::fwrite(block.data(), 1, block.size(), f) == block.size();
    if (f != nullptr && std::fclose(f) != 0) ok = false;
    if (!ok) {
      std::remove(outFile.c_str());
      error = "cannot write " + outFile;
    }
  }
  VuveEnd(context);
  return ok ? 0 : Fail(error);
}

int Slut(const JobOptions& job, const std::string& outFile) {
  std::string error;
  LoadedModule module;
  if (!LoadModule(job.module, &module, &error)) return Fail(error);
  ContextParams p;
  if (!ParamsFor(job, module, &p, &error)) return Fail(error);
  return PrintSlutOf(p.init, outFile);
}

// The E3 S-LUT of Engine V2 on the extended row that serves the job.
int ExtendedSlut(const JobOptions& job, const ExtendedOptions& extended,
                 const std::string& outFile) {
  std::string error;
  ExtendedSetting s;
  if (!FindExtendedSetting(job, extended, &s, &error)) return Fail(error);
  s.engine.inputKind = job.separated ? (job.inkSetRow == 9 ? 9 : 10) : 4;
  s.engine.maxWidth = 8192;
  const dotgen::IdTableRow& row = s.Row();
  std::printf("setting row %d (%s %s, %dx%d, %d bit, %s input)\n", s.row, row.halftoneName,
              row.mediaName, row.hRes, row.vRes, row.outBit, job.separated ? "16-bit" : "RGB");
  return PrintSlutOf(s.init, outFile);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  Args args = Parse(argc, argv);
  if (!args.error.empty()) return Fail(args.error);
  JobOptions job;
  std::string error;
  if (!ReadJob(args, &job, &error)) return Fail(error);
  if (command == "settings") return Settings(job);
  if (command == "order") return Order(job);
  if (command == "worksize") return WorkSize(job);
  if (command == "slut") {
    // The E3 S-LUT serves the eight-ink row 9 unless another row is asked for.
    if (args.options.count("--inks") == 0) job.inkSetRow = 9;
    auto doc = args.options.find("--doc");
    if (doc == args.options.end()) return Slut(job, job.outDir);
    if (doc->second != "extended") return Fail("--doc takes extended");
    ExtendedOptions extended;
    if (!ReadExtendedOptions(args.options, &extended, &error)) return Fail(error);
    return ExtendedSlut(job, extended, job.outDir);
  }
  if (command == "halftone") {
    if (job.input.empty() || job.outDir.empty()) return Fail("halftone needs IN.png and -o OUTDIR");
    auto doc = args.options.find("--doc");
    if (doc == args.options.end()) return RunHalftone(job);
    if (doc->second != "extended") return Fail("--doc takes extended");
    ExtendedOptions extended;
    if (!ReadExtendedOptions(args.options, &extended, &error)) return Fail(error);
    if (args.options.count("--inks") == 0) job.inkSetRow = 9;  // eight inks unless asked
    return RunExtendedHalftone(job, extended);
  }
  if (command == "show") {
    if (job.input.empty() || job.outDir.empty()) return Fail("show needs STREAM and -o OUTDIR");
    return RunShow(job.input, job.outDir);
  }
  return Fail("unknown command " + command + "; see 'dotgen --help'");
}
