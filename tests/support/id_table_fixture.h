// ID table texts for tests: a small configurable table and one shaped like the
// delivered data module's table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dotgen::testing {

// Which optional column groups a table has. The header lists the columns in the
// order the reader takes a row's fields, so every group sits where it must.
struct IdLayout {
  bool srcProf = false;  // srcProf-ID
  bool smb = false;      // SMB-ID, bSMB-ID (and upper..right) instead of cSMB-ID, mSMB-ID
  bool ubec = false;     // ubec_dither .. ubec_tmp before HT-ID
  bool inkSet = false;   // ink_set after OUT_BIT
};

// One data row. smb/bSmb fill the cSMB/mSMB columns when the layout has no SMB-ID.
struct IdRowSpec {
  std::string cmm = "11";
  int32_t srcProf = -1;
  int32_t ink = 911;
  int32_t smbA = 211;  // cSMB-ID, or SMB-ID
  int32_t smbB = 311;  // mSMB-ID, or bSMB-ID
  int32_t ubecDither = 714, ubecExtbl = -1, ubecVinfo = 697, ubecTmp = 0;
  std::string htId = "200";
  std::string halftone = "DITHER";
  std::string media = "PLAIN";
  int32_t hRes = 720, vRes = 720;
  std::string docType = "TEXT";
  int32_t subType = 0, outBit = 2;
  std::string inkSet = "";
  int32_t upper = 1, lower = 2, left = 3, right = 4;
  std::string micro = "size17";
  int32_t cSmbEx = 5, mSmbEx = 6;
};

// A table text from parts; every part is one line unless it holds its own line ends.
struct IdTableBuilder {
  IdLayout layout;
  std::string preamble = "Test table\r\nVer140\r\n\r\n";
  std::string version = "//521";
  std::string markers = "P\tJ\tPJ";
  std::string header;             // empty: the layout's header
  std::vector<std::string> rows;  // verbatim row lines
  std::string end = "/end";
  std::string halftones = "DITHER\tERRDIF";
  std::string media = "100\tPLAIN\tPHOTO";
  std::string docTypes = "TEXT\tPHOTO\tBASE";
  std::string defaultDocType = "BASE";
  std::string area = "3\t0\t10\t20";
  std::string tail = "\r\nICC Grid Count\r\n17\r\n";

  std::string Header() const;
  std::string Row(const IdRowSpec& row) const;
  IdTableBuilder& Add(const IdRowSpec& row) {
    rows.push_back(Row(row));
    return *this;
  }
  std::string Text() const;
};

// A text shaped like the delivered module's table: version 521, 49 columns without
// ink_set, SMB-ID or upper, 16 rows of document type "BASE", 4 halftone names,
// 90 media names from base 100 (continued over lines with "@"), 9 document types with
// default "BASE" at position 4, area line "3 0 10 20", then an "ICC Grid Count" section.
std::string DeliveredLikeIdTable();

// What row r of DeliveredLikeIdTable() holds, as a selection key and its indices.
struct DeliveredRow {
  int32_t halftoneIndex, mediaNumber, hRes, vRes, outBit;
  int32_t cmmId, inkId, cSmbId, ubecDither, ubecVinfo;
  std::string micro;
};
inline constexpr int32_t kDeliveredRows = 16;
inline constexpr int32_t kDeliveredColumns = 49;
DeliveredRow DeliveredRowOf(int32_t r);

// A resource image whose table 0 is `text`, stored plain.
std::vector<uint8_t> ModuleWithIdTable(std::string_view text);

inline std::span<const uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace dotgen::testing
