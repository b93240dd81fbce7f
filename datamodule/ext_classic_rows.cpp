// The extended module's classic rows and its three-input colour block.
#include "ext_classic_rows.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "colour_tables.h"
#include "require.h"
#include "source_profiles.h"

namespace dotgen::datamodule {
namespace {

constexpr int32_t kPlain720 = 0;   // PrintModes(): plain paper, 720 x 720, two bits
constexpr int32_t kPlain1440 = 1;  // plain paper, 1440 x 720, two bits

constexpr ClassicExtRow kRows[] = {
    {1, kPlain720, kPlainPaperCmmId, kGridProfileIndex},
    {1, kPlain1440, kPlainPaperCmmId, kGridProfileIndex},
    {2, kPlain720, kGradedCmmId, -1},
    {2, kPlain1440, kGradedCmmId, -1},
    {3, kPlain720, kRgbCmmId, kRgbProfileIndex},
    {3, kPlain1440, kRgbCmmId, -1},
};

constexpr size_t kFourInputTable = 259;  // where CmmBlock's table starts
constexpr int32_t kRgbInputs = 3;

// Grid cell of level x (0..255) and the weight of its upper node.
void Cell(double x, int32_t* lower, double* upper) {
  int32_t j = 0;
  while (j < kClutGrid - 2 && x > kClutPositions[j + 1]) ++j;
  *lower = j;
  *upper = (x - kClutPositions[j]) / (kClutPositions[j + 1] - kClutPositions[j]);
}

// The four-input table at C, M, Y, K levels, interpolated between its 16 corner nodes.
void FourInputAt(const uint8_t* table, const double level[4], double out[kClutPlanes]) {
  int32_t j[4];
  double f[4];
  for (int i = 0; i < 4; ++i) Cell(level[i], &j[i], &f[i]);
  std::fill(out, out + kClutPlanes, 0.0);
  for (int corner = 0; corner < 16; ++corner) {
    double weight = 1;
    size_t node = 0;
    for (int i = 0; i < 4; ++i) {
      const int bit = corner >> (3 - i) & 1;
      weight *= bit ? f[i] : 1 - f[i];
      node = node * kClutGrid + static_cast<size_t>(j[i] + bit);
    }
    if (weight == 0) continue;
    for (int p = 0; p < kClutPlanes; ++p) out[p] += weight * table[node * kClutPlanes + p];
  }
}

void PutTag(ByteWriter* w, const char* tag) { w->Text(std::string_view(tag, 4)); }

}  // namespace

std::span<const ClassicExtRow> ClassicExtRows() { return kRows; }

Bytes RgbCmmBlock(const Bytes& cmykBlock) {
  const size_t fourNodes = size_t{kClutGrid} * kClutGrid * kClutGrid * kClutGrid;
  Require(cmykBlock.size() >= kFourInputTable + fourNodes * kClutPlanes,
          "the RGB block is made from a whole four-input block");
  const uint8_t* table = cmykBlock.data() + kFourInputTable;

  std::vector<uint8_t> lut;
  lut.reserve(size_t{kClutGrid} * kClutGrid * kClutGrid * kClutPlanes);
  for (int32_t r = 0; r < kClutGrid; ++r) {
    for (int32_t g = 0; g < kClutGrid; ++g) {
      for (int32_t b = 0; b < kClutGrid; ++b) {
        double level[4] = {255.0 - kClutPositions[r], 255.0 - kClutPositions[g],
                           255.0 - kClutPositions[b], 0};
        const double grey = std::min({level[0], level[1], level[2]});
        level[3] = grey * grey / 255;
        for (int i = 0; i < 3; ++i) level[i] -= level[3];
        double inks[kClutPlanes];
        FourInputAt(table, level, inks);
        for (double v : inks) lut.push_back(static_cast<uint8_t>(std::lround(v)));
      }
    }
  }
  // White stays white.
  Require(std::all_of(lut.end() - kClutPlanes, lut.end(), [](uint8_t v) { return v == 0; }),
          "RGB white must carry no ink");

  ByteWriter w;
  w.Text("RK");
  w.Zeros(12);
  w.Text("355100");
  constexpr const char* kTags[] = {"cdbg", "gama", "encd", "cgry", "clut"};
  w.U32(std::size(kTags));
  const size_t directory = w.size();
  for (const char* tag : kTags) {
    PutTag(&w, tag);
    w.U32(0);  // offset, set when the chunk is written
  }
  size_t chunk = 0;
  auto begin = [&](const char* tag) {
    w.PadTo((w.size() + 3) / 4 * 4);
    w.PutU32(directory + 8 * chunk + 4, static_cast<uint32_t>(w.size()));
    ++chunk;
    PutTag(&w, tag);
  };
  begin("cdbg");
  w.U16(381);
  w.U16(127);
  begin("gama");
  w.U16(150);
  w.Zeros(2);
  begin("encd");
  for (int i = 0; i < 4; ++i) w.U8(1);
  // "cgry": the grey axis, grid point i of every input, eight inks each.
  begin("cgry");
  w.Zeros(4);  // bytes 4 to 7: no further fields before the values
  const size_t diagonal = size_t{kClutGrid} * kClutGrid + kClutGrid + 1;
  for (int32_t i = 0; i < kClutGrid; ++i) {
    w.Raw(lut.data() + diagonal * static_cast<size_t>(i) * kClutPlanes, kClutPlanes);
  }
  begin("clut");
  w.U8(kRgbInputs);
  w.U8(kClutPlanes);
  w.U8(15);
  for (int i = 0; i < kRgbInputs; ++i) w.U8(kClutGrid);
  for (uint8_t code : kClutPlaneCodes) w.U8(code);
  for (int i = 0; i < kRgbInputs; ++i) w.Raw(kClutPositions, kClutGrid);
  w.Raw(lut.data(), lut.size());
  Require(chunk == std::size(kTags), "every chunk of the directory is written");
  return w.Take();
}

}  // namespace dotgen::datamodule
