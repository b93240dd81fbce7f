// Names of the library's status words, for one-line error messages.
#pragma once

#include <cstdint>

#include "dotgen/dotgen.h"

namespace dotgen::host {

// Maps a status word to the spelling of its constant, for use in error messages. The results are
// string literals, so they stay valid for the whole run and are not to be freed.
inline const char* StatusName(int32_t status) {
  switch (status) {
    case HT_OK: return "HT_OK";
    case HT_ERR_RESOURCE: return "HT_ERR_RESOURCE";
    case HT_ERR_HOST_CURVES: return "HT_ERR_HOST_CURVES";
    case HT_ERR_ALLOC: return "HT_ERR_ALLOC";
    case HT_ERR_LOCK: return "HT_ERR_LOCK";
    case HT_ERR_UNLOCK: return "HT_ERR_UNLOCK";
    case HT_ERR_FREE: return "HT_ERR_FREE";
    case HT_ERR_PARAM: return "HT_ERR_PARAM";
    case HT_ERR_ADJUST: return "HT_ERR_ADJUST";
    case HT_ERR_ADJUST_LEVEL: return "HT_ERR_ADJUST_LEVEL";
    case HT_ERR_SELECTOR: return "HT_ERR_SELECTOR";
    case HT_ERR_MODE: return "HT_ERR_MODE";
    case HT_ERR_LUT_FORM: return "HT_ERR_LUT_FORM";
    case HT_ERR_DOT_FORM: return "HT_ERR_DOT_FORM";
    case HT_ERR_RELEASE: return "HT_ERR_RELEASE";
    case HT_ERR_UNPACK: return "HT_ERR_UNPACK";
    case HT_ERR_CLUT: return "HT_ERR_CLUT";
    // Keeps the result from ever being null. The number itself is lost here, so a caller that
    // needs it must print it separately.
    default: return "unknown status";
  }
}

}  // namespace dotgen::host
