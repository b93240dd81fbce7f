// The byte form of the colour order that the host receives.
#include "api/colour_order.h"

namespace dotgen {

// Returns the number of bytes written, or a negative or error status.
int32_t OutColorOrder(uint8_t* order, int32_t capacity, int32_t version,
                      const HtInitParams* params) {
  if (version != 1 || params == nullptr || params->tableSetA == nullptr ||
      params->engineParams == nullptr) {
    return HT_ERR_PARAM;
  }
  int32_t codes[kColourOrderSlots];
  // A negative capacity counts as 0. A failed row lookup gives -1 even when order is null, as that
  // is checked later.
  int32_t n = ColorOrderWords(codes, capacity < 0 ? 0 : capacity, params->engineParams->inkSetRow);
  if (n < 0) return -1;
  if (order == nullptr) return HT_ERR_PARAM;
  int32_t inkSet = OutColorInkSet(*params->tableSetA, *params->engineParams, params->dataModule);
  for (int32_t i = 0; i < n; ++i) {
    // Zero is tested after narrowing to a byte: codes 0, 5 with ink set 12 give 12, 5.
    uint8_t code = static_cast<uint8_t>(codes[i]);
    order[i] = code == 0 ? static_cast<uint8_t>(inkSet) : code;
  }
  return n;
}

}  // namespace dotgen
