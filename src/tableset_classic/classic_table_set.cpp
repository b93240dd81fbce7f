// Classic table set: creation, the hand-over block, memory count and teardown.
#include "tableset_classic/classic_table_set.h"

#include "tableset_classic/follow_up.h"
#include "tableset_classic/ink_curves.h"

namespace dotgen {
namespace {

constexpr uint32_t kWorkSizeWithoutBlock = 1512;
constexpr uint32_t kWorkSizeBlock = 365560;
constexpr uint32_t kGreyBlockBytes = 284;
constexpr uint32_t kCurveListBytes = 19540;
constexpr int32_t kDocTypeMatchedAsFour = 2;

// Unlocks and frees one block; the first failure of a teardown is kept.
void ReleaseInto(HtHandle handle, int32_t* status) {
  if (handle == 0) return;
  // A block that cannot be unlocked is not passed on to HtMemFree. The caller still goes on to its
  // remaining handles.
  if (HtMemUnlock(handle) != 0) {
    if (*status == HT_OK) *status = HT_ERR_UNLOCK;
    return;
  }
  if (HtMemFree(handle) != 0 && *status == HT_OK) *status = HT_ERR_FREE;
}

// Releases the inner tables and the block itself.
int32_t ReleaseBlock(ClassicTableSet& set) {
  // Works from the inside out: the inner handles are fields of the block, and the grey values'
  // handle is a field of the grey block, so each container must outlive what it holds. Zero
  // handles are skipped, which lets this also clean up a half-built set.
  int32_t status = HT_OK;
  ClassicTables* t = set.block;
  if (t != nullptr) {
    ReleaseInto(t->lutHandle, &status);
    if (t->greyBlock != nullptr) ReleaseInto(t->greyBlock->valuesHandle, &status);
    ReleaseInto(t->greyBlockHandle, &status);
    ReleaseInto(t->curveListHandle, &status);
    ReleaseInto(t->rankTableHandle, &status);
  }
  ReleaseInto(set.greyTableHandle, &status);
  ReleaseInto(set.profile.clutCopyHandle, &status);
  ReleaseInto(set.profile.profileClutHandle, &status);
  set.profile.clutCopy = nullptr;
  set.profile.clutCopyHandle = 0;
  set.profile.profileClut = nullptr;
  set.profile.profileClutHandle = 0;
  ReleaseInto(set.blockHandle, &status);
  set.block = nullptr;
  set.blockHandle = 0;
  return status;
}

void SetInitialBlockValues(ClassicTables& t) {
  for (float& s : t.axisScale) s = 1.0f;
  for (int32_t r = 0; r < kInkRecords - 1; ++r) {
    t.dots.records[r].toneStamps[kStampInkCode] = kStampUnset;
    t.dots.records[r].toneStamps[kStampSet] = 0;
    t.dots.records[r].curveSet = 0;
  }
  // Placeholders until LoadIdTable copies all four from the selected row.
  t.ubecDither = -1;
  t.ubecExtbl = -1;
  t.ubecVinfo = -1;
  t.ubecTmp = 0;
}

}  // namespace

int32_t ClassicCreate(const TableSetParams& params, const EngineParams& engine, int32_t* next,
                      void** impl, int32_t modeFlag) {
  *next = 0;
  *impl = nullptr;
  int32_t status = HT_OK;
  auto* set = HtNewOwned<ClassicTableSet>(&status);
  if (set == nullptr) return status;
  // Copied out because selfHandle lies inside the object that the failure path frees.
  const HtHandle handle = set->selfHandle;
  set->blackPlane = -1;
  set->block = HtNewZeroed<ClassicTables>(&set->blockHandle, &status);
  if (set->block != nullptr) {
    ClassicTables& t = *set->block;
    t.selfHandle = set->blockHandle;
    t.curveList = HtNewZeroed<CurveList>(&t.curveListHandle, &status);
    // Each allocation is tried only if the one before it succeeded, so a single status check
    // afterwards covers the whole group.
    if (t.curveList != nullptr) t.greyBlock = HtNewZeroed<GreyBlock>(&t.greyBlockHandle, &status);
  }
  if (status != HT_OK) {
    ReleaseBlock(*set);
    HtFreeLocked(handle);
    return status;
  }
  SetInitialBlockValues(*set->block);

  // The adjustments below change these copies; the caller's parameters stay as they were.
  set->params = params;
  set->engine = engine;
  if (set->engine.halftoneKind == 0) {
    set->engine.halftoneKind = 3;
    set->params.docType = kDocTypeMatchedAsFour;
  }
  // The key serves ID table matching and can differ from docType: type 2 matches as 4, yet docType
  // stays 2 for the later tests in the colour block stages.
  int32_t key = set->params.docType;
  if (key == kDocTypeMatchedAsFour) key = 4;
  if (set->params.docTypeModifier == 1) key = 4;
  // Later rules override earlier ones. Type 2 with modifier 4 goes from key 2 to 4 and then to 0,
  // and docType becomes 0 as well. An inputKind of 0 has the last word.
  if (set->params.docTypeModifier == 4) {
    key = 0;
    set->params.docType = 0;
  }
  if (set->engine.inputKind == 0) {
    key = 0;
    set->params.docType = 0;
  }
  set->docTypeKey = static_cast<int16_t>(key);
  set->stage = kStageIdTable;
  set->profile.iptgValues[2] = 1;  // keep the grey block unless a profile says otherwise
  set->modeFlag = modeFlag;
  *impl = set;
  return HT_OK;
}

// The set keeps ownership; the pointer is valid until ClassicDestroy.
const void* ClassicHandOver(void* impl) {
  return impl == nullptr ? nullptr : static_cast<ClassicTableSet*>(impl)->block;
}

uint32_t ClassicWorkSize(void* impl) {
  auto* set = static_cast<ClassicTableSet*>(impl);
  if (set == nullptr || set->block == nullptr) return kWorkSizeWithoutBlock;
  const ClassicTables& t = *set->block;
  // Before a colour block is read the grid product is 0, so a new set reports 365560 + 284 + 19540
  // = 385384. A 17-point grid with 4 planes adds 19652.
  uint32_t size = static_cast<uint32_t>(t.gridSize[2]) * static_cast<uint32_t>(t.gridSize[1]) *
                      static_cast<uint32_t>(t.gridSize[0]) *
                      static_cast<uint32_t>(t.planeCount) +
                  kWorkSizeBlock;
  if (t.greyBlock != nullptr) {
    size += kGreyBlockBytes + static_cast<uint32_t>(t.greyBlock->planes) *
                                  static_cast<uint32_t>(t.greyBlock->levelCount);
  }
  if (t.curveList != nullptr) size += kCurveListBytes;
  return size;
}

int32_t ClassicDestroy(void* impl) {
  auto* set = static_cast<ClassicTableSet*>(impl);
  if (set == nullptr) return HT_OK;
  // The first error wins in the order block, follow-up, object, but all three are released
  // regardless.
  int32_t status = ReleaseBlock(*set);
  int32_t ended = FollowUpEnd(set->followUp);
  set->followUp = nullptr;
  if (status == HT_OK && ended != HT_OK) status = ended;
  int32_t self = HT_OK;
  // The object goes last, and its handle is passed by value, so nothing reads the set after it is
  // freed.
  ReleaseInto(set->selfHandle, &self);
  return status != HT_OK ? status : self;
}

}  // namespace dotgen
