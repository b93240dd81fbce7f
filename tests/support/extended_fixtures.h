// Extended table set fixtures: an index text in the data module's shape, the bodies
// of the "mnch" and "ctcn" chunks, and a small keyed directory.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dotgen/dotgen.h"
#include "tableset_extended/extended_tables.h"

namespace dotgen::testing {

using Body = std::vector<uint8_t>;

inline void Put16(Body* b, int32_t v) {
  b->push_back(static_cast<uint8_t>(v));
  b->push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutAt32(Body* b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*b)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// "mnch" body after its tag.
struct Mnch {
  uint8_t head1 = 7, count = 1, head2 = 9, selector = 3;
  int32_t rows = 2, gamma = 100;
  std::vector<uint8_t> codes = {1, 4, 2, 5, 3, 0, 7, 11};
  std::vector<uint8_t> levels;    // default: 0, 1, ..
  std::vector<uint16_t> amounts;  // default: row * 100 + channel
  Body Build() const {
    Body b = {head1, static_cast<uint8_t>(codes.size()), count};
    Put16(&b, rows);
    Put16(&b, gamma);
    b.push_back(head2);
    b.push_back(selector);
    b.push_back(0);
    b.push_back(0);
    b.insert(b.end(), codes.begin(), codes.end());
    const int32_t r = rows < 0 ? 0 : rows;
    if (levels.empty()) {
      for (int32_t i = 0; i < r; ++i) b.push_back(static_cast<uint8_t>(255 - i));
    } else {
      b.insert(b.end(), levels.begin(), levels.end());
    }
    if (amounts.empty()) {
      for (int32_t i = 0; i < r; ++i) {
        for (size_t c = 0; c < codes.size(); ++c) Put16(&b, i * 100 + static_cast<int32_t>(c));
      }
    } else {
      for (uint16_t v : amounts) Put16(&b, v);
    }
    return b;
  }
};

// "ctcn" body after its tag.
struct Ctcn {
  uint8_t count = 1, form = 4, mode = 1;
  std::vector<uint8_t> codes = {1, 4, 2, 5, 3, 0, 7, 11};
  std::vector<int32_t> ranges = {75, -75, 75, -75, 75, -75};
  // Per channel: coordinates c*4 + k - 10, coefficients c*10 + k, third one 0.
  std::vector<std::vector<int32_t>> coords, coeffs;
  Body Build() const {
    Body b = {static_cast<uint8_t>(codes.size()), count, form, mode};
    b.insert(b.end(), codes.begin(), codes.end());
    for (int32_t v : ranges) Put16(&b, v);
    for (size_t c = 0; c < codes.size(); ++c) {
      for (int32_t k = 0; k < 4; ++k) {
        Put16(&b, coords.empty() ? static_cast<int32_t>(c) * 4 + k - 10 : coords[c][k]);
      }
    }
    for (size_t c = 0; c < codes.size(); ++c) {
      for (int32_t k = 0; k < 6; ++k) {
        Put16(&b, coeffs.empty() ? (k == 2 ? 0 : static_cast<int32_t>(c) * 10 + k) : coeffs[c][k]);
      }
    }
    return b;
  }
};

inline std::string Tabbed(const std::vector<std::string>& fields) {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? "\t" : "") + fields[i];
  return s;
}

// An index text in the data module's shape, line by line; Build() joins with CR LF.
struct IndexText {
  std::string title = "dottab ID table\tVer140\tUpdate\t2024/05/20";
  std::string format = "//521";
  // If this line were read as the header, "Halftone" would share column 0 with the
  // default CMM-ID column and no row could match.
  std::string markers = "Halftone\tmedia";
  std::vector<std::string> header = {"CMM-ID",   "INK-ID",  "cSMB-ID", "ubec_dither", "ubec_vinfo",
                                     "Halftone", "media",   "H-RES",   "V-RES",       "DocType",
                                     "subType",  "OUT_BIT", "Micro"};
  std::vector<std::string> rows = {Row()};
  std::string halftones = "AUTO\tED\tORDERED\tSCREEN";
  std::string media = "100\tPlainPaper\tPhotoGlossy";
  std::string docTypes = "MONO\tTEXT\tNORMAL\tGRAPH\tBASE\tPHOTO\tPROOF\tEXTEND\tDRAFT";

  // The default row, with fields replaced by position.
  static std::string Row(std::vector<std::pair<size_t, std::string>> edits = {}) {
    std::vector<std::string> f = {"41",  "931", "231",    "714", "697", "SCREEN", "PhotoGlossy",
                                  "720", "720", "EXTEND", "0",   "2",   "size17"};
    for (auto& [at, text] : edits) f.at(at) = text;
    return Tabbed(f);
  }

  std::string Build() const {
    std::string t;
    for (const std::string& line : {title, std::string(), format, markers, Tabbed(header)}) {
      t += line + "\r\n";
    }
    for (const std::string& r : rows) t += r + "\r\n";
    for (const std::string& line : {std::string("//END"), halftones, media, docTypes,
                                    std::string("BASE"), std::string("3\t0\t10\t20")}) {
      t += line + "\r\n";
    }
    return t;
  }
};

// A curve blob: length word, entry count minus 1 at 24, entries from 32, curves
// after them. Curve of code c: value i * 16 + c.
struct CurveBlob {
  std::vector<std::pair<uint32_t, bool>> entries;  // ink code, with a curve (else offset 0)
  std::vector<uint8_t> Build() const {
    const size_t curvesAt = 32 + 8 * entries.size();
    std::vector<uint8_t> b(curvesAt, 0);
    PutAt32(&b, 24, static_cast<uint32_t>(entries.size()) - 1);
    for (size_t e = 0; e < entries.size(); ++e) {
      const uint32_t code = entries[e].first;
      uint32_t offset = 0;
      if (entries[e].second) {
        offset = static_cast<uint32_t>(b.size());
        for (int32_t i = 0; i < 256; ++i) Put16(&b, i * 16 + static_cast<int32_t>(code));
      }
      PutAt32(&b, 32 + 8 * e, offset);
      PutAt32(&b, 32 + 8 * e + 4, code);
    }
    PutAt32(&b, 0, static_cast<uint32_t>(b.size()));
    return b;
  }
  static CurveBlob Complete(bool ten) {
    CurveBlob blob;
    for (int32_t k = 0; k < (ten ? 10 : 8); ++k) {
      blob.entries.push_back({static_cast<uint32_t>(kExtCurveCodes[k]), true});
    }
    return blob;
  }
};

// A keyed directory of up to four entries and its zero key.
struct Directory {
  intptr_t count = 0;
  HtKeyedEntry entry[5] = {};
  Directory& Add(intptr_t key, const void* value) {
    entry[count++] = HtKeyedEntry{key, value};
    return *this;
  }
  const KeyedDirectory* get() const { return reinterpret_cast<const KeyedDirectory*>(this); }
};

}  // namespace dotgen::testing
