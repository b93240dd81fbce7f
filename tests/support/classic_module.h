// A small classic data module for tests: an ID table with one row, a four-input
// colour block (index 11), a version-4 dot table (index 211) and the engine's
// resources (index 200, screen 714, matrix offsets 697).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/resource_image_writer.h"
#include "support/cmm_block_builder.h"
#include "support/dot_table_builder.h"
#include "support/engine_v1_resources.h"
#include "support/host_params.h"
#include "support/id_table_fixture.h"

namespace dotgen::testing {

inline const std::vector<uint8_t> kGrid3 = {0, 128, 255};
inline const std::vector<uint8_t> kPlaneCodes = {1, 4, 2, 5, 3, 0, 14, 15};

// A four-input LUT of 3 points per input; black (plane 5) follows input 3.
inline std::vector<uint8_t> LutTable() {
  std::vector<uint8_t> table;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c)
        for (int d = 0; d < 3; ++d)
          for (int p = 0; p < 8; ++p)
            table.push_back(static_cast<uint8_t>(p == 5 ? kGrid3[d] : (a + b + c) * 40 + p));
  return table;
}

inline CmmBlockBuilder ColourBlock() {
  CmmBlockBuilder block;
  block.Add("rstp", {0, 0, 0, 0})
      .Add("cdbg", testing::BalanceBody(381, 127))
      .Add("mdbg", testing::BalanceBody(300, 100))
      .Add("gama", {0x96, 0})
      .Add("encd", testing::EncdBody(1, 1, 1, 1))
      .Add("clut", testing::ClutBody(4, kPlaneCodes, 15, {kGrid3, kGrid3, kGrid3, kGrid3},
                                     LutTable()));
  return block;
}

inline IdRowSpec Row() {
  IdRowSpec row;
  row.cmm = "11";
  row.ink = -1;
  row.smbA = 211;
  row.smbB = -1;
  row.halftone = "DITHER";
  row.media = "PLAIN";
  row.docType = "BASE";
  row.hRes = 720;
  row.vRes = 720;
  row.outBit = 2;
  return row;
}

inline IdTableBuilder Table(std::vector<IdRowSpec> rows) {
  IdTableBuilder table;
  table.halftones = "H0\tED\tH2\tDITHER";
  table.docTypes = "T0\tT1\tT2\tT3\tBASE\tT5\tT6\tEXT\tT8";
  table.defaultDocType = "BASE";
  for (const IdRowSpec& r : rows) table.Add(r);
  return table;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

struct ClassicModule {
  std::vector<uint8_t> idTable = Bytes(Table({Row()}).Text());
  std::vector<uint8_t> colour = ColourBlock().Build();
  std::vector<uint8_t> dots = [] {
    const TableBytes table = Resource311().Build();
    return std::vector<uint8_t>(table.span().begin(), table.span().end());
  }();
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> engine = EngineResources();
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> extra;

  std::vector<uint8_t> Build() const {
    ResourceImageWriter w;
    w.AddTable(0, idTable);
    w.AddTable(11, colour);
    w.AddTable(211, dots);
    for (const auto& [index, bytes] : engine) w.AddTable(index, bytes);
    for (const auto& [index, bytes] : extra) w.AddTable(index, bytes);
    return w.Finish();
  }
};

// Host settings that select Row() and read the colour LUT.
inline void SelectRow(HostParams* p) {
  p->engine.halftoneKind = 3;
  p->engine.inputKind = 4;
  p->engine.inkSetRow = 15;  // the dot table has records for every ink of row 15
  p->engine.hRes = 720;
  p->engine.vRes = 720;
  p->engine.outBits = 2;
  p->tableSetA.mediaNumber = 100;
  p->tableSetA.docType = 4;
}

}  // namespace dotgen::testing
