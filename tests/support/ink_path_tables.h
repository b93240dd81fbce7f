// Tables of the ink path for tests: measurement lists (key 512), grade data and
// keyword texts (table 990).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace dotgen::testing {

// A measurement list: one record "CW:" id 7 per entry of `records`, then 255.
inline std::vector<uint8_t> MeasurementList(const std::vector<std::vector<uint8_t>>& records) {
  std::vector<uint8_t> list;
  for (const auto& values : records) {
    list.insert(list.end(), {'C', 'W', ':', 7});
    list.insert(list.end(), values.begin(), values.end());
    list.push_back(254);
  }
  list.push_back(255);
  return list;
}

// Grade data of `rows` 256-byte rows: D[r][v] = min(255, v * r / 10); row 10 is the
// identity.
inline std::vector<uint8_t> Grades(int rows = 21) {
  std::vector<uint8_t> d(static_cast<size_t>(rows) * 256);
  for (int r = 0; r < rows; ++r) {
    for (int v = 0; v < 256; ++v) d[r * 256 + v] = static_cast<uint8_t>(std::min(255, v * r / 10));
  }
  return d;
}

// Grade data whose row r holds r at every level: a rank table entry names its row.
inline std::vector<uint8_t> RowNumberGrades(int rows = 21) {
  std::vector<uint8_t> d(static_cast<size_t>(rows) * 256);
  for (int r = 0; r < rows; ++r) std::fill_n(d.begin() + r * 256, 256, static_cast<uint8_t>(r));
  return d;
}

// A keyword text (with its "zzzz" mark) holding the short form's defaults, id row 0 of
// seven references 50 unless `ids` says otherwise, then `extra` and `mode`.
inline std::string KeywordText(const std::string& mode, const std::string& extra = "",
                               const std::string& ids = "<id_row=1><id=0:50-50-50-50-50-50-50>") {
  return "zzzz<ic_data>\r\n <version=\"10_0\">" + ids +
         "<default_id_step=2><default_nc_range=3><default_id_lowest_value=30>"
         "<default_rank_upper_limmt=20><default_rank_lower_limmt=0>" +
         extra + mode + "</ic_data>";
}

inline std::vector<uint8_t> TextBytes(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace dotgen::testing
