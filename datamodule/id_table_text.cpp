// The ID table text (table 0): print settings to table indices, one row per mode.
//
// Layout: a title line and an empty line, the version line "//521", one marker per
// column ("P" read by the engine, "J" kept for the host's job settings, "PJ" both),
// the header of 49 column keys, the 16 mode rows, "//END", then the halftone
// names, the media names (from number 100, continued over lines with "@"), the
// document types, the default document type, the area line and the "ICC Grid Count"
// section, which lists the grid of every colour-conversion block for the host. The
// extended module's table has the same lines with its fourteen EXTEND rows (no
// htId list) and its classic rows of sub-types 1 to 3, and no ICC section.
//
// Both readers take the same text: the classic reader takes a row's fields in a
// fixed order (so the columns stand in that order and `Micro` among the nine after
// OUT_BIT), the extended reader finds its keys by name.
#include "id_table_text.h"

#include <string>
#include <vector>

#include "colour_tables.h"
#include "ext_classic_rows.h"
#include "print_modes.h"
#include "require.h"

namespace dotgen::datamodule {
namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr int32_t kMediaBase = 100;
constexpr int32_t kNamesPerLine = 10;

// Media names in list order; a mode's media number is 100 + its position.
// clang-format off
constexpr const char* kMediaNames[] = {
    "PlainPaper",          "BrightWhite",         "MatteHeavy",          "PhotoGlossy",
    "PhotoSemiGloss",      "FineArtCotton",       "ClearFilm",           "PlainRecycled",
    "PlainThick",          "Letterhead",          "Envelope",            "PostCard",
    "InkjetPostCard",      "PhotoPostCard",       "MatteThin",           "MatteDoubleSided",
    "PhotoLuster",         "PhotoPearl",          "PhotoSatin",          "PhotoPremiumGlossy",
    "PhotoUltraGlossy",    "PhotoBaryta",         "FineArtSmooth",       "FineArtTextured",
    "Watercolor",          "CanvasMatte",         "CanvasSatin",         "BackLightFilm",
    "Transparency",        "IronOnTransfer",      "StickerSheet",        "LabelSheet",
    "CardStock",           "BusinessCard",        "Brochure",            "BrochureGlossy",
    "GreetingCard",        "DiscLabel",           "ProofingPaper",       "ProofingSemiMatte",
    "PosterPaper",         "PosterGlossy",        "BannerVinyl",         "PolyesterFilm",
    "JapanesePaper",       "RicePaper",           "VelvetFineArt",       "MetallicPhoto",
    "CottonRag",           "BambooPaper",         "KraftPaper",          "Newsprint",
    "TracingPaper",        "Vellum",              "SyntheticPaper",      "WaterproofPaper",
    "MagnetSheet",         "FabricSheet",         "SilkSheet",           "PhotoMatteCard",
    "ArchivalMatte",       "EnhancedMatte",       "PresentationMatte",   "DoubleSidedGlossy",
    "PhotoGlossyRC",       "PhotoSemiGlossRC",    "PhotoLusterRC",       "ExhibitionFiber",
    "TraditionalPhoto",    "HotPressCream",       "HotPressBright",      "ColdPressNatural",
    "ColdPressBright",     "UltraSmooth",         "SingleWeight",        "DoubleWeight",
    "ProofingWhite",       "ProofingPress",       "PlainDraft",          "PlainEco",
    "User1",               "User2",               "User3",               "User4",
    "User5",               "User6",               "User7",               "User8",
    "User9",               "User10",
};
// clang-format on
constexpr int32_t kMediaCount = sizeof kMediaNames / sizeof kMediaNames[0];

constexpr const char* kHalftoneNames[] = {"AUTO", "ED", "ORDERED", "SCREEN"};
constexpr int32_t kScreenMethod = 3;  // halftone method of every mode
// Document types: BASE (4) is the default and the type of every mode; EXTEND (7)
// is the type the extended form is asked for with.
constexpr const char* kDocTypeNames[] = {"MONO",  "TEXT",  "NORMAL", "GRAPH", "BASE",
                                         "PHOTO", "PROOF", "EXTEND", "DRAFT"};
constexpr int32_t kBaseDocType = 4;
constexpr int32_t kExtendDocType = 7;

struct Column {
  const char* key;
  const char* marker;
};
// The 49 columns in the order the classic reader takes a row's fields.
constexpr Column kColumns[] = {
    {"CMM-ID", "P"},
    {"CLUT-ID", "P"},
    {"ECNV-ID", "P"},
    {"CSMAT-ID", "P"},
    {"srcProf-ID", "P"},
    {"INK-ID", "P"},
    {"cSMB-ID", "P"},
    {"mSMB-ID", "P"},
    {"ubec_dither", "P"},
    {"ubec_extbl", "P"},
    {"ubec_vinfo", "P"},
    {"ubec_tmp", "P"},
    {"HT-ID", "P"},
    {"Halftone", "PJ"},
    {"media", "PJ"},
    {"H-RES", "PJ"},
    {"V-RES", "PJ"},
    {"DocType", "PJ"},
    {"subType", "PJ"},
    {"OUT_BIT", "PJ"},
    // The nine fields after OUT_BIT, Micro among them.
    {"Micro", "P"},
    {"cDbG0", "P"},
    {"cDbG255", "P"},
    {"mDbG0", "P"},
    {"mDbG255", "P"},
    {"Pass", "J"},
    {"Dir", "J"},
    {"Dry", "J"},
    {"Gap", "J"},
    {"cSMB-EX", "P"},
    {"mSMB-EX", "P"},
    // Job settings for the host.
    {"TotalInk", "J"},
    {"InkC", "J"},
    {"InkM", "J"},
    {"InkY", "J"},
    {"InkK", "J"},
    {"InkLc", "J"},
    {"InkLm", "J"},
    {"InkGy", "J"},
    {"InkLgy", "J"},
    {"Thick", "J"},
    {"Suction", "J"},
    {"Feed", "J"},
    {"Cut", "J"},
    {"Margin", "J"},
    {"Border", "J"},
    {"Profile", "J"},
    {"Quality", "J"},
    {"Preview", "J"},
};
constexpr int32_t kColumnCount = sizeof kColumns / sizeof kColumns[0];
static_assert(kColumnCount == 49);

int32_t MediaPosition(const char* name) {
  for (int32_t i = 0; i < kMediaCount; ++i) {
    if (std::string_view(kMediaNames[i]) == name) return i;
  }
  DesignFailure("a mode's media is not in the media list");
}

std::string Joined(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    line += fields[i];
  }
  return line;
}

