// Engine V2's ink response reader: per ink and dot size either a table of one value
// per tone level (form 0) or a line through two points (form 1).
#include <tuple>

#include "dotgen/dotgen.h"
#include "engine_v2/engine_v2_internal.h"
#include "engine_v2/ink_description.h"
#include "store/ink_response_view.h"
#include "store/module_layout.h"

namespace dotgen {

using namespace ink_response;

int32_t InkResponseReadV2(const EngineV2* engine, std::span<const uint8_t> bytes,
                          InkResponse* response) {
  InkResponseView view;
  if (view.Open(bytes) != HT_OK || view.head().version != kCurrentVersion) return HT_ERR_MODE;
  const InkResponseHead& head = view.head();
  InkResponse& r = *response;
  // The stored head, in the response's word order.
  std::tie(r.version, r.firstLevel, r.lastLevel, r.valueKind, r.inkCount, r.sizeCount,
           r.widthCode, r.form) = std::tuple(head.version, head.firstLevel, head.lastLevel,
                                             head.valueKind, head.inkCount, head.sizeCount,
                                             head.widthCode, head.form);
  // The size limit keeps every offset within an ink record's three level tables.
  if (r.inkCount > kInkResponseInks || r.firstLevel != kFirstLevelValue ||
      r.lastLevel != kLastLevelValue || r.sizeCount > kInkResponseSizes)
    return HT_ERR_MODE;
  for (InkResponseRecord& ink : r.inks) ink.inkCode = -1;

  InkResponseInk inks[kInkResponseInks];
  for (int32_t g = 0; g < r.inkCount; ++g) {
    if (!view.Ink(g, &inks[g])) return HT_ERR_MODE;
    r.inks[g].inkCode = inks[g].code;
  }
  if (r.widthCode != kWidth16) return HT_ERR_MODE;

  // Form 0 keeps each table's offset beside its values; form 1 keeps the points.
  const bool levels = r.form == kFormLevels;
  if (levels && r.valueKind != kValueKindLevels) return HT_ERR_MODE;
  if (!levels && r.form != kFormLine) return HT_ERR_MODE;
  const size_t count =
      levels ? size_t(r.lastLevel - r.firstLevel + 1) : size_t{kInkResponsePoints};
  for (int32_t g = 0; g < r.inkCount; ++g) {
    for (int32_t k = 0; k < r.sizeCount; ++k) {
      uint16_t offset = 0;
      if (!inks[g].Offset(k, &offset)) return HT_ERR_MODE;
      if (levels) r.inks[g].shape[k] = offset;
      int32_t* out = levels ? r.inks[g].levels[k] : r.inks[g].shape + kInkResponsePoints * k;
      if (!view.Values(offset, count, out)) return HT_ERR_MODE;
    }
  }

  if (r.inkCount < engine->channelCount || (engine->bitsPerDot == 2 && r.sizeCount < 3))
    return HT_ERR_MODE;
  return HT_OK;
}

}  // namespace dotgen
