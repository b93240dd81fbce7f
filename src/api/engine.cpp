// The engine object: creation on table set A's kind, and each operation through the
// table of the engine's kind.
#include "api/context.h"
#include "api/resource_chain.h"
#include "api/kind_ops.h"

namespace dotgen {

int32_t EngineCreate(const EngineParams* engineParams, const TableSetView* viewA,
                     const TableSetView* viewB, int32_t* next, Engine** slot) {
  if (viewA == nullptr) return HT_ERR_PARAM;
  // Engine V1 copies a classic-sized hand-over from each table set; an extended
  // set's block is smaller and laid out otherwise, so it cannot stand in for one.
  if (viewA->kind != kTableSetExtended && viewB != nullptr && viewB->kind == kTableSetExtended) {
    return HT_ERR_MODE;
  }
  int32_t status = HT_OK;
  auto* engine = HtNewOwned<Engine>(&status);
  if (engine == nullptr) return status;
  const HtHandle handle = engine->selfHandle;
  // The engine copies what it keeps; this pair lives only during the create.
  const void* const handOver[2] = {viewA->handOver, viewB == nullptr ? nullptr : viewB->handOver};
  const EngineOps& ops = EngineOpsFor(viewA->kind);
  engine->kind = ops.kind;
  status = ops.create(engineParams, handOver, next, &engine->impl);
  if (status != HT_OK) {
    HtMemRelease(handle);
    return status;
  }
  *slot = engine;
  return HT_OK;
}

int32_t EngineLoad(Engine* engine, std::span<const uint8_t> data, int32_t* next) {
  const EngineOps* ops = EngineOpsOf(engine->kind);
  return ops == nullptr ? HT_ERR_RESOURCE : ops->load(engine->impl, data, next);
}

int32_t EngineFeed(Engine* engine, std::span<const uint8_t> resource, int32_t* next) {
  return FeedUnpacked(resource, [&](std::span<const uint8_t> data) {
    return EngineLoad(engine, data, next);
  });
}

int32_t EngineHalftone(Engine* engine, const uint8_t* const* inputRows,
                       uint8_t* const* outputRows, int32_t planeStride, int32_t startPhase,
                       int32_t count, int32_t startX, int32_t rows, int32_t line,
                       intptr_t reserved9, intptr_t reserved10) {
  const EngineOps* ops = EngineOpsOf(engine->kind);
  if (ops == nullptr) return HT_ERR_RESOURCE;
  return ops->halftone(engine->impl, inputRows, outputRows, planeStride, startPhase, count,
                       startX, rows, line, reserved9, reserved10);
}

int32_t EnginePageEnd(Engine* engine) {
  const EngineOps* ops = EngineOpsOf(engine->kind);
  return ops == nullptr ? HT_ERR_RESOURCE : ops->pageEnd(engine->impl);
}

int32_t EnginePostInit(Engine* engine, int32_t postValue1, int32_t postValue2) {
  const EngineOps* ops = EngineOpsOf(engine->kind);
  return ops == nullptr ? HT_ERR_RESOURCE : ops->postInit(engine->impl, postValue1, postValue2);
}

const void* EngineGetE3Slut(Engine* engine, uint32_t* size) {
  const EngineOps* ops = engine == nullptr ? nullptr : EngineOpsOf(engine->kind);
  return ops == nullptr ? nullptr : ops->getE3Slut(engine->impl, size);
}

uint32_t EngineWorkSize(const Engine* engine) {
  const EngineOps* ops = EngineOpsOf(engine->kind);
  return ops == nullptr ? 0 : ops->workSize(engine->impl);
}

int32_t EngineDestroy(Engine* engine) {
  if (engine == nullptr) return HT_OK;
  const EngineOps* ops = EngineOpsOf(engine->kind);
  const int32_t status = ops == nullptr ? HT_ERR_RESOURCE : ops->destroy(engine->impl);
  // A block whose unlock is refused is not freed.
  if (HtMemUnlock(engine->selfHandle) != 0) return status != HT_OK ? status : HT_ERR_UNLOCK;
  if (HtMemFree(engine->selfHandle) != 0) return status != HT_OK ? status : HT_ERR_FREE;
  return status;
}

}  // namespace dotgen
