// The stored threshold matrix (screen) and matrix offsets, read into the screen words
// that the kernels index: Mw, Mh, three header words, then ten (x, y) offset pairs.
#pragma once

#include <cstdint>
#include <span>

#include "platform/memory.h"

namespace dotgen {

inline constexpr int32_t kScreenWords = 25;
inline constexpr int32_t kScreenWidth = 0;
inline constexpr int32_t kScreenHeight = 1;
inline constexpr int32_t kScreenAttribute = 4;  // byte 24 of the resource
inline constexpr int32_t kScreenOffsets = 5;    // slot k: words 5 + 2k (x), 6 + 2k (y)

// Screen resource for n channels: fills the screen words and allocates and fills the
// matrix (Mw x Mh + 2 values in row-pair order) into *matrixBlock. HT_ERR_MODE for any
// malformed resource; the allocator's status on a refused allocation. On failure
// *matrixBlock may hold a block that the caller releases.
int32_t ReadScreenResource(int32_t screen[kScreenWords], int32_t n, std::span<const uint8_t> data,
                           MemBlock* matrixBlock);

// Matrix-offset resource: replaces the offset pairs of the first n records (in slot
// order 3, 0, 1, 2, 4, ...). HT_ERR_MODE when malformed.
int32_t ReadMatrixOffsets(int32_t screen[kScreenWords], int32_t n, std::span<const uint8_t> data);

}  // namespace dotgen
