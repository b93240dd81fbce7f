// The data module build: makes every table, stores it in its documented form and
// writes the resource image.
#include "module_build.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>

#include "colour_tables.h"
#include "dot_tables.h"
#include "ext_classic_rows.h"
#include "host_resources.h"
#include "id_table_text.h"
#include "ink_block_profiles.h"
#include "ink_path_tables.h"
#include "ink_response.h"
#include "ink_tables.h"
#include "module_checksums.h"
#include "output_profiles.h"
#include "platform/resource_image_writer.h"
#include "platform/resources.h"
#include "print_modes.h"
#include "require.h"
#include "screens.h"
#include "source_profiles.h"
#include "store/packer.h"

namespace dotgen::datamodule {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kSquareOffsetSeed = 0x510E527FADE682D1ull;
constexpr uint64_t kTallOffsetSeed = 0x9B05688C2B3E6C1Full;

// The one place where tables are packed.
Bytes Store(const Bytes& table, StoredForm form) {
  if (form == StoredForm::kPlain) return table;
  Bytes blob;
  Require(
      PackTable(table, form == StoredForm::kPackedClut ? PackForm::kClut : PackForm::kPlain, &blob),
      "the packer refused a table");
  // The decoder takes a decoded size equal to the packed length L minus 12 for a
  // failure; the blob is 12 + L bytes.
  Require(blob.size() < 24 || table.size() != blob.size() - 24,
          "a packed table whose size the decoder would refuse");
  return blob;
}

class Builder {
 public:
  explicit Builder(BuildReport* report, bool extended = false)
      : report_(report), extended_(extended) {}

  void Add(int32_t index, const Bytes& table, StoredForm form) {
    AddStored(index, table.size(), form, Store(table, form));
  }
  // A table already stored once (the screens both modules share).
  void AddStored(int32_t index, size_t tableBytes, StoredForm form, const Bytes& stored) {
    writer_.AddTable(index, stored);
    if (report_ != nullptr) {
      report_->tables.push_back({extended_, index, form, tableBytes, stored.size()});
    }
  }
  void AddHost(uint32_t type, const Bytes& bytes, uint32_t name = 1) {
    writer_.Add(type, name, bytes);
  }
  void Note(std::string text) {
    if (report_ != nullptr) report_->notes.push_back(std::move(text));
  }
  void Stage(const char* name) {
    const Clock::time_point now = Clock::now();
    if (report_ != nullptr) {
      report_->seconds.emplace_back(name, std::chrono::duration<double>(now - last_).count());
    }
    last_ = now;
  }
  Bytes Finish() const { return writer_.Finish(); }

 private:
  BuildReport* report_;
  bool extended_;
  ResourceImageWriter writer_;
  Clock::time_point last_ = Clock::now();
};

// The slots' offsets and the worst overlap deviation of any slot pair.
void NoteOffsets(Builder* b, int32_t index, std::span<const Matrix* const> group,
                 const std::array<OffsetRecord, kSlotCount>& records) {
  const int32_t w = group[0]->width, h = group[0]->height;
  std::array<SlotOffset, kSlotCount> at{};
  std::string text = "offsets " + std::to_string(index) + ", slots 0..9:";
  for (int32_t k = 0; k < kSlotCount; ++k) {
    at[static_cast<size_t>(kRecordSlots[k])] = ResolveRecord(records[static_cast<size_t>(k)], w, h);
  }
  for (const SlotOffset& o : at)
    text += " (" + std::to_string(o.x) + "," + std::to_string(o.y) + ")";
  double worst = 0;
  for (int32_t i = 0; i < kSlotCount; ++i) {
    for (int32_t j = i + 1; j < kSlotCount; ++j) {
      for (const Matrix* m : group) {
        worst = std::max(
            worst, OverlapDeviation(*m, at[static_cast<size_t>(i)], at[static_cast<size_t>(j)]));
      }
    }
  }
  char tail[96];
  std::snprintf(tail, sizeof tail, "; worst pair overlap %.2f sigma from chance", worst);
  b->Note(text + tail);
}

// Tables of one module that are made already, so that rows sharing one are served once.
class MadeTables {
 public:
  // True the first time an index is asked for.
  bool First(int32_t index) {
    if (std::find(made_.begin(), made_.end(), index) != made_.end()) return false;
    made_.push_back(index);
    return true;
  }

