// The error-diffusion threshold table of each aspect code and bits per dot: single
// entries at breakpoints and between them (rounding), and the sum of all 256 entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine_v2/ed_table.h"

namespace dotgen {
namespace {

struct EdTableCase {
  int32_t aspectCode;
  int32_t bitsPerDot;
  std::vector<std::pair<int32_t, int32_t>> entries;  // index, value
  int64_t sum;
};

TEST(EdTable, EntriesAndSumsPerBreakpointSet) {
  const EdTableCase cases[] = {
      {0, 1, {{0, 356}, {2, 474}, {4, 621}, {12, 1016}, {13, 680}, {255, 2568}}, 414326},
      {0, 2, {{0, 356}, {2, 474}, {4, 621}, {12, 1016}, {13, 680}, {255, 2568}}, 414326},
      {1, 1, {{9, 600}}, 424832},
      {1, 2, {{9, 920}}, 425792},
      {2, 2, {{0, 192}}, 420324},
      {3, 2, {{6, 1020}}, 423034},
  };
  for (const EdTableCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "aspectCode " << c.aspectCode << " bitsPerDot "
                                    << c.bitsPerDot);
    int32_t table[kEdTableEntries];
    ASSERT_TRUE(BuildEdTable(c.aspectCode, c.bitsPerDot, table));
    for (const auto& [index, value] : c.entries) EXPECT_EQ(table[index], value) << "e[" << index << "]";
    EXPECT_EQ(std::accumulate(table, table + kEdTableEntries, int64_t{0}), c.sum);
  }
}

TEST(EdTable, UnknownAspectCodeLeavesTheTable) {
  for (const int32_t aspectCode : {-1, 4}) {
    int32_t table[kEdTableEntries];
    std::fill(table, table + kEdTableEntries, 7);
    EXPECT_FALSE(BuildEdTable(aspectCode, 2, table));
    EXPECT_EQ(std::count(table, table + kEdTableEntries, 7), kEdTableEntries);
  }
}

}  // namespace
}  // namespace dotgen
