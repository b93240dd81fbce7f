// The host's keyed directory (TableSetParams word 14): tables by key, read by both
// table sets while their chains run.
#pragma once

#include <cstdint>

#include "dotgen/dotgen.h"

namespace dotgen {

// Value of the first entry with `key`, or null when absent (or no directory).
const void* DirectoryFind(const KeyedDirectory* directory, intptr_t key);

}  // namespace dotgen
