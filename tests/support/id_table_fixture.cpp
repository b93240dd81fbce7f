// Builders of ID table texts and of data modules holding them.
#include "support/id_table_fixture.h"

#include "platform/resource_image_writer.h"

namespace dotgen::testing {
namespace {

// The tab depends on whether the line already holds text, so the first field must not be empty:
// {"", "a"} gives "a", one column short.
std::string Join(const std::vector<std::string>& fields) {
  std::string line;
  for (const std::string& f : fields) {
    if (!line.empty()) line += '\t';
    line += f;
  }
  return line;
}

std::string N(int32_t v) { return std::to_string(v); }

// The nine columns before cSMB-EX; the reader keeps the one headed "Micro".
const char* const kNineKeys[9] = {"DOT",  "Micro", "PASS", "DIR",   "SPEED",
                                  "BAND", "FEED",  "DRY",  "INKLIM"};

}  // namespace

// Column names in exactly the order Row() writes its values; both branch on the same layout flags,
// so a column added here needs its value there. With srcProf and ubec set and the other two flags
// clear, this gives 31 columns.
std::string IdTableBuilder::Header() const {
  // A preset header wins over the layout, but Row() ignores it, so its columns must still follow
  // the layout's order.
  if (!header.empty()) return header;
  std::vector<std::string> k = {"CMM-ID", "CLUT-ID", "ECNV-ID", "CSMAT-ID"};
  if (layout.srcProf) k.push_back("srcProf-ID");
  k.push_back("INK-ID");
  if (layout.smb) {
    k.insert(k.end(), {"SMB-ID", "bSMB-ID"});
  } else {
    k.insert(k.end(), {"cSMB-ID", "mSMB-ID"});
  }
  if (layout.ubec) k.insert(k.end(), {"ubec_dither", "ubec_extbl", "ubec_vinfo", "ubec_tmp"});
  k.insert(k.end(), {"HT-ID", "HT", "MEDIA", "H_RES", "V_RES", "DOC", "SUB", "OUT_BIT"});
  if (layout.inkSet) k.push_back("ink_set");
  if (layout.smb) k.insert(k.end(), {"upper", "lower", "left", "right"});
  k.insert(k.end(), std::begin(kNineKeys), std::end(kNineKeys));
  k.insert(k.end(), {"cSMB-EX", "mSMB-EX"});
  return Join(k);
}

// Reads the layout at the time of the call, so the flags must be final before any row is built.
std::string IdTableBuilder::Row(const IdRowSpec& s) const {
  std::vector<std::string> f = {s.cmm, "-1", "-1", "-1"};
  if (layout.srcProf) f.push_back(N(s.srcProf));
  f.insert(f.end(), {N(s.ink), N(s.smbA), N(s.smbB)});
  if (layout.ubec) {
    f.insert(f.end(), {N(s.ubecDither), N(s.ubecExtbl), N(s.ubecVinfo), N(s.ubecTmp)});
  }
  f.insert(f.end(), {s.htId, s.halftone, s.media, N(s.hRes), N(s.vRes), s.docType, N(s.subType),
                     N(s.outBit)});
  if (layout.inkSet) f.push_back(s.inkSet);
  if (layout.smb) f.insert(f.end(), {N(s.upper), N(s.lower), N(s.left), N(s.right)});
  // One value for each of kNineKeys, in that order; micro has to stay second.
  f.insert(f.end(), {"1", s.micro, "2", "0", "1", "0", "0", "0", "300"});
  f.insert(f.end(), {N(s.cSmbEx), N(s.mSmbEx)});
  return Join(f);
}

std::string IdTableBuilder::Text() const {
  const std::string crlf = "\r\n";
  // Nothing separates preamble from version, so a preamble that should stand on its own lines must
  // end with its own line break.
  std::string t = preamble + version + crlf + markers + crlf + Header() + crlf;
  for (const std::string& r : rows) t += r + crlf;
  t += end + crlf + halftones + crlf + media + crlf + docTypes + crlf + defaultDocType + crlf +
       area + crlf + tail;
  return t;
}

namespace {

const char* const kHalftones[4] = {"DITHER", "ERRDIF", "FINE", "DRAFT"};
const char* const kDocTypes[9] = {"TEXT", "GRAPH", "PHOTO", "MIXED", "BASE",
                                  "CAD",  "DRAFT", "FINE",  "VIVID"};
constexpr int32_t kMediaBase = 100;
constexpr int32_t kMediaNames = 90;
// List positions of the media names the rows use; 89 is the 90th name.
constexpr int32_t kRowMedia[4] = {0, 1, 45, 89};
const int32_t kCmmIds[7] = {11, 12, 14, 15, 17, 19, 21};
const int32_t kScreens[4] = {714, 715, 717, 719};
const char* const kMicros[3] = {"size17", "size18", "size07"};

// Positions from 4 up get generated names, such as MEDIA45 for position 45.
std::string MediaName(int32_t i) {
  static const char* const kFirst[4] = {"PLAIN", "PHOTO", "MATTE", "GLOSSY"};
  if (i < 4) return kFirst[i];
  return "MEDIA" + N(i);
}

}  // namespace

// Derives every field from the row number, so the text and the expected values cannot drift apart.
// r / 4 indexes kRowMedia, which limits r to 0..15; within that, each halftone and media pair
// occurs once. Row 9 gives halftone 1, medium 145, 1440 x 720, 1 bit, CMM 14, ink 920 and screen
// 715.
DeliveredRow DeliveredRowOf(int32_t r) {
  DeliveredRow d;
  d.halftoneIndex = r % 4;
  d.mediaNumber = kMediaBase + kRowMedia[r / 4];
  d.hRes = r % 2 == 0 ? 720 : 1440;
  d.vRes = 720;
  d.outBit = r < 8 ? 2 : 1;
  d.cmmId = kCmmIds[r % 7];
  d.inkId = 911 + r;
  d.cSmbId = 211 + r;
  d.ubecDither = kScreens[r % 4];
  d.ubecVinfo = 697 + r % 2;
  d.micro = kMicros[r % 3];
  return d;
}

std::string DeliveredLikeIdTable() {
  IdTableBuilder b;
  b.layout = {.srcProf = true, .smb = false, .ubec = true, .inkSet = false};
  b.preamble = "ID table of the data module\r\nVer140\r\nUpdate\r\n2009/03/12\r\n\r\n";
  // One marker per column.
  std::vector<std::string> markers;
  for (int32_t c = 0; c < kDeliveredColumns; ++c) markers.push_back(c % 3 == 0 ? "PJ" : "P");
  b.markers = Join(markers);
  // The reader's 31 columns, then 18 it does not read.
  std::string header = b.Header();
  for (int32_t c = 0; c < 18; ++c) header += "\tRSV" + N(c + 1);
  // Set only after Header() has built the layout's columns, since from here on Header() returns
  // this string.
  b.header = header;
  for (int32_t r = 0; r < kDeliveredRows; ++r) {
    DeliveredRow d = DeliveredRowOf(r);
    IdRowSpec s;
    s.cmm = N(d.cmmId);
    s.ink = d.inkId;
    s.smbA = d.cSmbId;
    s.smbB = -1;
    s.ubecDither = d.ubecDither;
    s.ubecVinfo = d.ubecVinfo;
    s.halftone = kHalftones[d.halftoneIndex];
    // Same list position as in DeliveredRowOf(), so the name resolves to its number: position 45
    // after base 100 is 145.
    s.media = MediaName(kRowMedia[r / 4]);
    s.hRes = d.hRes;
    s.vRes = d.vRes;
    s.docType = "BASE";
    s.outBit = d.outBit;
    s.micro = d.micro;
    s.cSmbEx = -1;
    s.mSmbEx = -1;
    std::string row = b.Row(s);
    // Fills the 18 extra columns, which Row() knows nothing about.
    for (int32_t c = 0; c < 18; ++c) row += "\t0";
    b.rows.push_back(row);
  }
  b.end = "//END";
  b.halftones = Join({kHalftones[0], kHalftones[1], kHalftones[2], kHalftones[3]});
  // 30 names per line, continued with "@" on the last name of a line.
  std::string media = N(kMediaBase);
  for (int32_t i = 0; i < kMediaNames; ++i) {
    media += '\t' + MediaName(i);
    // Breaks after positions 29 and 59; the second condition keeps the final name, 89, from
    // announcing a line that does not follow. A continued line starts with the tab of its first
    // name.
    if (i % 30 == 29 && i + 1 < kMediaNames) media += "@\r\n";
  }
  b.media = media;
  b.docTypes = Join(std::vector<std::string>(std::begin(kDocTypes), std::end(kDocTypes)));
  b.defaultDocType = "BASE";
  b.area = "//area\r\n3\t0\t10\t20";
  // Text() has already ended the area line, so the leading break leaves an empty line before this
  // block.
  b.tail = "\r\nICC Grid Count\r\n3\t17\t17\t17\r\n";
  return b.Text();
}

// Stores the text as table 0. HostParams keeps only a pointer to the module bytes, so the returned
// vector must outlive it.
std::vector<uint8_t> ModuleWithIdTable(std::string_view text) {
  ResourceImageWriter writer;
  writer.AddTable(0, Bytes(text));
  return writer.Finish();
}

}  // namespace dotgen::testing
