// Packed table container: the decoder that every resource passes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/memory.h"

namespace dotgen {

struct ContainerDecoder;

// 257 for a null output or failed allocation, 258 when the lock fails.
int32_t DecoderCreate(ContainerDecoder** decoderOut);

// Hands out the table of a resource: the decoded copy (owned by the decoder, valid
// until the next unpack or the destroy) or, for a resource that is not packed, the
// resource itself.
int32_t UnpackBlob(ContainerDecoder* decoder, std::span<const uint8_t> blob,
                   std::span<const uint8_t>* data);

// Releases the output buffer and the decoder; 260 for a null decoder.
int32_t DecoderDestroy(ContainerDecoder* decoder);

// Rewrites a decoded plane-major CLUT block into pixel-major order in place.
int32_t ClutReorder(uint8_t* block, size_t length);

}  // namespace dotgen
