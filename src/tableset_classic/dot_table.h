// Dot tables: reading a stored dot table into the dot-table area of ClassicTables,
// fitting it to the job's bits per dot and ink set, and the per-ink lookups.
#pragma once

#include <cstdint>
#include <span>

#include "tableset_classic/classic_tables.h"

namespace dotgen {


// Reads a stored dot table (headerless form, versions -1, 0, 2, 3, 4 and 5) into the area. 0;
// HT_ERR_DOT_FORM for neither magic nor headerless form, or an unknown version; HT_ERR_MODE for
// every other format error, including offsets or counts outside the table and tables that need more
// than 19 dot blocks or 20 ink records. HT_ERR_PARAM for a null area.
int32_t DotTableRead(DotTables* area, std::span<const uint8_t> table);

// Reduces the dot blocks to one dot size (the largest) for one bit per dot. 1 when the
// area fits the bits per dot, else 0.
int32_t DotTableFitBits(DotTables* area, int32_t bitsPerDot);

// Gives every ink of the ink-set row (0..23, row 11 as stored) a record of its own,
// taken from the one wildcard record. 1 when the area fits the row, else 0.
int32_t DotTableFitInkSet(DotTables* area, int32_t inkSetRow);

// The record to use for an ink code: its own, for 12 and 13 the last code-0 record,
// else the wildcard that ends the record list; null when there is none.
InkRecord* DotRecordFind(DotTables* area, int32_t inkCode);
const InkRecord* DotRecordFind(const DotTables* area, int32_t inkCode);

// The dot block of DotRecordFind's record; null without a record or a valid block index.
DotBlock* DotBlockFind(DotTables* area, int32_t inkCode);
const DotBlock* DotBlockFind(const DotTables* area, int32_t inkCode);

// Counts of the area clamped to what it holds.
int32_t DotRecordsInUse(const DotTables& area);
int32_t DotBlocksInUse(const DotTables& area);

// A stored ink code as used in the records: codes of the colour order table stay,
// every other value becomes the wildcard code 254.
int32_t InkCodeNormalize(int32_t storedCode);

}  // namespace dotgen
