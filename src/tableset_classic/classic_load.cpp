// Load stages of the classic table set: ID table, colour-conversion block, dot
// table, follow-up tables; then the finishing steps when the chain ends.
#include <cstring>

#include "idtable/id_table.h"
#include "tableset_classic/classic_table_set.h"
#include "tableset_classic/cmm_block_read.h"
#include "tableset_classic/dot_table.h"
#include "tableset_classic/derived_tables.h"
#include "tableset_classic/follow_up.h"
#include "tableset_classic/ink_curves.h"
#include "tableset_classic/lut_finish.h"
#include "tableset_classic/source_profile.h"

namespace dotgen {
namespace {

constexpr int32_t kColourKindLut = 4;  // four colorants through the colour LUT
constexpr size_t kCmmMarkOffset = 15;
constexpr uint8_t kCmmMarkServed = '5';

// Fills the hand-over block from the row IdTableSelect picks for this engine and document key,
// then steers the chain. When the row names a source profile, that table is requested first and
// the colour block follows it; otherwise the colour block is requested directly. On failure the
// stage stays where it was.
int32_t LoadIdTable(ClassicTableSet& set, std::span<const uint8_t> data, int32_t* next) {
  const IdMatchKey key = IdMatchKeyOf(set.engine, set.params, set.docTypeKey);
  int32_t status = HT_OK;
  IdSelection& s = set.selection;
  const int32_t cmmId = IdTableSelect(key, data, &s, &status);
  // Zero means no usable row. A status set by the selection takes precedence; without one the mode
  // counts as unsupported.
  if (cmmId == 0) return status != HT_OK ? status : HT_ERR_MODE;

  ClassicTables& t = *set.block;
  t.cmmId = s.nextIndex;
  t.htId = s.htId;
  t.dotTableIndex = s.dotTableIndex;
  t.dotTableIndex2 = s.dotTableIndex2;
  t.upper = s.upper;
  t.lower = s.lower;
  t.left = s.left;
  t.right = s.right;
  t.dotTableExtra = s.dotTableExtra;
  t.idTableVersion = s.version & 0xFFFF;
  t.ubecDither = s.ubecDither;
  t.ubecExtbl = s.ubecExtbl;
  t.ubecVinfo = s.ubecVinfo;
  t.ubecTmp = s.ubecTmp;
  // Integer division drops the last three digits, so a cmmId of 12345 gives 12000.
  set.indexBase = cmmId / 1000 * 1000;
  // In these fields -1 stands for absent. A row that asks for any of these three tables is
  // refused.
  if (s.clutId != -1 || s.ecnvId != -1 || s.csmatId != -1) return HT_ERR_MODE;
  if (s.srcProfId != -1) {
    *next = s.srcProfId;
    set.stage = kStageSourceProfile;
    return HT_OK;
  }
  *next = cmmId;
  set.stage = kStageColourBlock;
  return HT_OK;
}

// Detour between the ID table and the colour block. The index handed out afterwards is the one
// LoadIdTable stored in the block, because the selection's return value is no longer at hand.
int32_t LoadSourceProfile(ClassicTableSet& set, std::span<const uint8_t> data, int32_t* next) {
  const int32_t status = SourceProfileRead(set, data);
  if (status != HT_OK) return status;
  *next = set.block->cmmId;
  set.stage = kStageColourBlock;
  return HT_OK;
}

// Drops the grey block when the source profile says its values no longer hold.
int32_t DropGreyBlock(ClassicTables& t) {
  // The values go first because their handle is stored inside the grey block. Both releases are
  // attempted, and the earlier failure is the one returned. Clearing pointer and handle keeps
  // ReleaseBlock from releasing the block again.
  int32_t status = HT_OK;
  if (t.greyBlock->valuesHandle != 0) status = HtFreeLocked(t.greyBlock->valuesHandle);
  const int32_t block = HtFreeLocked(t.greyBlockHandle);
  t.greyBlock = nullptr;
  t.greyBlockHandle = 0;
  return status != HT_OK ? status : block;
}

// Stage and next index are set before any check, so an input kind without the colour LUT passes on
// to the dot table with its data unread.
int32_t LoadColourBlock(ClassicTableSet& set, std::span<const uint8_t> data, int32_t* next) {
  set.stage = kStageDotTable;
  *next = set.block->dotTableIndex;
  if (set.engine.inputKind != kColourKindLut) return HT_OK;
  // The size test must come first: the mark is byte 15, so a block needs at least 16 bytes before
  // it can be looked at.
  if (data.size() <= kCmmMarkOffset || data[kCmmMarkOffset] != kCmmMarkServed) {
    return HT_ERR_MODE;
  }
  set.cmmMark = data[kCmmMarkOffset];
  // The steps below see the LUT inputs at bytes 1 to 3 of a four-byte pixel. Only a successful
  // load switches to bytes 0 to 2 at the end, so moving that assignment up would change what these
  // steps read.
  set.channelMap = ChannelMap{4, {1, 2, 3}};
  int32_t status = CmmBlockRead(&set, data);
  if (status != HT_OK) return status;
  ClassicTables& t = *set.block;
  ProfileArea& profile = set.profile;
  if (profile.profileKind != kProfileNone) {
    // The LUT as read, for the profile to evaluate while the LUT is rewritten.
    const size_t lutBytes = static_cast<size_t>(t.planeCount) * static_cast<size_t>(t.gridSize[0]) *
                            static_cast<size_t>(t.gridSize[1]) * static_cast<size_t>(t.gridSize[2]) *
                            static_cast<size_t>(t.gridSize[3]);
    // Sized like the LUT: 4 planes on a 17 x 17 x 17 grid, with a fourth size of 1, take 19652
    // bytes. This must precede SourceProfileStep. The set owns the buffer and ReleaseBlock frees
    // it.
    profile.clutCopy = static_cast<uint8_t*>(
        HtAllocLocked(&profile.clutCopyHandle, &status, lutBytes, true));
    if (profile.clutCopy == nullptr) return status;
  }
  const bool hasProfile = set.selection.srcProfId != -1;
  if (hasProfile && set.engine.inkSetRow != 0) {
    status = SourceProfileStep(set);
    if (status != HT_OK) return status;
  }
  // ClassicCreate presets this value to 1, so the grey block survives unless it has since become
  // 0.
  if (hasProfile && t.greyBlock != nullptr && profile.iptgValues[2] == 0) {
    status = DropGreyBlock(t);
    if (status != HT_OK) return status;
  }
  // A three-input LUT takes the block's own corrections (document type 2) and the
  // host's colour adjustments into its nodes.
  if (t.gridSize[3] == 1) {
    if (set.params.docType == 2) {
      status = ColourTable2(set);
      if (status != HT_OK) return status;
    }
    status = DerivedTables(set);
    if (status != HT_OK) return status;
  }
  const int32_t htId = set.block->htId;
  // Halftone ids 300 to 399 are refused for this engine setup. A halftoneKind of 0 is caught too,
  // because ClassicCreate has turned it into 3.
  if (htId >= 300 && htId <= 399 && set.engine.routineForm < 2 && set.engine.halftoneKind == 3) {
    return HT_ERR_PARAM;
  }
  set.channelMap = ChannelMap{4, {0, 1, 2}};
  return HT_OK;
}

// Reads the dot table, fits it to the engine's output bits and ink set, then chooses how the chain
// goes on: host curves end it at once, otherwise FollowUpCreate decides the next index. The
// default of -1 means complete.
int32_t LoadDotTable(ClassicTableSet& set, std::span<const uint8_t> data, int32_t* next) {
  set.stage = kStageFollowUp;
  *next = -1;
  DotTables& dots = set.block->dots;
  int32_t status = DotTableRead(&dots, data);
  if (status != HT_OK) return status;
  if (!DotTableFitBits(&dots, set.engine.outBits) ||
      !DotTableFitInkSet(&dots, set.engine.inkSetRow)) {
    return HT_ERR_MODE;
  }
  if (const void* blob = DirectoryFind(set.params.directory, kKeyHostCurves)) {
    const int32_t result = HostCurvesRead(dots, blob);
    if (result == kHostCurvesMemory) return HT_ERR_HOST_CURVES;
    // Curves that are not accepted do not fail the load; the flag just stays 0. Only the memory
    // result is an error.
    set.block->curvesAdjusted = result == kHostCurvesAccepted ? 1 : 0;
    return HT_OK;
  }
  status = FollowUpCreate(set, next, &set.followUp);
  if (status == HT_OK && *next == -1) {
    // Nothing follows: the follow-up is finished before it reads anything.
    FollowUp* done = set.followUp;
    // Detached before it is ended, since ClassicDestroy ends whatever set.followUp still points
    // to.
    set.followUp = nullptr;
    return FollowUpEnd(done);
  }
  return status;
}

int32_t LoadFollowUp(ClassicTableSet& set, std::span<const uint8_t> data, int32_t* next) {
  // The stage counts up with each follow-up table: the first enters at 8 and leaves 9 behind.
  // ClassicLoad therefore tests for kStageFollowUp or above, not for equality.
  ++set.stage;
  const int32_t status = FollowUpLoad(set.followUp, data, next);
  if (status != HT_OK) {
    set.followUp = nullptr;  // a failing follow-up has released itself
    return status;
  }
  if (*next == -1) {
    FollowUp* done = set.followUp;
    set.followUp = nullptr;
    return FollowUpEnd(done);
  }
  return HT_OK;
}

// Ink scale, option-byte clear and level table, in this order.
int32_t Finish(ClassicTableSet& set) {
  int32_t status = FinishInkScale(set);
  if (status == HT_OK) status = ClearInkTen(set);
  if (status == HT_OK) status = FinishLevelTable(set);
  return status;
}

}  // namespace

int32_t ClassicLoad(void* impl, std::span<const uint8_t> data, int32_t* next) {
  auto* set = static_cast<ClassicTableSet*>(impl);
  if (set == nullptr) return HT_ERR_PARAM;
  // Stays in force when the stage matches no branch, so a set in an unknown stage is refused.
  int32_t status = HT_ERR_MODE;
  if (set->stage == kStageIdTable) {
    status = LoadIdTable(*set, data, next);
  } else if (set->stage == kStageSourceProfile) {
    status = LoadSourceProfile(*set, data, next);
  } else if (set->stage == kStageColourBlock) {
    status = LoadColourBlock(*set, data, next);
  } else if (set->stage == kStageDotTable) {
    status = LoadDotTable(*set, data, next);
  } else if (set->stage >= kStageFollowUp) {
    status = LoadFollowUp(*set, data, next);
  }
  if (status != HT_OK) return status;
  // The finishing steps run once the chain reports -1, and only for colour LUT input, because
  // other kinds never had a colour block read.
  if (*next == -1 && set->engine.inputKind == kColourKindLut) return Finish(*set);
  return HT_OK;
}

}  // namespace dotgen
