#include "platform/memory.h"

#include <gtest/gtest.h>

#include "dotgen/dotgen.h"

namespace dotgen {
namespace {

TEST(Memory, Placeholder) { EXPECT_EQ(HtMemFree(0), 0); }

}  // namespace
}  // namespace dotgen
