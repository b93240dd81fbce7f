// The sixteen print modes of the data module and the media and drop sets they use.
#include "print_modes.h"

namespace dotgen::datamodule {
namespace {

constexpr DropSet kDropSets[] = {
    {"size17", 40, 90, 155},  // standard drops: 4, 9 and 15.5 pl
    {"size18", 30, 70, 120},  // finer drops for the 2880 and 1440-line grids
    {"size07", 40, 90, 155},  // one-bit modes: only the large drop is fired
};

constexpr Media kMedias[] = {
    // name, cmm, ink %, tone gamma, C/M/Y gains, response, dot softness, thickness,
    // platen gap, profile
    {"PlainPaper", 11, 200, 1.15, 1.00, 0.88, 0.82, 0.80, 0.85, 1, 0, "DT-Plain"},
    {"BrightWhite", 12, 220, 1.10, 1.00, 0.89, 0.84, 0.85, 0.90, 1, 0, "DT-Bright"},
    {"MatteHeavy", 14, 260, 1.05, 1.00, 0.90, 0.85, 0.90, 1.00, 3, 1, "DT-Matte"},
    {"PhotoGlossy", 15, 280, 0.95, 1.00, 0.92, 0.86, 1.00, 1.15, 3, 1, "DT-Glossy"},
    {"PhotoSemiGloss", 17, 270, 0.97, 1.00, 0.91, 0.86, 0.95, 1.10, 3, 1, "DT-SemiGloss"},
    {"FineArtCotton", 19, 300, 1.02, 1.00, 0.90, 0.83, 0.90, 1.00, 5, 2, "DT-FineArt"},
    {"ClearFilm", 21, 240, 1.00, 1.00, 0.93, 0.88, 0.95, 1.05, 2, 1, "DT-Film"},
};

enum : int32_t { kPlain, kBright, kMatte, kGlossy, kSemiGloss, kFineArt, kFilm };
enum : int32_t { kStandardDrops, kFineDrops, kOneBitDrops };

// Rows in ID-table order. Dot tables 211..226 follow the rows; the two one-bit
// modes take the single-size ink responses 925 and 926.
constexpr PrintMode kModes[] = {
    // media, H, V, bits, dot table, ink response, dot layout, drops, passes, bidir, dry
    {kPlain, 720, 720, 2, 211, 911, DotLayout::kShared, kStandardDrops, 2, 1, 0},
    {kPlain, 1440, 720, 2, 212, 912, DotLayout::kShared, kStandardDrops, 4, 1, 0},
    {kBright, 720, 720, 2, 213, 913, DotLayout::kShared, kStandardDrops, 2, 1, 0},
    {kBright, 1440, 720, 2, 214, 914, DotLayout::kShared, kStandardDrops, 4, 1, 0},
    {kMatte, 1440, 720, 2, 215, 915, DotLayout::kShared, kStandardDrops, 4, 1, 1},
    {kMatte, 720, 1440, 2, 216, 916, DotLayout::kShared, kFineDrops, 4, 0, 1},
    {kFilm, 720, 720, 2, 217, 917, DotLayout::kShared, kStandardDrops, 4, 0, 5},
    {kFilm, 1440, 720, 2, 218, 918, DotLayout::kShared, kStandardDrops, 8, 0, 5},
    {kPlain, 720, 720, 1, 219, 925, DotLayout::kSingle, kOneBitDrops, 1, 1, 0},
    {kPlain, 1440, 720, 1, 220, 926, DotLayout::kSingle, kOneBitDrops, 2, 1, 0},
    {kGlossy, 720, 720, 2, 221, 919, DotLayout::kShared11, kStandardDrops, 4, 1, 2},
    {kFineArt, 1440, 720, 2, 222, 920, DotLayout::kShared, kStandardDrops, 8, 0, 3},
    {kGlossy, 1440, 720, 2, 223, 921, DotLayout::kPerInk11, kStandardDrops, 8, 0, 2},
    {kGlossy, 2880, 720, 2, 224, 922, DotLayout::kPerInk9, kFineDrops, 8, 0, 2},
    {kSemiGloss, 1440, 720, 2, 225, 923, DotLayout::kPerInk11, kStandardDrops, 8, 0, 2},
    {kSemiGloss, 720, 1440, 2, 226, 924, DotLayout::kPerInk9, kFineDrops, 8, 0, 2},
};

// Rows of the extended module in ID-table order. Dot tables: 231 standard drops,
// 232 fine drops (2880 x 720 and 720 x 1440), 233 one bit; ink responses 931 (three
// sizes) and 932 (one size).
constexpr int32_t kScreen = kExtHalftoneScreen;
constexpr int32_t kEd = kExtHalftoneEd;
constexpr PrintMode kGlossy720{kGlossy, 720, 720, 2, 231, 931, DotLayout::kPerInkTen,
                               kStandardDrops, 4, 1, 2};
constexpr PrintMode kGlossy1440{kGlossy, 1440, 720, 2, 231, 931, DotLayout::kPerInkTen,
                                kStandardDrops, 8, 0, 2};
constexpr PrintMode kGlossy2880{kGlossy, 2880, 720, 2, 232, 931, DotLayout::kPerInkTen,
                                kFineDrops, 8, 0, 2};
constexpr PrintMode kGlossyTall{kGlossy, 720, 1440, 2, 232, 931, DotLayout::kPerInkTen,
                                kFineDrops, 8, 0, 2};
constexpr PrintMode kPlain720{kPlain, 720, 720, 1, 233, 932, DotLayout::kSingleTen,
                              kOneBitDrops, 1, 1, 0};
constexpr PrintMode kPlain1440{kPlain, 1440, 720, 1, 233, 932, DotLayout::kSingleTen,
                               kOneBitDrops, 2, 1, 0};
constexpr ExtendedMode kExtendedModes[] = {
    {kScreen, 0, kExtGlossyEightInks, kGlossy720},  {kScreen, 0, kExtGlossyEightInks, kGlossy1440},
    {kEd, 0, kExtGlossyEightInks, kGlossy720},      {kEd, 0, kExtGlossyEightInks, kGlossy1440},
    {kScreen, 0, kExtGlossyEightInks, kGlossy2880}, {kScreen, 0, kExtGlossyEightInks, kGlossyTall},
    {kScreen, 0, kExtPlainEightInks, kPlain720},    {kScreen, 0, kExtPlainEightInks, kPlain1440},
    {kEd, 0, kExtPlainEightInks, kPlain720},        {kEd, 0, kExtPlainEightInks, kPlain1440},
    {kScreen, 1, kExtGlossyTenInks, kGlossy720},    {kScreen, 1, kExtGlossyTenInks, kGlossy1440},
    {kEd, 1, kExtGlossyTenInks, kGlossy720},        {kEd, 1, kExtGlossyTenInks, kGlossy1440},
};

}  // namespace

std::span<const ExtendedMode> ExtendedModes() { return kExtendedModes; }
std::span<const DropSet> DropSets() { return kDropSets; }
std::span<const Media> Medias() { return kMedias; }
std::span<const PrintMode> PrintModes() { return kModes; }

int32_t RatioCode(int32_t hRes, int32_t vRes) {
  if (hRes == vRes) return 0;
  if (hRes == 2 * vRes) return 2;
  if (hRes == 4 * vRes) return 3;
  if (2 * hRes == vRes) return 1;
  return -1;
}

int32_t ScreenIndexOf(int32_t ratioCode) {
  switch (ratioCode) {
    case 0:
      return kSquareScreen;
    case 2:
      return 715;
    case 3:
      return 717;
    case 1:
      return 719;
    default:
      return -1;
  }
}

int32_t OffsetsIndexOf(int32_t ratioCode) {
  return ratioCode == 0 ? kSquareOffsets : ratioCode > 0 ? kTallOffsets : -1;
}

}  // namespace dotgen::datamodule
