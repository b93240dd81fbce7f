// The delivered data module for end-to-end tests: its ID-table rows, and host
// settings that select one of them (eight inks, ink-set row 15, colorant input).
#pragma once

#include <memory>
#include <vector>

#include "datamodule/module_file.h"
#include "idtable/id_table.h"
#include "platform/resource_image_writer.h"
#include "platform/resources.h"
#include "support/host_params.h"

namespace dotgen::testing {

// The module's ID-table rows, read once with the library's reader.
inline const IdRowStore& DeliveredRows(int32_t* count) {
  static std::unique_ptr<IdRowStore> store;
  static int32_t rows = 0;
  if (!store) {
    store = std::make_unique<IdRowStore>();
    std::vector<uint8_t> text = test::ModuleTable(0);
    int32_t status = 0;
    rows = IdTableParse(text, store.get(), &status);
  }
  *count = rows;
  return *store;
}

// The extended module's EXTEND rows (its classic rows, document type BASE, follow them
// and are left out), read once.
inline const IdRowStore& ExtendedModuleRows(int32_t* count) {
  static std::unique_ptr<IdRowStore> store;
  static int32_t rows = 0;
  if (!store) {
    store = std::make_unique<IdRowStore>();
    int32_t status = 0;
    rows = IdTableParse(test::ModuleTable(test::ExtendedModuleImage(), 0), store.get(), &status);
    while (rows > 0 && store->rows[rows - 1].docTypeIndex != 7) --rows;
  }
  *count = rows;
  return *store;
}

// Host settings that select `row`: input kind 4, ink-set row 15, lines of 64 pixels.
inline void SelectDeliveredRow(const IdTableRow& row, HostParams* p) {
  p->engine.halftoneKind = row.halftoneIndex;
  p->engine.inputKind = 4;
  p->engine.inkSetRow = 15;
  p->engine.hRes = row.hRes;
  p->engine.vRes = row.vRes;
  p->engine.outBits = row.outBit;
  p->engine.maxWidth = 64;
  p->tableSetA.mediaNumber = row.mediaNumber;
  p->tableSetA.subType = row.subType;
  p->tableSetA.docType = 4;
}

}  // namespace dotgen::testing

namespace dotgen::testing {

// The delivered image (or `image`) with table `index` replaced by `bytes` (stored
// plain, as a consumer sees it unpacked), or without that table when `bytes` is null.
inline std::vector<uint8_t> ModuleVariant(int32_t index, const std::vector<uint8_t>* bytes,
                                          const std::vector<uint8_t>& image = test::ModuleImage()) {
  ResourceImageWriter writer;
  const uint32_t count = test::U32At(image, 8);
  for (uint32_t e = 0; e < count; ++e) {
    const size_t at = kImageHeaderBytes + kImageEntryBytes * e;
    const uint32_t type = test::U32At(image, at), name = test::U32At(image, at + 4);
    const uint32_t offset = test::U32At(image, at + 8), size = test::U32At(image, at + 12);
    if (type == kTableResourceType && name == ResourceNameOf(index)) continue;
    writer.Add(type, name, std::span<const uint8_t>(image.data() + offset, size));
  }
  if (bytes != nullptr) writer.AddTable(index, *bytes);
  return writer.Finish();
}

}  // namespace dotgen::testing
