// The colour order table and the count and word queries on it.
#include "store/colour_order_table.h"

namespace dotgen {

// Answers which ink codes an ink-set row puts on its output planes, and in what order. Each
// initializer gives the count and then that many codes. The remaining slots are zero, but 0 is
// also a real code, so only the count marks where a row ends. Both queries reach the table through
// RowOf, so they share its row substitution and range check.
const ColourOrderRow kColourOrder[kColourOrderRows] = {
    {1, {0}},
    {4, {1, 2, 3, 0}},
    {3, {1, 2, 3}},
    {6, {1, 2, 3, 0, 4, 5}},
    {7, {1, 2, 3, 0, 4, 5, 6}},
    {4, {1, 2, 3, 0}},
    {7, {1, 2, 3, 0, 4, 5, 7}},
    {7, {1, 2, 3, 0, 8, 9, 10}},
    {6, {1, 2, 3, 0, 8, 9}},
    {8, {1, 2, 3, 0, 4, 5, 7, 11}},
    {8, {1, 2, 3, 12, 8, 9, 10, 13}},
    {4, {1, 2, 3, 0}},
    {7, {1, 2, 3, 0, 8, 14, 10}},
    {6, {1, 2, 3, 0, 8, 14}},
    {8, {1, 2, 3, 12, 8, 14, 10, 13}},
    {8, {1, 2, 3, 0, 4, 5, 14, 15}},
    {10, {1, 2, 3, 0, 4, 5, 7, 11, 14, 15}},
    {7, {1, 2, 3, 0, 15, 14, 10}},
    {5, {1, 2, 3, 12, 13}},
    {8, {1, 2, 3, 12, 15, 14, 13, 0}},
    {9, {1, 2, 3, 0, 4, 5, 14, 15, 16}},
    {9, {129, 130, 131, 128, 132, 133, 142, 143, 144}},
    {5, {132, 133, 131, 128, 144}},
    {0, {0}},
};

namespace {

// Row 11 is served by row 3; null outside the table.
const ColourOrderRow* RowOf(int32_t inkSetRow) {
  // OutColorNum(11) therefore gives 6, not the 4 stored in row 11 itself.
  if (inkSetRow == 11) inkSetRow = 3;
  if (inkSetRow < 0 || inkSetRow >= kColourOrderRows) return nullptr;
  return &kColourOrder[inkSetRow];
}

}  // namespace

int32_t OutColorNum(int32_t inkSetRow) {
  const ColourOrderRow* row = RowOf(inkSetRow);
  return row == nullptr ? 0 : row->count;
}

int32_t ColorOrderWords(int32_t* words, int32_t capacity, int32_t inkSetRow) {
  int32_t n = OutColorNum(inkSetRow);
  // Row 23 has count 0 and fails here like a row outside the table. A positive n also means that
  // RowOf cannot return null below.
  if (n <= 0 || capacity < n) return -1;
  const ColourOrderRow* row = RowOf(inkSetRow);
  for (int32_t i = 0; i < n; ++i) words[i] = row->codes[i];
  return n;
}

}  // namespace dotgen
