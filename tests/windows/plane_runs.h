// The settings and the page that both platform forms halftone, and the run that
// writes each setting's planes. The Windows host (wine_host.cpp) takes the exports
// from dotgen.dll; the Linux reference (plane_reference.cpp) from libdotgen. The
// planes of a run are one file per setting: every output line's planes as the library
// wrote them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"

namespace dotgen::windows_test {

// The checks of a test program: each failure is a line, the summary its exit status.
inline int gPassed = 0, gFailed = 0;

inline void Check(bool ok, const std::string& what) {
  if (ok) {
    ++gPassed;
  } else {
    ++gFailed;
    std::printf("FAIL: %s\n", what.c_str());
  }
}

inline int CheckSummary() {
  std::printf("%d passed, %d failed\n", gPassed, gFailed);
  return gFailed == 0 ? 0 : 1;
}


// The eight exports, however the program found them.
struct Exports {
  decltype(&VuveInit) init = nullptr;
  decltype(&VuveEnd) end = nullptr;
  decltype(&Halftone) halftone = nullptr;
  decltype(&HalftonePageEnd) pageEnd = nullptr;
  decltype(&VuveWorkSize) workSize = nullptr;
  decltype(&HalftoneOutColorOrder) colorOrder = nullptr;
  decltype(&HalftoneOutColorNum) colorNum = nullptr;
  decltype(&VuveGetE3Slut) getE3Slut = nullptr;
};

// One setting: a row of a data module and the host's engine words for it.
struct Setting {
  const char* name;
  bool extended;  // the extended module (document type 7) or the documented one
  int32_t halftoneKind;
  int32_t inputKind;
  int32_t inkSetRow;
  int32_t hRes, vRes;
  int32_t bits;
  int32_t mediaNumber;
  int32_t subType;
};

// Classic rows of both engines' input kinds (four colorants through the colour table,
// eight separated inks), one and two bits; extended rows by screen (method 3) and by
// error diffusion, on RGB and on 16-bit separated inks.
inline const Setting kSettings[] = {
#include "plane_settings.inc"
};

inline constexpr int32_t kPageWidth = 64;
inline constexpr int32_t kPageLines = 6;
inline constexpr int32_t kBytesPerPixel = 20;  // the widest input pixel: ten 16-bit inks

// The page: a smooth ramp across, a different phase per byte of a pixel and per line,
// so that every level of every input channel is met.
inline std::vector<uint8_t> PageLine(int32_t line) {
  std::vector<uint8_t> bytes(size_t{kPageWidth} * kBytesPerPixel);
  for (int32_t x = 0; x < kPageWidth; ++x) {
    for (int32_t b = 0; b < kBytesPerPixel; ++b) {
      bytes[size_t(x) * kBytesPerPixel + b] =
          static_cast<uint8_t>(x * 4 + b * 37 + line * 29 + ((x * b) & 15));
    }
  }
  return bytes;
}

// The blocks of one setting's context.
struct Blocks {
  TableSetParams tableSet{};
  EngineParams engine{};
  ToneAdjust tone{0, 0, 100, 0, 0, 0, 0, 0, 0};
  HtInitParams init{};

  Blocks(const Setting& s, const void* module) {
    tableSet.docType = s.extended ? 7 : 4;
    tableSet.mediaNumber = s.mediaNumber;
    tableSet.subType = s.subType;
    if (s.extended) tableSet.toneAdjust = &tone;
    engine.halftoneKind = s.halftoneKind;
    engine.inputKind = s.inputKind;
    engine.inkSetRow = s.inkSetRow;
    engine.hRes = s.hRes;
    engine.vRes = s.vRes;
    engine.outBits = s.bits;
    engine.maxWidth = kPageWidth;
    init.tableSetA = &tableSet;
    init.engineParams = &engine;
    init.dataModule = module;
  }
  Blocks(const Blocks&) = delete;
  Blocks& operator=(const Blocks&) = delete;
};

// Halftones the page with one setting, two lines a call, and ends the page; the planes
// of every line in order. False with the failing call and status in *error.
inline bool RunSetting(const Exports& api, const Setting& s, const void* module,
                       std::vector<uint8_t>* planes, std::string* error) {
  Blocks blocks(s, module);
  const int32_t planeCount = api.colorNum(s.inkSetRow);
  const size_t stride = (size_t{kPageWidth} * s.bits + 7) / 8;
  const size_t lineBytes = stride * planeCount;
  planes->assign(lineBytes * kPageLines, 0);
  HtContext* context = nullptr;
  int32_t status = api.init(&context, 1, &blocks.init);
  if (status != HT_OK) {
    *error = "VuveInit gave " + std::to_string(status);
    return false;
  }
  for (int32_t y = 0; y < kPageLines && status == HT_OK; y += 2) {
    const std::vector<uint8_t> in0 = PageLine(y), in1 = PageLine(y + 1);
    const uint8_t* inRows[2] = {in0.data(), in1.data()};
    uint8_t* outRows[2] = {planes->data() + size_t(y) * lineBytes,
                           planes->data() + size_t(y + 1) * lineBytes};
    status = api.halftone(context, inRows, outRows, static_cast<int32_t>(stride), 0, kPageWidth, 0,
                          2, y, 0, 0);
  }
  if (status != HT_OK) *error = "Halftone gave " + std::to_string(status);
  const int32_t pageEnd = status == HT_OK ? api.pageEnd(context) : HT_OK;
  if (pageEnd != HT_OK) *error = "HalftonePageEnd gave " + std::to_string(pageEnd);
  const int32_t ended = api.end(context);
  if (status == HT_OK && pageEnd == HT_OK && ended != HT_OK) {
    *error = "VuveEnd gave " + std::to_string(ended);
  }
  return status == HT_OK && pageEnd == HT_OK && ended == HT_OK;
}

inline std::string PlanePath(const std::string& folder, const Setting& s) {
  return folder + "/" + s.name + ".planes";
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

inline bool ReadBytes(const std::string& path, std::vector<uint8_t>* bytes) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  bytes->clear();
  uint8_t chunk[4096];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
    bytes->insert(bytes->end(), chunk, chunk + n);
  const bool ok = std::ferror(f) == 0;
  std::fclose(f);
  return ok;
}

}  // namespace dotgen::windows_test
