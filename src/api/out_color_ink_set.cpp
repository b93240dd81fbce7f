// Ink-set number of the ID-table row that the host's settings select.
#include "api/colour_order.h"

namespace dotgen {

// The ID table is not read yet: no row names an ink set, so code 0 stays 0.
int32_t OutColorInkSet(const TableSetParams&, const EngineParams&, const void*) { return 0; }

}  // namespace dotgen