// What a row names beyond its print mode.
struct RowSpec {
  const PrintMode& mode;
  int32_t cmmId;
  int32_t method;   // position in kHalftoneNames
  int32_t docType;  // position in kDocTypeNames
  int32_t subType;
  int32_t htId;     // -1: no htId list
  int32_t srcProfId = -1;
};

std::vector<std::string> RowFields(const RowSpec& row) {
  const PrintMode& mode = row.mode;
  const Media& media = Medias()[static_cast<size_t>(mode.media)];
  const DropSet& drops = DropSets()[static_cast<size_t>(mode.dropSet)];
  const int32_t ratio = RatioCode(mode.hRes, mode.vRes);
  const bool photo = media.thickness >= 3;
  auto n = [](int32_t v) { return std::to_string(v); };
  std::vector<std::string> f = {n(row.cmmId),
                                "-1",
                                "-1",
                                "-1",
                                n(row.srcProfId),
                                n(mode.inkResponse),
                                n(mode.dotTable),
                                "-1",
                                n(ScreenIndexOf(ratio)),
                                "-1",
                                n(OffsetsIndexOf(ratio)),
                                "0",
                                n(row.htId),
                                kHalftoneNames[row.method],
                                media.name,
                                n(mode.hRes),
                                n(mode.vRes),
                                kDocTypeNames[row.docType],
                                n(row.subType),
                                n(mode.outBit),
                                drops.micro,
                                "381",
                                "127",
                                "381",
                                "127",
                                n(mode.passes),
                                n(mode.bidirectional),
                                n(mode.dryTime),
                                n(media.platenGap),
                                "-1",
                                "-1",
                                n(media.totalInkPercent),
                                "100",
                                "100",
                                "100",
                                "100",
                                "100",
                                "100",
                                "100",
                                "100",
                                n(media.thickness),
                                photo ? "1" : "0",
                                "0",
                                "0",
                                photo ? "0" : "3",
                                photo ? "1" : "0",
                                media.profile,
                                n(mode.passes >= 8   ? 4
                                  : mode.passes >= 4 ? 3
                                  : mode.outBit == 1 ? 1
                                                     : 2),
                                "0"};
  Require(static_cast<int32_t>(f.size()) == kColumnCount, "a row must fill every column");
  MediaPosition(media.name);  // every mode's media is in the list
  return f;
}

