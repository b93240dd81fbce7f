// Inputs of one extended table set: the index text, a CMM block ("inkd", "mnch",
// "ctcn"), the host's ToneAdjust, keyed directory and parameter blocks, and the
// create-then-load sequence that the context's chain runs.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "support/classic_module.h"
#include "support/cmm_block_builder.h"
#include "support/extended_fixtures.h"
#include "support/v2_dot_tables.h"
#include "tableset_extended/extended_table_set.h"
#include "tableset_extended/extended_tables.h"

namespace dotgen::testing {

// "inkd" of version "5100" giving the total ink limit (ink code 20) `total`.
inline Body InkdTotal(int32_t total) {
  Body b = {0, 1, 20};
  Put16(&b, total);
  return b;
}

// A "mnch" body of `rows` rows over `codes`, every amount from `amount(row, channel)`.
template <typename Amount>
Mnch MnchOf(std::vector<uint8_t> codes, int32_t rows, Amount amount) {
  Mnch m;
  m.codes = std::move(codes);
  m.rows = rows;
  m.levels.clear();
  for (int32_t r = 0; r < rows; ++r) m.levels.push_back(static_cast<uint8_t>(r));
  m.amounts.clear();
  for (int32_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < m.codes.size(); ++c) {
      m.amounts.push_back(static_cast<uint16_t>(amount(r, static_cast<int32_t>(c))));
    }
  }
  return m;
}

inline const std::vector<uint8_t> kCodes8 = {1, 4, 2, 5, 3, 0, 7, 11};
inline const std::vector<uint8_t> kCodes10 = {1, 4, 2, 5, 3, 0, 7, 11, 14, 15};

struct ExtendedSetInputs {
  IndexText text;  // its default row: CMM-ID 41, SCREEN, PhotoGlossy (101), 720 x 720, 2 bits
  std::string cmmMarks = "355100";  // block version from its third character
  int32_t totalLimit = 255;
  Mnch mnch = MnchOf(kCodes8, 4, [](int32_t r, int32_t c) { return 1000 * r + c; });
  Ctcn ctcn;
  bool withInkd = true, withMnch = true, withCtcn = true;
  ToneAdjust adjust{0, 0, 100, 0, 0, 0, 0, 0, 0};  // neutral: gamma equals the table gamma
  Directory directory;
  TableSetParams params{};
  EngineParams engine{};

  ExtendedSetInputs() {
    params.docType = 7;
    params.mediaNumber = 101;
    params.subType = 0;
    engine.halftoneKind = 3;
    engine.inputKind = 4;
    engine.inkSetRow = 9;
    engine.hRes = 720;
    engine.vRes = 720;
    engine.outBits = 2;
  }
  ExtendedSetInputs(const ExtendedSetInputs&) = delete;
  ExtendedSetInputs& operator=(const ExtendedSetInputs&) = delete;

  std::vector<uint8_t> IndexBytes() const {
    const std::string t = text.Build();
    return {t.begin(), t.end()};
  }
  std::vector<uint8_t> CmmBytes() const {
    CmmBlockBuilder b;
    b.marks = cmmMarks;
    if (withInkd) b.Add("inkd", InkdTotal(totalLimit));
    if (withMnch) b.Add("mnch", mnch.Build());
    if (withCtcn) b.Add("ctcn", ctcn.Build());
    return b.Build();
  }

  // ExtendedCreate with the parameter blocks as they stand.
  int32_t Create(void** impl, int32_t* next) {
    params.toneAdjust = &adjust;
    params.directory = directory.get();
    return ExtendedCreate(params, engine, next, impl);
  }

  // Create and both load steps; *impl stays set when creation succeeded.
  int32_t Build(void** impl) {
    int32_t next = -1;
    int32_t status = Create(impl, &next);
    if (status != HT_OK) return status;
    const std::vector<uint8_t> index = IndexBytes();
    status = ExtendedLoad(*impl, index, &next);
    if (status != HT_OK) return status;
    const std::vector<uint8_t> cmm = CmmBytes();
    return ExtendedLoad(*impl, cmm, &next);
  }
};

inline const ExtendedTables& TablesOf(void* impl) {
  return *static_cast<const ExtendedTables*>(ExtendedHandOver(impl));
}

inline int32_t AmountAt(const ExtendedTables& t, int32_t row, int32_t channel) {
  return t.inkTable[row * t.inkHeader.channelCount + channel];
}

inline const ToneAdjust kNeutralToneAdjust{0, 0, 100, 0, 0, 0, 0, 0, 0};

// The small classic module with a second ID-table row of document type 7 whose ink
// block (index 41) is ExtendedSetInputs' block; without it when `withInkBlock` is
// false; `extra` adds tables (a screen, say). The header names the columns the extended reader
// looks for, and the rows end at a "//" line, so both readers take the same text.
inline std::vector<uint8_t> ClassicAndExtendedModule(
    bool withInkBlock = true, std::vector<std::pair<int32_t, std::vector<uint8_t>>> extra = {}) {
  ClassicModule m;
  IdRowSpec extended = Row();
  extended.cmm = "41";
  extended.docType = "EXT";
  extended.smbA = 212;  // a dot table Engine V2 serves: every ink of both layouts
  IdTableBuilder table = Table({Row(), extended});
  table.header =
      "CMM-ID\tCLUT-ID\tECNV-ID\tCSMAT-ID\tINK-ID\tcSMB-ID\tmSMB-ID\tHT-ID\tHalftone\tmedia\t"
      "H-RES\tV-RES\tDocType\tsubType\tOUT_BIT\tDOT\tMicro\tPASS\tDIR\tSPEED\tBAND\tFEED\t"
      "DRY\tINKLIM\tcSMB-EX\tmSMB-EX";
  table.end = "//END";
  m.idTable = Bytes(table.Text());
  const TableBytes v2Dots = V4DotTable::ForInks(kLayout10Inks).Build();
  m.extra.push_back({212, {v2Dots.span().begin(), v2Dots.span().end()}});
  if (withInkBlock) {
    ExtendedSetInputs ink;
    m.extra.push_back({41, ink.CmmBytes()});
  }
  for (auto& table : extra) m.extra.push_back(std::move(table));
  return m.Build();
}

// Host settings that select the extended row of ClassicAndExtendedModule() for table
// set A (the engine words as the classic row wants them, ink layout 9).
inline void SelectExtendedRow(HostParams* p) {
  SelectRow(p);
  p->engine.inkSetRow = 9;
  p->tableSetA.docType = 7;
  p->tableSetA.toneAdjust = &kNeutralToneAdjust;
}

}  // namespace dotgen::testing
