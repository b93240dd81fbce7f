// The operation tables of the classic and extended table sets and of Engines V1 and V2.
#include "api/kind_ops.h"

#include "api/context.h"
#include "engine_v1/engine_v1.h"
#include "engine_v2/engine_v2.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_extended/extended_table_set.h"

namespace dotgen {
namespace {

// The extended set is the same whether or not the host asks for the E3 S-LUT.
int32_t ExtendedCreateOp(const TableSetParams& params, const EngineParams& engine,
                         int32_t* next, void** impl, int32_t /*modeFlag*/) {
  return ExtendedCreate(params, engine, next, impl);
}

constexpr TableSetOps kTableSetOps[] = {
    {kTableSetClassic, ClassicCreate, ClassicLoad, ClassicHandOver, ClassicWorkSize,
     ClassicDestroy},
    {kTableSetExtended, ExtendedCreateOp, ExtendedLoad, ExtendedHandOver, ExtendedWorkSize,
     ExtendedDestroy},
};

constexpr EngineOps kEngineOps[] = {
    {kEngineV1, V1Create, V1Load, V1Halftone, V1PageEnd, V1PostInit, V1GetE3Slut, V1WorkSize,
     V1Destroy},
    {kEngineV2, V2Create, V2Load, V2Halftone, V2PageEnd, V2PostInit, V2GetE3Slut, V2WorkSize,
     V2Destroy},
};

template <typename Ops, size_t kN>
const Ops* OpsOf(const Ops (&table)[kN], int32_t kind) {
  for (const Ops& ops : table) {
    if (ops.kind == kind) return &ops;
  }
  return nullptr;
}

}  // namespace

const TableSetOps* TableSetOpsOf(int32_t kind) { return OpsOf(kTableSetOps, kind); }
const EngineOps* EngineOpsOf(int32_t kind) { return OpsOf(kEngineOps, kind); }

const TableSetOps& TableSetOpsFor(const TableSetParams& params) {
  return *TableSetOpsOf(params.docType == kExtendedDocType ? kTableSetExtended
                                                           : kTableSetClassic);
}

const EngineOps& EngineOpsFor(int32_t tableSetKind) {
  return *EngineOpsOf(tableSetKind == kTableSetExtended ? kEngineV2 : kEngineV1);
}

}  // namespace dotgen
