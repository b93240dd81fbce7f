// The print modes of the data module: one ID-table row each, with the media, the
// resolution, the dot sizes and the tables the row names.
#pragma once

#include <cstdint>
#include <span>

namespace dotgen::datamodule {

// How a mode's dot table shares its dot blocks among the inks.
enum class DotLayout {
  kShared,    // 3 blocks: colour inks 1, 2, 3, 4, 5, 14, 15; black 0; ink 16
  kShared11,  // as kShared, then 7 and 11 on the colour block (eight-ink row 9)
  kSingle,    // 1 block for every ink: one-bit modes, large dots only
  kPerInk11,  // one block per ink: 0, 1, 2, 3, 4, 5, 7, 11, 14, 15, 16
  kPerInk9,   // one block per ink: 0, 1, 2, 3, 4, 5, 14, 15, 16
  // The extended module's ten inks, without ink 16:
  kPerInkTen,  // one block per ink: 0, 1, 2, 3, 4, 5, 7, 11, 14, 15
  kSingleTen,  // 1 block for every ink: one-bit modes, large dots only
};

// Drop volumes of the three dot sizes, in 0.1 pl (the dot tables' size values),
// named by the ID table's Micro column.
struct DropSet {
  const char* micro;
  int32_t small, medium, large;
};

// Paper properties that shape the colour conversion, the dot tables and the ink
// response.
struct Media {
  const char* name;         // as in the ID table's media list
  int32_t cmmId;            // its colour-conversion block
  int32_t totalInkPercent;  // total ink limit, 100 = one full ink
  // Tone gamma: above 1 holds back midtone ink on papers that spread it.
  double toneGamma;
  // Grey balance: gains that make C = M = Y print a neutral.
  double cyanGain, magentaGain, yellowGain;
  // How strongly a measured drop size changes the ink amount.
  double responseSlope;
  // Widens the dot-size transitions where a sudden change of dot size shows.
  double dotSoftness;
  // Host columns: paper thickness in 0.1 mm, platen gap code, profile name.
  int32_t thickness;
  int32_t platenGap;
  const char* profile;
};

struct PrintMode {
  int32_t media;  // index into Medias()
  int32_t hRes, vRes, outBit;
  int32_t dotTable;     // cSMB-ID
  int32_t inkResponse;  // INK-ID
  DotLayout dots;
  int32_t dropSet;        // index into DropSets()
  int32_t passes;         // host columns: print passes,
  int32_t bidirectional;  // 1 for bidirectional printing,
  int32_t dryTime;        // seconds of drying time
};

std::span<const DropSet> DropSets();
std::span<const Media> Medias();
std::span<const PrintMode> PrintModes();

// A row of the extended module: document type EXTEND, no htId list, the halftone
// method and subType of its own (subType 0: eight inks, 1: ten inks).
struct ExtendedMode {
  int32_t method;   // position in the halftone names: 1 ED, 3 SCREEN
  int32_t subType;
  int32_t cmmId;    // its ink block (41 .. 43)
  PrintMode mode;   // cSMB-ID and INK-ID as dotTable and inkResponse
};
std::span<const ExtendedMode> ExtendedModes();

// Resolution ratio code of a mode, as the engines derive it: 0 for H = V, 2 for
// H = 2V, 3 for H = 4V, 1 for 2H = V; -1 otherwise.
int32_t RatioCode(int32_t hRes, int32_t vRes);
// The screen and the matrix-offset table of each ratio code.
int32_t ScreenIndexOf(int32_t ratioCode);
int32_t OffsetsIndexOf(int32_t ratioCode);

// Fixed indices and names of the module.
inline constexpr int32_t kIdTableIndex = 0;
inline constexpr int32_t kHtListIndex = 200;  // htId of every row
inline constexpr int32_t kToneMapIndex = 991;
inline constexpr int32_t kCmmIds[7] = {11, 12, 14, 15, 17, 19, 21};
inline constexpr int32_t kPlainCmmId = 14;  // the one block stored already pixel-major
inline constexpr int32_t kSquareScreen = 714;
inline constexpr int32_t kTallScreens[3] = {715, 717, 719};
inline constexpr int32_t kSquareOffsets = 697;
inline constexpr int32_t kTallOffsets = 698;
// The extended module: ink blocks by ink count and medium.
inline constexpr int32_t kExtGlossyEightInks = 41;
inline constexpr int32_t kExtPlainEightInks = 42;  // stored plain
inline constexpr int32_t kExtGlossyTenInks = 43;
inline constexpr int32_t kExtHalftoneScreen = 3;
inline constexpr int32_t kExtHalftoneEd = 1;

}  // namespace dotgen::datamodule
