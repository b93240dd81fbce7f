// Context creation, teardown and memory count.
#include "api/context.h"

#include "api/resource_chain.h"

namespace dotgen {

// Builds table set A, then B if asked, then the engine, which needs their views. The handle must
// not be null, since it is cleared before any check; it stays null unless every step succeeds.
int32_t HtInitCommon(HtContext** handle, int32_t version, const HtInitParams* params,
                     int32_t modeFlag) {
  *handle = nullptr;
  if (params == nullptr || version != 1) return HT_ERR_PARAM;
  // Set B is required only when dualTableSets is exactly 1; with another value it is ignored.
  if (params->tableSetA == nullptr || params->engineParams == nullptr ||
      (params->dualTableSets == 1 && params->tableSetB == nullptr)) {
    return HT_ERR_PARAM;
  }

  int32_t status = HT_OK;
  auto* context = HtNewOwned<HtContext>(&status);
  if (context == nullptr) return status;

  const TableSetView* viewA = nullptr;
  const TableSetView* viewB = nullptr;
  status = TableSetBuild(&context->tableSetA, &viewA, params->dataModule, params->tableSetA,
                         params->engineParams, static_cast<uint8_t>(params->optionA), modeFlag);
  if (status == HT_OK && params->dualTableSets == 1) {
    status = TableSetBuild(&context->tableSetB, &viewB, params->dataModule, params->tableSetB,
                           params->engineParams, static_cast<uint8_t>(params->optionB),
                           modeFlag);
  }
  if (status != HT_OK) {
    ContextDestroy(context);
    return status;
  }

  // -1 means no table is wanted. EngineCreate replaces it with the first index, and each feed with
  // the following one, until -1 returns.
  int32_t next = -1;
  status = EngineCreate(params->engineParams, viewA, viewB, &next, &context->engine);
  if (status != HT_OK) {
    // Cleared so that ContextDestroy skips the engine and releases only the table sets and the
    // block.
    context->engine = nullptr;
    ContextDestroy(context);
    return status;
  }
  Engine* engine = context->engine;
  status = FeedResources(params->dataModule, &next,
                         [engine](std::span<const uint8_t> r, int32_t* n) {
                           return EngineFeed(engine, r, n);
                         });
  // Post-init runs only once the whole resource chain is loaded.
  if (status == HT_OK) status = EnginePostInit(engine, params->postValue1, params->postValue2);
  if (status != HT_OK) {
    ContextDestroy(context);
    return status;
  }
  *handle = context;
  return HT_OK;
}

// The block goes last because it holds the pointers and its own handle.
void ContextDestroy(HtContext* context) {
  if (context == nullptr) return;
  if (context->tableSetA != nullptr) TableSetDestroy(context->tableSetA);
  if (context->tableSetB != nullptr) TableSetDestroy(context->tableSetB);
  if (context->engine != nullptr) EngineDestroy(context->engine);
  HtMemRelease(context->selfHandle);
}

// Stops at the first failure. Each pointer is cleared after its destroy, even a failed one, so the
// fallback to ContextDestroy cannot destroy the same object twice.
int32_t ContextEnd(HtContext* context) {
  if (context == nullptr) return HT_OK;
  int32_t status = HT_OK;
  if (context->tableSetA != nullptr) {
    status = TableSetDestroy(context->tableSetA);
    context->tableSetA = nullptr;
  }
  if (status == HT_OK && context->tableSetB != nullptr) {
    status = TableSetDestroy(context->tableSetB);
    context->tableSetB = nullptr;
  }
  if (status == HT_OK && context->engine != nullptr) {
    status = EngineDestroy(context->engine);
    context->engine = nullptr;
  }
  if (status != HT_OK) {
    // Whatever remains, the context block included, still goes.
    ContextDestroy(context);
    return status;
  }
  return HtMemRelease(context->selfHandle);
}

// With one table set, the fixed part is 20 + 728532 + 1512 + 16 = 730080 bytes, the 16 coming from
// TableSetWorkSize; the objects' own sizes are added to that.
uint32_t ContextWorkSize(const HtContext* context) {
  if (context == nullptr) return 0;
  uint32_t size = kContextBlockBytes;
  if (context->engine != nullptr) size += EngineWorkSize(context->engine) + kEngineWorkCharge;
  if (context->tableSetA != nullptr) {
    size += TableSetWorkSize(context->tableSetA) + kTableSetWorkCharge;
  }
  if (context->tableSetB != nullptr) {
    size += TableSetWorkSize(context->tableSetB) + kTableSetWorkCharge;
  }
  return size;
}

}  // namespace dotgen
