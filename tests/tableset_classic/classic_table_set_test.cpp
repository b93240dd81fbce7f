// The classic table set through context creation: its resource chain, the stage
// rules, the follow-up paths and the finishing steps, over small in-memory modules.
#include "tableset_classic/classic_table_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/context.h"
#include "support/classic_module.h"
#include "support/cmm_block_builder.h"
#include "support/dot_table_builder.h"
#include "support/host_params.h"
#include "support/id_table_fixture.h"
#include "support/live_blocks.h"
#include "tableset_classic/follow_up.h"
#include "tableset_classic/ink_curves.h"
#include "tableset_classic/lut_finish.h"

namespace dotgen {
namespace {

using testing::Bytes;
using testing::ClassicModule;
using testing::CmmBlockBuilder;
using testing::kGrid3;
using testing::kPlaneCodes;
using testing::LutTable;
using testing::Row;
using testing::SelectRow;
using testing::Table;
using testing::HostParams;
using testing::IdRowSpec;
using testing::IdTableBuilder;

// Valid only for a context that was created successfully. The set is not const, so a test can also
// reach the handles it owns.
ClassicTableSet& SetOf(HtContext* context) {
  return *static_cast<ClassicTableSet*>(context->tableSetA->impl);
}

// Follows one selected row through the whole chain: the row names colour block 11 and dot table
// 211, and the loaded fields are compared with what the module was built from.
TEST(ClassicTableSet, ChainReadsIdTableColourBlockAndDotTable) {
  testing::LiveBlockGuard guard;
  ClassicModule m;
  std::vector<uint8_t> module = m.Build();
  HostParams p(module);
  SelectRow(&p);
  HtContext* context = nullptr;
  ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
  ClassicTableSet& set = SetOf(context);
  const ClassicTables& t = *set.block;
  EXPECT_EQ(context->tableSetA->view.handOver, set.block);
  EXPECT_EQ(t.cmmId, 11);
  EXPECT_EQ(t.dotTableIndex, 211);
  EXPECT_EQ(t.dotTableIndex2, -1);
  EXPECT_EQ(t.htId, 200);
  EXPECT_EQ(t.idTableVersion, 521);
  EXPECT_EQ(t.planeCount, 8);
  EXPECT_EQ(t.lutForm, 15);
  EXPECT_EQ(t.colorLut, 1);
  for (int j = 0; j < 4; ++j) EXPECT_EQ(t.gridSize[j], 3);
  for (int p2 = 0; p2 < 8; ++p2) EXPECT_EQ(t.planeCodes[p2], kPlaneCodes[p2]);
  // Codes past planeCount are filled with 0xFF; index 8 is the first of them.
  EXPECT_EQ(t.planeCodes[8], 0xFF);
  EXPECT_EQ(set.blackPlane, 5);
  EXPECT_EQ(t.balance0, 381);  // "cdbg", not "mdbg", for a colour row
  EXPECT_EQ(t.balance255, 127);
  EXPECT_EQ(t.encd0, 1);
  EXPECT_EQ(set.gammaValue, 150);
  EXPECT_EQ(t.greyBlock, nullptr);  // no "egry": the grey block is released
  EXPECT_NE(t.curveList, nullptr);
  EXPECT_EQ(set.channelMap.inputAt[0], 0);
  // Black follows input 3, stored reversed by level.
  for (int v = 0; v < 256; ++v) EXPECT_EQ(t.blackLevels[255 - v], v) << v;
  EXPECT_EQ(t.axisScale[0], 1.0f);
  // The wildcard (record 9) lies past the records in use, so it serves inks 7 and 11.
  EXPECT_EQ(t.dots.blockCount, 3);
  EXPECT_EQ(t.dots.recordCount, 9);
  EXPECT_EQ(t.dots.records[0].toneStamps[0], 254);
  // The first term counts three axes of 3 nodes, not all four, times 8 planes: 27 * 8 = 216. The
  // sum is 385316.
  EXPECT_EQ(ClassicWorkSize(&set), 3u * 3 * 3 * 8 + 365560 + 19540);
  EXPECT_EQ(VuveEnd(context), HT_OK);
}

// Builds the module three times, each time without one of the tables 0, 11 and 211. Any gap must
// stop creation with the same status.
TEST(ClassicTableSet, EveryChainTableIsRequired) {
  testing::LiveBlockGuard guard;
  for (int32_t missing : {0, 11, 211}) {
    ClassicModule m;
    ResourceImageWriter w;
    if (missing != 0) w.AddTable(0, m.idTable);
    if (missing != 11) w.AddTable(11, m.colour);
    if (missing != 211) w.AddTable(211, m.dots);
    std::vector<uint8_t> module = w.Finish();
    HostParams p(module);
    SelectRow(&p);
    // Starts from a pointer that is not null, so the check below proves that a failed VuveInit
    // clears it.
    HtContext* context = reinterpret_cast<HtContext*>(1);
    EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_ERR_RESOURCE) << missing;
    EXPECT_EQ(context, nullptr);
  }
}

// Runs the same module with different selection inputs. HT_ERR_MODE means that the table set found
// no row or could not serve it; HT_ERR_PARAM means that it did serve and Engine V1 refused
// afterwards.
TEST(ClassicTableSet, SelectionKeyRules) {
  testing::LiveBlockGuard guard;
  ClassicModule m;
  std::vector<uint8_t> module = m.Build();
  struct Case {
    const char* what;
    int32_t halftoneKind, inputKind, docType, modifier;
    int32_t expected;
  } cases[] = {
      {"method 3 with document type 4", 3, 9, 4, 0, HT_OK},
      // The table set selects these rows; Engine V1 then refuses method 0 and input
      // kind 0 at its creation.
      {"method 0 is taken as 3 (document type becomes 2, matched as 4)", 0, 9, 0, 0,
       HT_ERR_PARAM},
      {"document type 2 is matched as 4", 3, 9, 2, 0, HT_OK},
      {"modifier 1 forces document type 4", 3, 9, 6, 1, HT_OK},
      {"modifier 4 forces document type 0", 3, 9, 4, 4, HT_ERR_MODE},
      {"another method", 1, 9, 4, 0, HT_ERR_MODE},
      {"another document type", 3, 9, 5, 0, HT_ERR_MODE},
      {"monochrome uses the default document type (BASE)", 3, 0, 5, 0, HT_ERR_PARAM},
      // Document type 2 with a colour LUT needs a "cgry" grey table, which this block lacks.
      {"document type 2 with the colour LUT", 3, 4, 2, 0, HT_ERR_MODE},
  };
  for (const Case& c : cases) {
    // Fresh parameters per case, so that no setting carries over to the next one.
    HostParams p(module);
    SelectRow(&p);
    p.engine.halftoneKind = c.halftoneKind;
    p.engine.inputKind = c.inputKind;
    p.tableSetA.docType = c.docType;
    p.tableSetA.docTypeModifier = c.modifier;
    HtContext* context = nullptr;
    EXPECT_EQ(VuveInit(&context, 1, &p.init), c.expected) << c.what;
    if (context != nullptr) {
      // Without colour kind 4 the colour block is fetched but not read.
      if (c.inputKind != 4) {
        // planeCount is read from the colour block, so 0 shows that the block was left unread.
        EXPECT_EQ(SetOf(context).block->planeCount, 0) << c.what;
      }
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
}

// Each case spoils one thing in a module that otherwise works. Where a block is damaged but input
// kind 9 does not read it, creation still succeeds.
TEST(ClassicTableSet, RowsAndBlocksThatAreNotServed) {
  testing::LiveBlockGuard guard;
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; everything they
    // change is reached through the module.
    void (*change)(ClassicModule*);
    int32_t inputKind;
    int32_t expected;
  } cases[] = {
      {"a row that names a source profile the module lacks",
       [](ClassicModule* m) {
         IdTableBuilder t = Table({});
         // The row has a source profile column only with this flag, so the flag must be set before
         // Add turns the row into text.
         t.layout.srcProf = true;
         IdRowSpec r = Row();
         r.srcProf = 5;
         m->idTable = Bytes(t.Add(r).Text());
       },
       4, HT_ERR_RESOURCE},
      {"a colour block whose byte 15 is not 5",
       [](ClassicModule* m) { m->colour[15] = '4'; }, 4, HT_ERR_MODE},
      {"the same block is not read without colour kind 4",
       [](ClassicModule* m) { m->colour[15] = '4'; }, 9, HT_OK},
      {"a colour block without encd",
       [](ClassicModule* m) {
         // The block gets a valid LUT and nothing else, so the status can only come from the
         // missing chunk.
         CmmBlockBuilder b;
         b.Add("clut", testing::ClutBody(4, kPlaneCodes, 15, {kGrid3, kGrid3, kGrid3, kGrid3},
                                         LutTable()));
         m->colour = b.Build();
       },
       4, HT_ERR_MODE},
      {"a three-input LUT, which Engine V1 refuses",
       [](ClassicModule* m) {
         // Three inputs with 3 grid points each make 27 nodes, and two planes make 27 * 2 = 54 LUT
         // bytes. The table set accepts this block; the status is Engine V1's.
         CmmBlockBuilder b;
         b.Add("encd", testing::EncdBody(1, 1, 1, 1))
             .Add("clut", testing::ClutBody(3, {1, 0}, 1, {kGrid3, kGrid3, kGrid3},
                                            std::vector<uint8_t>(27 * 2, 9)));
         m->colour = b.Build();
       },
       4, HT_ERR_LUT_FORM},
      {"a LUT chunk cut short by the block end",
       [](ClassicModule* m) { m->colour.resize(m->colour.size() - 1); }, 4, HT_ERR_MODE},
      {"a grid that does not end at 255",
       [](ClassicModule* m) {
         CmmBlockBuilder b;
         // Used for the third input only; the other three axes stay valid, so a single bad axis is
         // enough for the refusal.
         const std::vector<uint8_t> bad = {0, 128, 200};
         b.Add("encd", testing::EncdBody(1, 1, 1, 1))
             .Add("clut", testing::ClutBody(4, kPlaneCodes, 15, {kGrid3, kGrid3, bad, kGrid3},
                                            LutTable()));
         m->colour = b.Build();
       },
       4, HT_ERR_MODE},
      {"a dot table of unknown form", [](ClassicModule* m) { m->dots[4] = 0; }, 4,
       HT_ERR_DOT_FORM},
  };
  for (const Case& c : cases) {
    ClassicModule m;
    // Must run before Build, which makes the image from the tables as they are then.
    c.change(&m);
    std::vector<uint8_t> module = m.Build();
    HostParams p(module);
    SelectRow(&p);
    p.engine.inputKind = c.inputKind;
    HtContext* context = nullptr;
    EXPECT_EQ(VuveInit(&context, 1, &p.init), c.expected) << c.what;
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
}

// Checks the dot table against the job in two ways: an ink-set row that does not exist is refused,
// and a job of one bit per dot reduces the table to a single dot size.
TEST(ClassicTableSet, DotTableMustFitTheJob) {
  testing::LiveBlockGuard guard;
  ClassicModule m;
  std::vector<uint8_t> module = m.Build();
  HostParams p(module);
  SelectRow(&p);
  p.engine.inkSetRow = 24;  // no such ink-set row
  HtContext* context = nullptr;
  EXPECT_EQ(VuveInit(&context, 1, &p.init), HT_ERR_MODE);
  // One bit per dot keeps only the largest dot (the row must ask for one bit too).
  ClassicModule one;
  IdRowSpec row = Row();
  row.outBit = 1;
  one.idTable = Bytes(Table({row}).Text());
  std::vector<uint8_t> oneModule = one.Build();
  HostParams q(oneModule);
  SelectRow(&q);
  // Has to agree with the row's outBit of 1, otherwise the selection finds no row.
  q.engine.outBits = 1;
  ASSERT_EQ(VuveInit(&context, 1, &q.init), HT_OK);
  const DotBlock& block = SetOf(context).block->dots.blocks[0];
  EXPECT_EQ(block.sizeCount, 1);
  // The one size left stands in slot 0, for the values as well as for the size value 155; slots 1
  // and 2 are cleared.
  EXPECT_NE(block.values[100][0], 0);
  EXPECT_EQ(block.values[100][1], 0);
  EXPECT_EQ(block.values[100][2], 0);
  EXPECT_EQ(block.sizeValues[0], 155);
  EXPECT_EQ(block.sizeValues[1], 0);
  EXPECT_EQ(VuveEnd(context), HT_OK);
}

// A context whose directory holds the given entries.
struct Directory {
  // The count must stay directly in front of the entries: the tests pass this struct to the table
  // set by casting its address to KeyedDirectory.
  intptr_t count = 0;
  HtKeyedEntry entry[6] = {};
  // Stores the pointer, not the data, so the value must live until the context has been created.
  // There is no check against the six entries.
  void Add(intptr_t key, const void* value) { entry[count++] = HtKeyedEntry{key, value}; }
};

// Shows by the final status how far each path gets. The module holds no table 980, so
// HT_ERR_RESOURCE proves that the ink path accepted its list and went on; HT_OK means that the
// path ended before it needed a further table.
TEST(ClassicTableSet, FollowUpPaths) {
  testing::LiveBlockGuard guard;
  // One record: "CW:" with id 7, the values 50 and 60, then 254 to end the record and 255 to end
  // the list.
  const uint8_t measurements[] = {'C', 'W', ':', 7, 50, 60, 254, 255};
  // Has the same framing as the valid list; only the value 200 makes it invalid.
  const uint8_t badMeasurements[] = {'C', 'W', ':', 7, 200, 254, 255};
  const uint8_t toneBytes[] = {0, 4, 0, 128, 130, 126};
  const uint8_t zeroTones[] = {0, 4, 0, 0, 0, 0};
  struct Case {
    const char* what;
    int32_t inkId;
    const char* micro;  // null: no micro text
    intptr_t key;
    const void* value;
    bool toneMapPresent;
    int32_t expected;
  } cases[] = {
      {"no ink response named: the chain ends with the dot table", -1, "size17", 0, nullptr,
       false, HT_OK},
      {"ink path without measurements ends at once", 911, "size17", 0, nullptr, false, HT_OK},
      {"ink path with an invalid list ends at once", 911, "size17", 512, badMeasurements, false,
       HT_OK},
      {"ink path with a valid list asks for 980, which is absent", 911, "size17", 512,
       measurements, false, HT_ERR_RESOURCE},
      {"tone path asks for 991, which is absent", 911, "size17", 514, toneBytes, false,
       HT_ERR_RESOURCE},
      {"a tone map of ten bytes is refused", 911, "size17", 514, toneBytes, true,
       HT_ERR_MODE},
      {"tone bytes all zero: nothing follows", 911, "size17", 514, zeroTones, true, HT_OK},
      {"tone path without a micro text", 911, nullptr, 514, toneBytes, true, HT_ERR_PARAM},
  };
  for (const Case& c : cases) {
    ClassicModule m;
    IdRowSpec row = Row();
    row.ink = c.inkId;
    IdTableBuilder table = Table({});
    if (c.micro == nullptr) {
      // A header without the Micro key leaves every row's micro text empty.
      table.header = table.Header();
      // "Mikro" has the same length and stays in the same column, so the other fields of the row
      // are still read from their places.
      table.header.replace(table.header.find("Micro"), 5, "Mikro");
    }
    m.idTable = Bytes(table.Add(row).Text());
    // The ten bytes are present but too few for a tone map, which separates a refused table
    // (HT_ERR_MODE) from an absent one (HT_ERR_RESOURCE).
    if (c.toneMapPresent) m.extra.push_back({991, {'H', 'L', '<', 'c', 0, 0, 0, 0, 2, 0}});
    std::vector<uint8_t> module = m.Build();
    HostParams p(module);
    SelectRow(&p);
    Directory directory;
    // With key 0 the directory is still passed, but with a count of 0.
    if (c.key != 0) directory.Add(c.key, c.value);
    p.tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    HtContext* context = nullptr;
    EXPECT_EQ(VuveInit(&context, 1, &p.init), c.expected) << c.what;
    if (context != nullptr) {
      // Holds for every case that succeeds, because each of them ends without a follow-up.
      EXPECT_EQ(SetOf(context).followUp, nullptr) << c.what;
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
}

// Creation fails in every case, so the kind of failure is the result. HT_ERR_LUT_FORM comes from
// Engine V1, which runs after the table set, and so shows that the adjustments were accepted; the
// two adjust errors come from the table set itself.
TEST(ClassicTableSet, ThreeInputLutTakesTheHostAdjustments) {
  testing::LiveBlockGuard guard;
  // 99 is refused and 200 is accepted; the remaining values of the range are not tried.
  const int32_t gamma99 = 99, gamma200 = 200;
  struct Case {
    const char* what;
    int32_t brightness;
    const int32_t* gamma;  // key 1, or null
    int32_t expected;
  } cases[] = {
      {"adjustments in range: the table set serves, Engine V1 refuses the form", 0, nullptr,
       HT_ERR_LUT_FORM},
      {"a gamma level of 200", 20, &gamma200, HT_ERR_LUT_FORM},
      {"brightness 51", 51, nullptr, HT_ERR_ADJUST},
      {"gamma level 99", 0, &gamma99, HT_ERR_ADJUST_LEVEL},
  };
  for (const Case& c : cases) {
    ClassicModule m;
    CmmBlockBuilder b;
    // 0x96 is 150.
    b.Add("gama", {0x96, 0})
        .Add("encd", testing::EncdBody(1, 1, 1, 1))
        .Add("clut", testing::ClutBody(3, {1, 0}, 1, {kGrid3, kGrid3, kGrid3},
                                       std::vector<uint8_t>(27 * 2, 9)));
    m.colour = b.Build();
    std::vector<uint8_t> module = m.Build();
    HostParams p(module);
    SelectRow(&p);
    p.tableSetA.brightness = c.brightness;
    Directory directory;
    if (c.gamma != nullptr) directory.Add(HT_KEY_GAMMA_LEVEL, c.gamma);
    p.tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    HtContext* context = nullptr;
    EXPECT_EQ(VuveInit(&context, 1, &p.init), c.expected) << c.what;
    // No case may leave a context behind, not even those in which the table set itself succeeded.
    EXPECT_EQ(context, nullptr) << c.what;
  }
}

// Passes a curve blob through the directory, first a valid one, then the same blob with one field
// changed. A valid blob marks the block and its dot records. An invalid one is ignored and does
// not make creation fail.
TEST(ClassicTableSet, HostCurvesEndTheChainAndMarkTheBlock) {
  testing::LiveBlockGuard guard;
  // 128 bytes of head, then 256 values of 16 bits, 512 bytes.
  std::vector<uint8_t> blob(128 + 512, 0);
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(0, static_cast<uint32_t>(blob.size()));
  put(8, 400);
  put(16, 256);
  put(20, 12);
  put(24, 1);
  put(32, 128);
  put(36, 1);
  for (int i = 0; i < 256; ++i) {
    // The value is i * 16, low byte first: i = 100 gives 1600 = 0x0640, stored as 0x40, 0x06. The
    // last value is 4080.
    blob[128 + 2 * i] = static_cast<uint8_t>(i * 16);
    blob[129 + 2 * i] = static_cast<uint8_t>((i * 16) >> 8);
  }
  for (bool valid : {true, false}) {
    // Changes the shared blob and never puts it back, so the valid pass has to come first.
    if (!valid) put(8, 401);
    ClassicModule m;
    IdRowSpec row = Row();
    row.ink = 911;  // would start a follow-up without the blob
    m.idTable = Bytes(Table({row}).Text());
    std::vector<uint8_t> module = m.Build();
    HostParams p(module);
    SelectRow(&p);
    Directory directory;
    directory.Add(kKeyHostCurves, blob.data());
    p.tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    HtContext* context = nullptr;
    // Must succeed in the second pass too. Row 911 asks for a follow-up there, but the directory
    // has no measurements, so the ink path ends at once.
    ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
    EXPECT_EQ(SetOf(context).block->curvesAdjusted, valid ? 1 : 0);
    EXPECT_EQ(SetOf(context).block->dots.records[0].curveSet, valid ? 1 : 0);
    EXPECT_EQ(VuveEnd(context), HT_OK);
  }
}

// Passes an ink scale and the option byte together. Only the axis scales may change: the LUT has
// four inputs, so its bytes must still equal those the module was built from.
TEST(ClassicTableSet, InkScaleAndOptionByteFinishTheLut) {
  testing::LiveBlockGuard guard;
  ClassicModule m;
  std::vector<uint8_t> module = m.Build();
  HostParams p(module);
  SelectRow(&p);
  const uint32_t half = 512;
  Directory directory;
  directory.Add(kKeyInkScale, &half);
  p.tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
  p.init.optionA = 1;  // no plane has ink code 10: nothing to clear
  HtContext* context = nullptr;
  ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
  const ClassicTables& t = *SetOf(context).block;
  // The scale 512 is applied as 512 / 1024 = 0.5, the same on every axis.
  for (float s : t.axisScale) EXPECT_EQ(s, 0.5f);
  std::vector<uint8_t> lut = LutTable();
  EXPECT_TRUE(std::equal(lut.begin(), lut.end(), t.lut));
  EXPECT_EQ(VuveEnd(context), HT_OK);
}

// Makes the first free, then the first unlock, fail during teardown. VuveEnd must report that
// failure and still release everything else, so that exactly one block is left over.
TEST(ClassicTableSet, TeardownReportsTheFirstFailureAndReleasesTheRest) {
  testing::LiveBlockGuard guard;
  ClassicModule m;
  std::vector<uint8_t> module = m.Build();
  struct Case {
    HtFaultOp op;
    int32_t expected;
  } cases[] = {{HtFaultOp::kFree, HT_ERR_FREE}, {HtFaultOp::kUnlock, HT_ERR_UNLOCK}};
  for (const Case& c : cases) {
    HostParams p(module);
    SelectRow(&p);
    HtContext* context = nullptr;
    ASSERT_EQ(VuveInit(&context, 1, &p.init), HT_OK);
    // Copied before VuveEnd, because the set and its block can no longer be read afterwards.
    HtHandle lut = SetOf(context).block->lutHandle;  // the first block the teardown frees
    HtFaultArm(c.op, 1);
    EXPECT_EQ(VuveEnd(context), c.expected);
    HtFaultReset();
    // One block more than at the start: the LUT, whose release was made to fail. A higher count
    // would mean that the teardown stopped early.
    EXPECT_EQ(HtLiveBlocks(), guard.start() + 1);
    // Frees the block left over, so that the next case and the guard start from the original
    // count. The fault has to be reset first, as above.
    EXPECT_EQ(HtMemFree(lut), HT_OK);
  }
}

// Sweeps creation twice, without and with the ink path, so that the allocations the follow-up adds
// are made to fail too.
TEST(ClassicTableSet, AllocationFaultSweep) {
  testing::LiveBlockGuard guard;
  ClassicModule m;
  IdRowSpec row = Row();
  row.ink = 911;
  m.idTable = Bytes(Table({row}).Text());
  std::vector<uint8_t> module = m.Build();
  // The same valid list as in FollowUpPaths, so the ink path goes on to ask for table 980.
  const uint8_t measurements[] = {'C', 'W', ':', 7, 50, 60, 254, 255};
  Directory directory;
  directory.Add(HT_KEY_INK_MEASUREMENTS, measurements);
  for (bool withFollowUp : {false, true}) {
    HostParams p(module);
    SelectRow(&p);
    // The list is passed only in the second round; in the first the ink path ends at once and
    // creation succeeds.
    if (withFollowUp) p.tableSetA.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
    HtContext* context = nullptr;
    testing::SweepFaults(
        [&] {
          int32_t status = VuveInit(&context, 1, &p.init);
          // The module has no table 980: a run that gets that far fails with 1.
          if (status == HT_ERR_RESOURCE) return HT_OK;
          // The ink path reports a failed start as 512, whatever the memory fault.
          if (status == HT_ERR_PARAM) {
            // Gives the sweep the status of the armed kind, 257 for an allocation and 258 for a
            // lock. It must be asked before the sweep resets the faults.
            return HtFaultFired(HtFaultOp::kAlloc) ? HT_ERR_ALLOC : HT_ERR_LOCK;
          }
          return status;
        },
        [&] {
          // The context is null when the run ended at the absent table 980, which the lambda above
          // reports as success.
          if (context != nullptr) {
            EXPECT_EQ(VuveEnd(context), HT_OK);
          }
          // The sweep runs once for allocations and once for locks with the same variable, so the
          // ended context must not stay in it.
          context = nullptr;
        });
  }
}

}  // namespace
}  // namespace dotgen