 private:
  std::vector<int32_t> made_;
};

// The htId list: indices 201 to 205 and the end word; nothing reads them.
Bytes HtList() {
  ByteWriter htList;
  for (uint32_t i = 201; i <= 205; ++i) htList.U16(i);
  htList.U16(0xFFFF);
  return htList.Take();
}

// The tables of the extended module's classic rows: colour block 11 (stored as the
// documented module stores it) under its own index and as 1011, each with the
// documented module's output profile of block 11, the RGB block, the source profiles,
// the plain-paper dot tables and ink responses, the ink path's tables and the htId
// list. The RGB block has no output profile: the engine takes no three-input table,
// so nothing is ever printed through it.
void BuildExtendedClassic(Builder* ext, const Bytes& block11, const Bytes& stored11,
                          const Bytes& profile11) {
  MadeTables made;
  auto once = [&made](int32_t index) { return made.First(index); };
  for (const ClassicExtRow& row : ClassicExtRows()) {
    const PrintMode& mode = PrintModes()[static_cast<size_t>(row.mode)];
    if (once(row.cmmId)) {
      if (row.cmmId == kRgbCmmId) {
        ext->Add(row.cmmId, RgbCmmBlock(block11), StoredForm::kPacked);
      } else {
        Require(row.cmmId % kGradeIndexBase == kPlainPaperCmmId,
                "a classic row's four-input block is the plain-paper block");
        ext->AddStored(row.cmmId, block11.size(), StoredForm::kPackedClut, stored11);
        ext->AddHost(kOutputProfileType, profile11, static_cast<uint32_t>(row.cmmId));
      }
    }
    if (row.srcProfId >= 0 && once(row.srcProfId)) {
      ext->Add(row.srcProfId, row.srcProfId == kGridProfileIndex ? GridProfile() : RgbProfile(),
               StoredForm::kPlain);
    }
    if (once(mode.dotTable)) ext->Add(mode.dotTable, DotTable(mode), StoredForm::kPacked);
    if (once(mode.inkResponse)) {
      ext->Add(mode.inkResponse, InkResponse(mode), StoredForm::kPacked);
    }
    // Rows whose cmmId lies in the thousands take the ink path's grade tables there.
    const int32_t base = row.cmmId / kGradeIndexBase * kGradeIndexBase;
    if (base != 0 && once(base + mode.inkResponse)) {
      ext->Add(base + mode.inkResponse, GradeTable(), StoredForm::kPacked);
      if (once(kInkOrderIndex)) ext->Add(kInkOrderIndex, InkOrderTable(), StoredForm::kPlain);
      if (once(kInkTextIndex)) ext->Add(kInkTextIndex, InkPathText(), StoredForm::kPlain);
    }
  }
  ext->Add(kHtListIndex, HtList(), StoredForm::kPlain);
}

// The extended module's own tables: ID table, ink blocks with their output
// profiles, dot tables, ink responses and tone map (the screens come from the shared
// stage).
void BuildExtended(Builder* ext) {
  const std::string idText = ExtendedIdTableText();
  ext->Add(kIdTableIndex, Bytes(idText.begin(), idText.end()), StoredForm::kPacked);
  MadeTables made;
  auto once = [&made](int32_t index) { return made.First(index); };
  for (const ExtendedMode& m : ExtendedModes()) {
    if (once(m.cmmId)) {
      const int32_t channels = m.subType == 1 ? 10 : 8;
      // Without a look-up table there is nothing to reorder: the plain magic, and
      // one block stored as made.
      ext->Add(m.cmmId, InkBlock(m.mode, channels),
               m.cmmId == kExtPlainEightInks ? StoredForm::kPlain : StoredForm::kPacked);
      ext->AddHost(kOutputProfileType, InkBlockProfile(m.cmmId), static_cast<uint32_t>(m.cmmId));
    }
    if (once(m.mode.dotTable)) ext->Add(m.mode.dotTable, DotTable(m.mode), StoredForm::kPacked);
    if (once(m.mode.inkResponse)) {
      ext->Add(m.mode.inkResponse, ExtendedInkResponse(m.mode), StoredForm::kPacked);
    }
  }
  ext->Add(kToneMapIndex, ToneMap(true), StoredForm::kPacked);
}

}  // namespace

