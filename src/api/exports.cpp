// The eight exports: argument checks, then forwarding into the context.
#include "api/colour_order.h"
#include "api/context.h"
#include "dotgen/dotgen.h"

using namespace dotgen;

extern "C" {

// The handle is checked here because HtInitCommon writes through it before it checks anything.
int32_t DOTGEN_CALL VuveInit(HtContext** handle, int32_t version, const HtInitParams* params) {
  if (handle == nullptr) return HT_ERR_PARAM;
  return HtInitCommon(handle, version, params, 0);
}

// Runs the same initialisation as VuveInit with modeFlag 1, then asks the engine for its table. On
// success the caller receives a live context as well as the table, and has to end it with VuveEnd.
int32_t DOTGEN_CALL VuveGetE3Slut(HtContext** handle, const void** table, uint32_t* size,
                                  int32_t version, const HtInitParams* params) {
  if (handle == nullptr || table == nullptr || size == nullptr) return HT_ERR_PARAM;
  *table = nullptr;
  *size = 0;
  int32_t status = HtInitCommon(handle, version, params, 1);
  if (status != HT_OK) return status;
  const void* slut = EngineGetE3Slut((*handle)->engine, size);
  if (slut == nullptr) {
    // Without a table the call fails as a whole: the context is destroyed and the handle cleared,
    // so the caller has nothing to end.
    ContextDestroy(*handle);
    *handle = nullptr;
    *size = 0;
    return HT_ERR_PARAM;
  }
  *table = slut;
  return HT_OK;
}

// A null context gives HT_OK here, whereas Halftone and HalftonePageEnd answer HT_ERR_PARAM.
int32_t DOTGEN_CALL VuveEnd(HtContext* context) { return ContextEnd(context); }

int32_t DOTGEN_CALL Halftone(HtContext* context, const uint8_t* const* inputRows,
                             uint8_t* const* outputRows, int32_t planeStride, int32_t startPhase,
                             int32_t count, int32_t startX, int32_t rows, int32_t line,
                             intptr_t reserved9, intptr_t reserved10) {
  if (context == nullptr || context->engine == nullptr) return HT_ERR_PARAM;
  return EngineHalftone(context->engine, inputRows, outputRows, planeStride, startPhase, count,
                        startX, rows, line, reserved9, reserved10);
}

int32_t DOTGEN_CALL HalftonePageEnd(HtContext* context) {
  if (context == nullptr || context->engine == nullptr) return HT_ERR_PARAM;
  return EnginePageEnd(context->engine);
}

uint32_t DOTGEN_CALL VuveWorkSize(HtContext* context) { return ContextWorkSize(context); }

// Needs no context: the order is worked out from the parameters alone, so a host can ask before
// VuveInit.
int32_t DOTGEN_CALL HalftoneOutColorOrder(uint8_t* order, int32_t capacity, int32_t version,
                                          const HtInitParams* params) {
  return OutColorOrder(order, capacity, version, params);
}

int32_t DOTGEN_CALL HalftoneOutColorNum(int32_t inkSetRow) { return OutColorNum(inkSetRow); }

}  // extern "C"

// Decorated aliases of the ELF library: each enters the code of its plain name. ELF
// reads "@" as a symbol version, so the alias spells it "_". The Windows library names
// its aliases, with "@", in its module-definition file (dotgen.def) instead.
#if !defined(_WIN32)
#define DOTGEN_ALIAS(name, target) \
  extern "C" __attribute__((alias(#target))) decltype(target) name;
// The alias attribute needs its target defined in the same translation unit, so these lines must
// stay beside the exports. The number in a name is the argument size at 4 bytes each: Halftone has
// 11 arguments, hence 44.
DOTGEN_ALIAS(_A_VuveEnd_4, VuveEnd)
DOTGEN_ALIAS(_A_VuveGetE3Slut_20, VuveGetE3Slut)
DOTGEN_ALIAS(_A_VuveInit_12, VuveInit)
DOTGEN_ALIAS(_A_VuveWorkSize_4, VuveWorkSize)
DOTGEN_ALIAS(_A_Halftone_44, Halftone)
DOTGEN_ALIAS(_A_HalftoneOutColorNum_4, HalftoneOutColorNum)
DOTGEN_ALIAS(_A_HalftoneOutColorOrder_16, HalftoneOutColorOrder)
DOTGEN_ALIAS(_A_HalftonePageEnd_4, HalftonePageEnd)
#endif