// The whole text: head, header, rows, name lists, default and area line, and the
// ICC grid section when the module has colour look-up tables.
std::string TableText(const std::vector<RowSpec>& rows, bool iccSection) {
  std::string t;
  auto line = [&t](const std::string& s) { t += s + kLineEnd; };
  line("dottab ID table\tVer140\tUpdate\t2024/05/20");
  line("");
  line("//521");
  std::vector<std::string> markers, keys;
  for (const Column& c : kColumns) {
    markers.emplace_back(c.marker);
    keys.emplace_back(c.key);
  }
  line(Joined(markers));
  line(Joined(keys));
  for (const RowSpec& row : rows) {
    Require(RatioCode(row.mode.hRes, row.mode.vRes) >= 0,
            "a mode's resolutions have no ratio code");
    line(Joined(RowFields(row)));
  }
  line("//END");
  line(Joined(std::vector<std::string>(std::begin(kHalftoneNames), std::end(kHalftoneNames))));
  // Media names, ten to a line; "@" right after a name continues the list.
  std::string media = std::to_string(kMediaBase);
  for (int32_t i = 0; i < kMediaCount; ++i) {
    media += i > 0 && i % kNamesPerLine == 0 ? std::string("@") + kLineEnd : "\t";
    media += kMediaNames[i];
  }
  line(media);
  line(Joined(std::vector<std::string>(std::begin(kDocTypeNames), std::end(kDocTypeNames))));
  line(kDocTypeNames[kBaseDocType]);
  line("3\t0\t10\t20");
  if (iccSection) {
    line("//ICC Grid Count");
    line("CMM-ID\tGrid");
    for (int32_t id : kCmmIds) line(std::to_string(id) + '\t' + std::to_string(kClutGrid));
  }
  return t;
}

}  // namespace

std::string IdTableText() {
  std::vector<RowSpec> rows;
  for (const PrintMode& mode : PrintModes()) {
    const Media& media = Medias()[static_cast<size_t>(mode.media)];
    rows.push_back({mode, media.cmmId, kScreenMethod, kBaseDocType, 0, kHtListIndex});
  }
  const std::string t = TableText(rows, true);
  // The inventory fixes the text's size; a changed name or column must keep it.
  Require(t.size() == kIdTableBytes, "the ID table text must be 4686 bytes");
  return t;
}

std::string ExtendedIdTableText() {
  std::vector<RowSpec> rows;
  for (const ExtendedMode& m : ExtendedModes()) {
    Require(std::string_view(kHalftoneNames[m.method]) ==
                (m.method == kExtHalftoneEd ? "ED" : "SCREEN"),
            "the extended rows' methods are ED and SCREEN");
    rows.push_back({m.mode, m.cmmId, m.method, kExtendDocType, m.subType, -1});
  }
  for (const ClassicExtRow& c : ClassicExtRows()) {
    Require(c.mode >= 0 && static_cast<size_t>(c.mode) < PrintModes().size(),
            "a classic row names a print mode");
    rows.push_back({PrintModes()[static_cast<size_t>(c.mode)], c.cmmId, kScreenMethod, kBaseDocType,
                    c.subType, kHtListIndex, c.srcProfId});
  }
  return TableText(rows, false);
}

int32_t MediaNumberOf(const char* mediaName) { return kMediaBase + MediaPosition(mediaName); }

}  // namespace dotgen::datamodule
