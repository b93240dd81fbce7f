// Ink response blocks and the tone map: how a host's measured tone bytes become
// corrections of the dot amounts.
#pragma once

#include <cstdint>

#include "byte_writer.h"
#include "print_modes.h"

namespace dotgen::datamodule {

inline constexpr uint32_t kInkResponseBytes3 = 716;  // 9 inks, 3 dot sizes
inline constexpr uint32_t kInkResponseBytes1 = 284;  // 9 inks, 1 dot size
inline constexpr uint32_t kToneMapBytes = 408;
// The inks of every response block: layout 20 (layout 15 and ink 16).
inline constexpr uint8_t kResponseInks[9] = {0, 1, 2, 3, 4, 5, 14, 15, 16};
// The extended module's inks: layout 16 (layout 9 and inks 14, 15).
inline constexpr uint8_t kExtendedResponseInks[10] = {0, 1, 2, 3, 4, 5, 7, 11, 14, 15};
// Tone bytes: three groups of 20 (small, medium, large dots), one position per ink.
inline constexpr int32_t kToneGroup = 20;

// Position of an ink in a group of tone bytes; codes with bit 7 set (layouts 21 and
// 22) take the position of their ink number.
int32_t TonePosition(int32_t inkCode);

// The ink response block of a mode: for every ink and dot size a line through
// (128, 128) (a tone byte of 128 changes nothing) and (255, 128 + 127 * slope).
Bytes InkResponse(const PrintMode& mode);
// The same for the extended module's ten inks; no room is left after the lines.
Bytes ExtendedInkResponse(const PrintMode& mode);

// The tone map (version 2): index parts for the layouts 15, 20, 21 and 22, and with
// `extendedLayouts` also for the layouts 9 and 16 of the extended module.
Bytes ToneMap(bool extendedLayouts = false);

}  // namespace dotgen::datamodule
