// Table sets: building one from its resource chain, and each operation through the
// table of the set's kind.

#include "api/context.h"
#include "api/resource_chain.h"
#include "api/kind_ops.h"

namespace dotgen {

// Works on a copy so that the host's directory is never written to. The caller owns the block
// through *handle and releases it with HtMemRelease.
KeyedDirectory* OptionDirectoryCreate(const KeyedDirectory* host, const uint8_t* option,
                                      HtHandle* handle, int32_t* status) {
  if (host != nullptr && host->count < 0) {
    *status = HT_ERR_PARAM;
    return nullptr;
  }
  size_t n = host == nullptr ? 0 : static_cast<size_t>(host->count);
  // Room for n entries, one appended option entry and the zero key.
  size_t bytes = sizeof(KeyedDirectory) + (n + 2) * sizeof(HtKeyedEntry);
  auto* directory = static_cast<KeyedDirectory*>(HtAllocLocked(handle, status, bytes, true));
  if (directory == nullptr) return nullptr;
  bool hadOption = false;
  for (size_t i = 0; i < n; ++i) {
    directory->entry[i] = host->entry[i];
    // Every entry with this key is redirected, duplicates included, so a lookup finds the same
    // option whichever one it meets.
    if (directory->entry[i].key == HT_KEY_OPTION_BYTE) {
      directory->entry[i].value = option;
      hadOption = true;
    }
  }
  size_t count = n;
  // A host directory with keys 5 and 0x400 keeps count 2; one with key 5 alone grows to 2. In both
  // cases the zero key lands at index 2, outside the count.
  if (!hadOption) directory->entry[count++] = HtKeyedEntry{HT_KEY_OPTION_BYTE, option};
  directory->count = static_cast<intptr_t>(count);
  directory->entry[count] = HtKeyedEntry{0, nullptr};
  return directory;
}

// Wraps TableChain with a temporary directory that carries the option byte. The viewOut pointer
// must not be null, as it is cleared before the checks.
int32_t TableSetBuild(TableSet** slot, const TableSetView** viewOut, const void* dataModule,
                      const TableSetParams* params, const EngineParams* engine,
                      uint8_t optionByte, int32_t modeFlag) {
  *viewOut = nullptr;
  if (slot == nullptr || params == nullptr || engine == nullptr) return HT_ERR_PARAM;

  // The directory points at this local, and both are gone when the function returns, so a table
  // set must not keep a pointer to either.
  const uint8_t option = optionByte;  // lives while the chain runs
  HtHandle directoryHandle = 0;
  int32_t status = HT_OK;
  KeyedDirectory* directory =
      OptionDirectoryCreate(params->directory, &option, &directoryHandle, &status);
  if (directory == nullptr) return status;

  // The host's parameters are const, so the directory is swapped in a shallow copy.
  TableSetParams local = *params;
  local.directory = directory;
  status = TableChain(slot, viewOut, dataModule, &local, engine, modeFlag);
  // Released whether or not the chain succeeded; a chain failure takes precedence over a release
  // failure.
  int32_t freed = HtMemRelease(directoryHandle);
  return status != HT_OK ? status : freed;
}

// If a feed fails, the half-loaded set stays in *slot with *viewOut unset, and the caller must
// destroy it. HtInitCommon does so through ContextDestroy.
int32_t TableChain(TableSet** slot, const TableSetView** viewOut, const void* dataModule,
                   const TableSetParams* params, const EngineParams* engine, int32_t modeFlag) {
  int32_t next = -1;
  if (slot == nullptr || params == nullptr || engine == nullptr) return HT_ERR_PARAM;
  int32_t status = TableSetCreate(params, engine, &next, slot, modeFlag);
  if (status != HT_OK) return status;
  TableSet* tableSet = *slot;
  status = FeedResources(dataModule, &next, [tableSet](std::span<const uint8_t> r, int32_t* n) {
    return TableSetFeed(tableSet, r, n);
  });
  if (status != HT_OK) return status;
  *viewOut = TableSetHandOver(tableSet);
  return HT_OK;
}

// The slot stays null unless the create succeeds, so a caller's clean-up never meets a set without
// its kind-specific object.
int32_t TableSetCreate(const TableSetParams* params, const EngineParams* engine, int32_t* next,
                       TableSet** slot, int32_t modeFlag) {
  *slot = nullptr;
  int32_t status = HT_OK;
  auto* tableSet = HtNewOwned<TableSet>(&status);
  if (tableSet == nullptr) return status;
  const HtHandle handle = tableSet->selfHandle;
  const TableSetOps& ops = TableSetOpsFor(*params);
  // Later operations find their table by this word alone; docType is not consulted again.
  tableSet->view.kind = ops.kind;
  status = ops.create(*params, *engine, next, &tableSet->impl, modeFlag);
  if (status != HT_OK) {
    HtMemRelease(handle);
    return status;
  }
  *slot = tableSet;
  return HT_OK;
}

int32_t TableSetLoad(TableSet* tableSet, std::span<const uint8_t> data, int32_t* next) {
  if (tableSet == nullptr) return HT_ERR_PARAM;
  const TableSetOps* ops = TableSetOpsOf(tableSet->view.kind);
  return ops == nullptr ? HT_ERR_RESOURCE : ops->load(tableSet->impl, data, next);
}

int32_t TableSetFeed(TableSet* tableSet, std::span<const uint8_t> resource, int32_t* next) {
  return FeedUnpacked(resource, [&](std::span<const uint8_t> data) {
    return TableSetLoad(tableSet, data, next);
  });
}

// Run after the last feed. The returned view lies inside the table set, so it is valid only until
// TableSetDestroy.
const TableSetView* TableSetHandOver(TableSet* tableSet) {
  if (tableSet == nullptr) return nullptr;
  const TableSetOps* ops = TableSetOpsOf(tableSet->view.kind);
  tableSet->view.handOver = ops == nullptr ? nullptr : ops->handOver(tableSet->impl);
  return &tableSet->view;
}

// Does not accept null; ContextWorkSize checks each set first.
uint32_t TableSetWorkSize(const TableSet* tableSet) {
  const TableSetOps* ops = TableSetOpsOf(tableSet->view.kind);
  const uint32_t own = ops == nullptr ? 0 : ops->workSize(tableSet->impl);
  return own + kTableSetBlockBytes;
}

// The block is released even if the kind's destroy fails, and the earlier failure is the one
// returned. Null is an error here, unlike in EngineDestroy, so ContextEnd tests the pointer before
// calling.
int32_t TableSetDestroy(TableSet* tableSet) {
  if (tableSet == nullptr) return HT_ERR_PARAM;
  const TableSetOps* ops = TableSetOpsOf(tableSet->view.kind);
  const int32_t status = ops == nullptr ? HT_ERR_RESOURCE : ops->destroy(tableSet->impl);
  int32_t freed = HtMemRelease(tableSet->selfHandle);
  return status != HT_OK ? status : freed;
}

}  // namespace dotgen
