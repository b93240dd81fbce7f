// Reading the command line into a job's options, each checked against its range.
#include "job_options.h"

#include <cerrno>
#include <cstdlib>

#include "host_directory.h"

namespace dotgen::host {
namespace {

// The values ReadExtendedOptions stores in job->method for the words screen and ed.
constexpr int32_t kScreenMethod = 3;
constexpr int32_t kDiffusionMethod = 1;

// ParseCommandLine takes the argument after one of these names as its value. The readers below
// look options up by the same spelling, so a new option has to be added here as well, or it is
// refused as unknown.
const char* const kValued[] = {"--module",
                               "-o",
                               "--res",
                               "--bits",
                               "--inks",
                               "--input",
                               "--media",
                               "--sub-type",
                               "--ink-measurements",
                               "--lines-per-call",
                               "--pages",
                               "--colour",
                               "--intent",
                               "--profile",
                               "--proof-white",
                               "--doc",
                               "--method",
                               "--gamma",
                               "--contrast",
                               "--tone",
                               "--white-cut",
                               "--dark-limit",
                               "--mid",
                               "--shadow",
                               "--highlight"};
// Options without a value; the command that reads one finds it with an empty value.
const char* const kFlags[] = {"--preview-only", "--verbose"};

// Accepts what strtol accepts, including leading spaces and a sign, but the number must reach the
// end of the text: "12x" stops at the x and is refused. On failure *out keeps its old value.
bool ToInt(const std::string& text, int32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but doesn't clear it on success, so an old error would otherwise
  // refuse a good number.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || errno != 0 || v < -1000000 || v > 1000000) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// A whole number option within [low, high].
struct IntOption {
  const char* name;
  int32_t* value;
  int32_t low, high;
};

// An absent option leaves its target at the default. A present one is stored before its range is
// tested, so after a false return the job may hold a number outside the range.
bool ReadInts(const std::map<std::string, std::string>& o, const IntOption* ints, size_t count,
              std::string* error) {
  for (size_t i = 0; i < count; ++i) {
    const IntOption& opt = ints[i];
    const auto it = o.find(opt.name);
    if (it == o.end()) continue;
    if (!ToInt(it->second, opt.value) || *opt.value < opt.low || *opt.value > opt.high) {
      *error = std::string(opt.name) + " takes a number from " + std::to_string(opt.low) + " to " +
               std::to_string(opt.high);
      return false;
    }
  }
  return true;
}

// An option that takes one of two words; *second tells whether it was the second.
bool ReadChoice(const std::map<std::string, std::string>& o, const char* name, const char* first,
                const char* second, bool* isSecond, std::string* error) {
  // An absent option is no error, and *isSecond keeps the value the caller gave it.
  const auto it = o.find(name);
  if (it == o.end()) return true;
  if (it->second != first && it->second != second) {
    *error = std::string(name) + " takes " + first + " or " + second;
    return false;
  }
  *isSecond = it->second == second;
  return true;
}

bool ReadColourOptions(const std::map<std::string, std::string>& o, JobOptions* job,
                       std::string* error) {
  if (!ReadChoice(o, "--colour", "managed", "naive", &job->naiveColour, error)) return false;
  auto it = o.find("--intent");
  if (it != o.end() && !ParseIntent(it->second, &job->colour.intent)) {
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
  return true;
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, CommandLine* out, std::string* error) {
  // argv[0] is the program and argv[1] the command word, so options start at index 2.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    bool valued = false, flag = false;
    // Names must match in full, so "--res=1440x720" isn't recognised and ends as an unknown
    // option.
    for (const char* v : kValued) valued |= a == v;
    for (const char* f : kFlags) flag |= a == f;
    if (flag) {
      out->options[a] = "";
    } else if (valued) {
      if (i + 1 >= argc) {
        *error = "option " + a + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, which lets "--contrast -5" pass a
      // negative number. When an option is repeated, the last value wins.
      out->options[a] = argv[++i];
    } else if (a.rfind("-", 0) == 0 && a != "-") {  // "-" alone: standard input
      *error = "unknown option " + a;
      return false;
    } else if (out->positional.empty()) {
      out->positional = a;
    } else {
      *error = "unexpected argument " + a;
      return false;
    }
  }
  return true;
}

bool ReadJobOptions(const CommandLine& line, JobOptions* job, std::string* error) {
  const auto& o = line.options;
  auto it = o.find("--module");
  if (it != o.end()) job->module = it->second;
  if ((it = o.find("--res")) != o.end()) {
    const size_t x = it->second.find('x');
    // "1440x720" splits at index 4 into "1440" and "720". A second x, as in "1440x720x2", stays in
    // the right half and makes ToInt fail. Zero passes, and the search for an extended row treats
    // it as any resolution.
    if (x == std::string::npos || !ToInt(it->second.substr(0, x), &job->hRes) ||
        !ToInt(it->second.substr(x + 1), &job->vRes)) {
      *error = "--res takes HxV, for example 1440x720";
      return false;
    }
  }
  // The -1 that stands for any sub-type lies outside the range here, so it remains only when
  // --sub-type is left out.
  const IntOption ints[] = {{"--bits", &job->bits, 1, 2},
                            {"--inks", &job->inkSetRow, 0, 23},
                            {"--media", &job->media, 0, 65535},
                            {"--sub-type", &job->subType, 0, 65535},
                            {"--lines-per-call", &job->linesPerCall, 1, 2},
                            {"--pages", &job->pages, 1, 1000}};
  // The checks stop at the first failure, so *error holds the reason for that one.
  if (!ReadInts(o, ints, std::size(ints), error) ||
      !ReadChoice(o, "--input", "cmyk", "separated", &job->separated, error) ||
      !ReadColourOptions(o, job, error)) {
    return false;
  }
  if ((it = o.find("--ink-measurements")) != o.end() &&
      !ParseInkMeasurements(it->second, &job->inkMeasurements, error)) {
    return false;
  }
  if ((it = o.find("-o")) != o.end()) job->outDir = it->second;
  job->verbose = o.count("--verbose") != 0;
  job->input = line.positional;
  return true;
}

// Runs after ReadJobOptions, which puts the value of --inks into job->inkSetRow. In the other
// order an explicit --inks 16 would still be the default 15 here and be refused.
bool ReadExtendedOptions(const CommandLine& line, JobOptions* job, std::string* error) {
  const auto& o = line.options;
  auto it = o.find("--doc");
  // Without --doc the function returns here, and --method and the tone options go unread.
  if (it == o.end()) return true;
  if (it->second != "extended") {
    *error = "--doc takes extended";
    return false;
  }
  job->extended = true;
  // The job's default row, 15, would fail the next test, so it is replaced when --inks is absent.
  // An explicit value is kept and has to pass.
  if (o.count("--inks") == 0) job->inkSetRow = 9;  // eight inks unless asked
  if (job->inkSetRow != 9 && job->inkSetRow != 16) {
    *error = "--doc extended prints with --inks 9 (eight inks) or 16 (ten inks)";
    return false;
  }
  bool diffusion = false;
  if (!ReadChoice(o, "--method", "screen", "ed", &diffusion, error)) return false;
  job->method = diffusion ? kDiffusionMethod : kScreenMethod;
  ToneAdjust& tone = job->tone;
  // The targets are fields of job->tone, so options that are left out keep the defaults set in
  // JobOptions.
  const IntOption ints[] = {
      {"--gamma", &tone.gamma, 1, 1000000},          {"--mid", &tone.midBend, -25, 25},
      {"--contrast", &tone.contrastBend, -25, 25},   {"--shadow", &tone.shadowBend, -25, 25},
      {"--highlight", &tone.highlightBend, -25, 25}, {"--dark-limit", &tone.darkLimit, -50, 0},
      {"--white-cut", &tone.whiteCut, 0, 1}};
  if (!ReadInts(o, ints, std::size(ints), error)) return false;
  if ((it = o.find("--tone")) != o.end()) {
    const size_t comma = it->second.find(',');
    int32_t x = 0, y = 0;
    // ToInt admits values up to 1000000, whose square doesn't fit 32 bits, hence the 64-bit sum.
    // "45,60" gives 2025 + 3600 = 5625, exactly the limit, and passes; "46,60" gives 5716 and is
    // refused.
    if (comma == std::string::npos || !ToInt(it->second.substr(0, comma), &x) ||
        !ToInt(it->second.substr(comma + 1), &y) || int64_t{x} * x + int64_t{y} * y > 75 * 75) {
      *error = "--tone takes X,Y with X*X + Y*Y at most 75*75";
      return false;
    }
    // Stored only once both numbers and their sum have passed, so a refused pair leaves the tone
    // as it was.
    tone.toneX = x;
    tone.toneY = y;
  }
  return true;
}

}  // namespace dotgen::host