ModuleImages BuildModuleImages(BuildReport* report) {
  Builder b(report);
  Builder ext(report, true);

  const std::string idText = IdTableText();
  b.Add(kIdTableIndex, Bytes(idText.begin(), idText.end()), StoredForm::kPacked);
  b.Add(kHtListIndex, HtList(), StoredForm::kPlain);
  b.Stage("ID table");

  Bytes block11, stored11;  // the extended module's classic rows use block 11 too
  for (const Media& media : Medias()) {
    Bytes block = CmmBlock(media);
    const StoredForm form =
        media.cmmId == kPlainCmmId ? StoredForm::kPlain : StoredForm::kPackedClut;
    Bytes stored = Store(block, form);
    b.AddStored(media.cmmId, block.size(), form, stored);
    if (media.cmmId == kPlainPaperCmmId) {
      block11 = std::move(block);
      stored11 = std::move(stored);
    }
  }
  b.Stage("colour-conversion blocks");
  Bytes profile11;  // and block 11's profile with it
  {
    // The blocks' profiles, then those of the modes that print otherwise, in one batch.
    std::vector<ProfileRequest> requests;
    for (const Media& media : Medias()) requests.push_back({&media, nullptr, {}});
    const std::vector<ModeProfile> modeProfiles = ModeProfiles();
    for (const ModeProfile& m : modeProfiles) {
      requests.push_back({m.media, m.modes.front(), m.description});
    }
    const std::vector<Bytes> profiles = OutputProfiles(requests);
    for (size_t i = 0; i < Medias().size(); ++i) {
      b.AddHost(kOutputProfileType, profiles[i], static_cast<uint32_t>(Medias()[i].cmmId));
      if (Medias()[i].cmmId == kPlainPaperCmmId) profile11 = profiles[i];
    }
    for (size_t g = 0; g < modeProfiles.size(); ++g) {
      for (const PrintMode* mode : modeProfiles[g].modes) {
        b.AddHost(kOutputProfileType, profiles[Medias().size() + g],
                  PairProfileName(modeProfiles[g].media->cmmId, mode->dotTable));
      }
    }
  }
  b.Stage("output profiles");

  for (const PrintMode& mode : PrintModes()) {
    b.Add(mode.dotTable, DotTable(mode), StoredForm::kPacked);
  }
  b.Stage("dot tables");

  std::vector<Matrix> matrices;
  for (const ScreenDesign& design : ScreenDesigns()) matrices.push_back(VoidAndCluster(design));
  b.Stage("screens");
  const Matrix* square[] = {&matrices[0]};
  const Matrix* tall[] = {&matrices[1], &matrices[2], &matrices[3]};
  const auto squareOffsets = ChooseOffsets(square, kSquareOffsetSeed);
  const auto tallOffsets = ChooseOffsets(tall, kTallOffsetSeed);
  b.Stage("matrix offsets");
  NoteOffsets(&b, kSquareOffsets, square, squareOffsets);
  NoteOffsets(&b, kTallOffsets, tall, tallOffsets);
  // Packed once, stored in both modules.
  auto addToBoth = [&b, &ext](int32_t index, const Bytes& table) {
    const Bytes stored = Store(table, StoredForm::kPacked);
    b.AddStored(index, table.size(), StoredForm::kPacked, stored);
    ext.AddStored(index, table.size(), StoredForm::kPacked, stored);
  };
  addToBoth(kSquareOffsets, OffsetsResource(squareOffsets));
  addToBoth(kTallOffsets, OffsetsResource(tallOffsets));
  const auto designs = ScreenDesigns();
  for (size_t i = 0; i < designs.size(); ++i) {
    const bool isSquare = designs[i].index == kSquareScreen;
    addToBoth(designs[i].index,
              ScreenResource(matrices[i], isSquare ? squareOffsets : tallOffsets));
  }
  b.Stage("screen resources");

  for (const PrintMode& mode : PrintModes()) {
    b.Add(mode.inkResponse, InkResponse(mode), StoredForm::kPacked);
  }
  b.Add(kToneMapIndex, ToneMap(), StoredForm::kPacked);
  b.AddHost(kVersionType, VersionText());
  b.AddHost(kInkNamesType, InkNamesText());
  b.AddHost(kMediaNamesType, MediaNamesText());
  b.AddHost(kModeListType, ModeListText());
  b.Stage("ink responses, tone map, host resources");

  BuildExtended(&ext);
  Require(!block11.empty() && !profile11.empty(),
          "colour block 11 and its profile are made for the documented module");
  BuildExtendedClassic(&ext, block11, stored11, profile11);
  b.Stage("extended module tables");

  ModuleImages images{b.Finish(), ext.Finish(), {}, {}};
  images.moduleSums = ImageChecksums(images.module);
  images.extendedSums = ImageChecksums(images.extended);
  // Each image passes the check a host runs with its checksums.
  Require(ResourceImageCheck(images.module, images.moduleSums).fault == ImageFault::kNone &&
              ResourceImageCheck(images.extended, images.extendedSums).fault == ImageFault::kNone,
          "the modules pass the host's whole-image check");
  b.Stage("images");
  return images;
}

}  // namespace dotgen::datamodule
