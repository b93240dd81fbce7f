// Engine V1 loading: the threshold matrix, the matrix offsets and the tone tables.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine_v1/engine_v1_fixture.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::OffsetRecord;
using testing::OffsetsResource;
using testing::ScreenSpec;

// Runs one screen read and owns the matrix block it yields. The matrix goes to that block, while
// size and offsets go to the work object. A test must declare its LiveBlockGuard before a
// ScreenRun, so that the block is freed before the guard counts.
struct ScreenRun {
  std::unique_ptr<V1Work> work = std::make_unique<V1Work>();
  MemBlock block{};
  int32_t status = 0;
  ScreenRun(const std::vector<uint8_t>& bytes, int32_t channels) {
    work->channelCount = channels;
    status = V1ReadScreen(*work, bytes, &block);
  }
  ~ScreenRun() {
    // The zeroed handle marks a read that produced no block, so a refused resource needs no
    // release.
    if (block.handle != 0) HtFreeLocked(block.handle);
  }
  const int16_t* m() const { return static_cast<const int16_t*>(block.pointer); }
  // Offsets are stored as x, y pairs from kScreenOffsets on, so slot 3 starts six values in.
  int32_t x(int slot) const { return work->screen[kScreenOffsets + 2 * slot]; }
  int32_t y(int slot) const { return work->screen[kScreenOffsets + 2 * slot + 1]; }
};

TEST(V1Screen, PlainRowsGoToRowPairsWithTwoExtraValues) {
  testing::LiveBlockGuard guard;
  ScreenSpec s;
  s.mw = 512;
  s.mh = 512;
  s.values.resize(512 * 512);
  // The mask keeps every value non-negative, since the plain-row reader refuses negative ones.
  for (int r = 0; r < 512; ++r)
    for (int c = 0; c < 512; ++c) s.values[r * 512 + c] = static_cast<int16_t>((r * 7 + c) & 0x7FFF);
  ScreenRun run(s.Build(), 8);
  ASSERT_EQ(run.status, HT_OK);
  // Two 16-bit values beyond the matrix account for the extra 4 bytes; they repeat the first two,
  // as checked below.
  EXPECT_EQ(run.block.size, 512u * 512 * 2 + 4);
  EXPECT_EQ(run.work->screen[0], 512);
  EXPECT_EQ(run.work->screen[1], 512);
  EXPECT_EQ(run.work->screen[2], 5);  // byte 26
  EXPECT_EQ(run.work->screen[4], 9);  // byte 24
  const int16_t* m = run.m();
  EXPECT_EQ(m[262144], m[0]);
  EXPECT_EQ(m[262145], m[1]);
  // Row r, column c: even rows at r * Mw + 2c, odd rows at (r - 1) * Mw + 2c + 1.
  for (int r : {0, 1, 2, 3, 510, 511})
    for (int c : {0, 1, 255, 511}) {
      // Rows are woven in pairs, even rows on even places and odd rows on odd ones. Row 3, column
      // 1 lands at 2 * 512 + 2 + 1 = 1027 and holds 3 * 7 + 1 = 22.
      const int at = (r & ~1) * 512 + 2 * c + (r & 1);
      EXPECT_EQ(m[at], (r * 7 + c) & 0x7FFF) << r << "," << c;
    }
}

TEST(V1Screen, InterleavedStorageIsCopiedAsStored) {
  testing::LiveBlockGuard guard;
  ScreenSpec s;
  s.form = 1;
  s.storage = 1;
  s.mw = 4;
  s.mh = 2;
  s.tableAt = 31;
  s.pairs = {{1, 2}, {3, 4}, {5, 6}, {7, 8}};
  // The matrix takes 4 * 2 = 8 values. The last two come from the resource here and are not
  // repeats of the first two, and -3 is accepted although plain rows refuse negative values.
  s.values = {8, 7, 6, 5, 4, 3, 2, 1, -3, 9};  // stored order, two extra values
  ScreenRun run(s.Build(), 4);
  ASSERT_EQ(run.status, HT_OK);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(run.m()[i], s.values[i]) << i;
  // Four channels read four pairs from byte 31, so slot 0 gets (1, 2) and slot 3 gets (7, 8).
  EXPECT_EQ(run.x(0), 1);
  EXPECT_EQ(run.y(3), 8);
}

TEST(V1Screen, OffsetTableByFormAndChannelCount) {
  testing::LiveBlockGuard guard;
  struct Case {
    // Form 2 tables lie end to end at 4 bytes a pair: four pairs from 32 end at 48, six end at 72,
    // seven end at 100. In form 1 each starts one byte earlier. Five channels read from byte 100,
    // the same place as eight or more.
    int form, channels, tableAt, pairs;
  } cases[] = {{2, 4, 32, 4}, {1, 4, 31, 4}, {2, 5, 100, 5}, {2, 6, 48, 6}, {1, 6, 47, 6},
               {2, 7, 72, 7}, {1, 7, 71, 7}, {2, 8, 100, 8}, {2, 9, 100, 8}, {2, 10, 100, 8}};
  for (const Case& c : cases) {
    ScreenSpec s;
    s.form = c.form;
    s.tableAt = c.tableAt;
    // Ten pairs from byte 100 end at 140, so values at 160 never overlap the widest table.
    s.valuesAt = 160;
    // Ten pairs are supplied even where fewer are read. If slot 8 came from the resource it would
    // hold 18, -8, so the fixed pairs checked below stand out. Negative y values show that offsets
    // are read as signed.
    for (int k = 0; k < 10; ++k) s.pairs.push_back({static_cast<int16_t>(10 + k), static_cast<int16_t>(-k)});
    ScreenRun run(s.Build(), c.channels);
    ASSERT_EQ(run.status, HT_OK) << c.form << "/" << c.channels;
    for (int k = 0; k < c.pairs; ++k) {
      EXPECT_EQ(run.x(k), 10 + k);
      EXPECT_EQ(run.y(k), -k);
    }
    if (c.channels >= 9) {
      EXPECT_EQ(run.x(8), 100);  // whatever the resource holds there
      EXPECT_EQ(run.y(8), 70);
    }
    if (c.channels == 10) {
      EXPECT_EQ(run.x(9), 250);
      EXPECT_EQ(run.y(9), 110);
    }
  }
  // A single channel is accepted where two channels are refused for the same resource, and no
  // offsets are read for it.
  ScreenSpec one;
  ScreenRun single(one.Build(), 1);
  EXPECT_EQ(single.status, HT_OK);
  EXPECT_EQ(single.x(3), 0);
}

TEST(V1Screen, MalformedResourcesAreRefused) {
  testing::LiveBlockGuard guard;
  using Change = void (*)(ScreenSpec*);
  using Bytes = void (*)(std::vector<uint8_t>*);
  // A case alters either the description before it is built or the finished bytes afterwards. The
  // second way is for defects the builder cannot express, such as a cut or a flipped magic byte.
  struct Case {
    const char* what;
    Change change;
    Bytes bytes;
    int32_t channels;
  } cases[] = {
      {"form 1 with eight channels", [](ScreenSpec* s) { s->form = 1; }, nullptr, 8},
      {"form 1 with five channels", [](ScreenSpec* s) { s->form = 1; }, nullptr, 5},
      {"form 2 with two channels", nullptr, nullptr, 2},
      {"form 3", [](ScreenSpec* s) { s->form = 3; }, nullptr, 8},
      {"byte 8 not 3", [](ScreenSpec* s) { s->version = 4; }, nullptr, 8},
      {"layout not 2", [](ScreenSpec* s) { s->layout = 1; }, nullptr, 8},
      {"form 2 interleaved", [](ScreenSpec* s) { s->storage = 1; }, nullptr, 8},
      {"interleaved with byte 23 set",
       [](ScreenSpec* s) {
         // Form 1, interleaved, four channels is otherwise an accepted combination, so byte 23
         // alone causes the refusal.
         s->form = 1;
         s->storage = 1;
         s->byte23 = 1;
       },
       nullptr, 4},
      {"negative value",
       [](ScreenSpec* s) {
         s->values.assign(256, 3);
         // One negative value deep inside the matrix is enough, so the whole matrix has to be
         // scanned.
         s->values[77] = -1;
       },
       nullptr, 8},
      {"cells not a power of two", [](ScreenSpec* s) { s->mw = 12; }, nullptr, 8},
      {"odd height in plain rows",
       [](ScreenSpec* s) {
         s->mw = 32;
         // 32 * 1 is still a power of two, so only the odd height is refused: plain rows are woven
         // in pairs and need an even number.
         s->mh = 1;
       },
       nullptr, 8},
      {"zero width", [](ScreenSpec* s) { s->mw = 0; }, nullptr, 8},
      {"bad magic", nullptr, [](std::vector<uint8_t>* b) { (*b)[5] ^= 1; }, 8},
      {"values cut short", nullptr, [](std::vector<uint8_t>* b) { b->resize(b->size() - 1); }, 8},
      {"header cut short", nullptr, [](std::vector<uint8_t>* b) { b->resize(26); }, 8},
      {"values offset negative", nullptr, [](std::vector<uint8_t>* b) { (*b)[11] = 0x80; }, 8},
      {"offset table past the end",
       [](ScreenSpec* s) {
         // The small matrix starts at byte 40 and no pairs follow, so the data ends before byte
         // 100, where eight channels expect their table.
         s->valuesAt = 40;
         s->mw = 2;
         s->mh = 2;
         s->pairs.clear();
       },
       nullptr, 8},
  };
  for (const Case& c : cases) {
    ScreenSpec s;
    if (c.change != nullptr) c.change(&s);
    std::vector<uint8_t> bytes = s.Build();
    if (c.bytes != nullptr) c.bytes(&bytes);
    ScreenRun run(bytes, c.channels);
    EXPECT_EQ(run.status, HT_ERR_MODE) << c.what;
  }
}

TEST(V1Offsets, RecordsScaleTheMatrixSizeInSlotOrder) {
  auto w = std::make_unique<V1Work>();
  w->screen[0] = 512;
  w->screen[1] = 1024;
  w->channelCount = 8;
  // A result is size * numerator / denominator + addend. The first record goes to slot 3, the
  // second to slot 0, the third to slot 1. Slot 0 gets 512 * 4 / 8 = 256 and 1024 * 1 / 8 = 128;
  // slot 1 gets y = 341 + 1 = 342.
  std::vector<OffsetRecord> records = {{0, 8, 0, 0, 8, 0}, {4, 8, 0, 1, 8, 0}};
  for (int k = 2; k < 8; ++k) records.push_back({0, 0, static_cast<uint8_t>(k), 1, 3, 1});
  ASSERT_EQ(V1ReadOffsets(*w, OffsetsResource(records)), HT_OK);
  auto at = [&](int slot, int axis) { return w->screen[kScreenOffsets + 2 * slot + axis]; };
  EXPECT_EQ(at(3, 0), 0);
  EXPECT_EQ(at(3, 1), 0);
  EXPECT_EQ(at(0, 0), 256);
  EXPECT_EQ(at(0, 1), 128);
  EXPECT_EQ(at(1, 0), 2);  // xDen 0: xAdd
  EXPECT_EQ(at(1, 1), 1024 / 3 + 1);
  EXPECT_EQ(at(7, 0), 7);

  // Six channels: checked but nothing changes.
  w->channelCount = 6;
  // The marker -5 shows that a valid resource is read without writing any slot when there are six
  // channels.
  w->screen[kScreenOffsets] = -5;
  EXPECT_EQ(V1ReadOffsets(*w, OffsetsResource(records)), HT_OK);
  EXPECT_EQ(at(0, 0), -5);

  w->channelCount = 8;
  EXPECT_EQ(V1ReadOffsets(*w, OffsetsResource(records, 2)), HT_ERR_MODE);
  EXPECT_EQ(V1ReadOffsets(*w, OffsetsResource({records.begin(), records.begin() + 7})), HT_ERR_MODE);
  std::vector<uint8_t> far = OffsetsResource(records);
  testing::PutLe(&far, 12, static_cast<uint32_t>(far.size() - 47), 4);  // 8 records need 48
  EXPECT_EQ(V1ReadOffsets(*w, far), HT_ERR_MODE);
  // Byte 12 holds the start of the records. At 48 bytes from the end, eight records of 6 bytes fit
  // exactly; one byte later they do not.
  testing::PutLe(&far, 12, static_cast<uint32_t>(far.size() - 48), 4);
  EXPECT_EQ(V1ReadOffsets(*w, far), HT_OK);
  std::vector<uint8_t> cut = OffsetsResource(records);
  cut.resize(cut.size() - 1);
  EXPECT_EQ(V1ReadOffsets(*w, cut), HT_ERR_MODE);
  std::vector<uint8_t> bad = OffsetsResource(records);
  bad[4] = 0;
  EXPECT_EQ(V1ReadOffsets(*w, bad), HT_ERR_MODE);
}

// The body tone tables from dot blocks of each form.
TEST(V1ToneTables, ScaleSizesAndBitsShapeTheBodyTables) {
  // At level 10 the block holds 100, 200, 300, scaled by 4080 / scale. Two bits, and one bit with
  // two sizes, store running sums from the large end: 100 + 200 + 300 = 600, then 500, then 300.
  // One bit with three sizes keeps them as they are, and with one size repeats it three times.
  struct Case {
    const char* what;
    int32_t outBits, sizes, scale;
    ToneTriple at10;  // level 10 of a block whose sizes hold 10 v, 20 v, 30 v
  } cases[] = {
      {"scale 4080 copied, two bits cumulative", 2, 3, 4080, {600, 500, 300}},
      {"scale 2040 doubles", 2, 3, 2040, {1200, 1000, 600}},
      {"one bit, one size", 1, 1, 4080, {100, 100, 100}},
      {"one bit, two sizes", 1, 2, 4080, {300, 200, 0}},
      {"one bit, three sizes", 1, 3, 4080, {100, 200, 300}},
      {"two bits, two sizes", 2, 2, 4080, {300, 200, 0}},
      {"scale 3 rounds", 2, 1, 3, {136000, 0, 0}},
  };
  for (const Case& c : cases) {
    auto tables = testing::MakeTables(testing::kRow15);
    tables->dots.blocks[0].sizeCount = c.sizes;
    tables->dots.blocks[0].scale = c.scale;
    // The fourth column is filled with 999, so a sum that runs past the block's size count would
    // show at once.
    for (int v = 0; v < kLevels; ++v) tables->dots.blocks[0].values[v][3] = 999;  // beyond n
    auto w = std::make_unique<V1Work>();
    w->outBits = c.outBits;
    w->channelCount = 8;
    for (int k = 0; k < 8; ++k) w->inkIds[k] = testing::kRow15[k];
    ASSERT_EQ(V1LoadDotTables(*w, tables->dots, 15), HT_OK) << c.what;
    for (int set = 0; set < 8; ++set) {
      const ToneTriple& b = w->toneTables[set][kToneBody][10];
      EXPECT_EQ(b.small, c.at10.small) << c.what << " set " << set;
      EXPECT_EQ(b.medium, c.at10.medium) << c.what;
      EXPECT_EQ(b.large, c.at10.large) << c.what;
      // Body and base start equal. Later calls rebuild the body from the base, which therefore has
      // to keep the loaded values.
      EXPECT_EQ(w->toneBase[set][10].small, b.small);
      EXPECT_EQ(w->dotCount[set], c.sizes);
    }
    EXPECT_EQ(w->toneTables[8][kToneBody][10].small, 0);  // no ink of the row uses set 8
  }
}

TEST(V1ToneTables, RowsCodesAndRecordsThatDoNotFit) {
  // One input is altered at a time and then restored. The final successful load shows that each
  // refusal came from its own change and left nothing behind that blocks a later load.
  auto tables = testing::MakeTables(testing::kRow15);
  auto w = std::make_unique<V1Work>();
  w->outBits = 2;
  w->channelCount = 8;
  for (int k = 0; k < 8; ++k) w->inkIds[k] = testing::kRow15[k];
  // Row 22's own map has no set for code 1.
  EXPECT_EQ(V1LoadDotTables(*w, tables->dots, 22), HT_ERR_MODE);
  w->inkIds[7] = 17;  // no set
  EXPECT_EQ(V1LoadDotTables(*w, tables->dots, 15), HT_ERR_MODE);
  w->inkIds[7] = 16;  // a set, but no record
  EXPECT_EQ(V1LoadDotTables(*w, tables->dots, 15), HT_ERR_MODE);
  w->inkIds[7] = 15;
  // The scale is a divisor, so zero has to be refused before any value is scaled.
  tables->dots.blocks[0].scale = 0;
  EXPECT_EQ(V1LoadDotTables(*w, tables->dots, 15), HT_ERR_MODE);
  tables->dots.blocks[0].scale = 4080;
  tables->dots.records[2].blockIndex = 1;  // only one block
  EXPECT_EQ(V1LoadDotTables(*w, tables->dots, 15), HT_ERR_MODE);
  tables->dots.records[2].blockIndex = 0;
  // Too many channels is a parameter error, unlike the mode errors given for data that does not
  // match.
  w->channelCount = 11;
  EXPECT_EQ(V1LoadDotTables(*w, tables->dots, 15), HT_ERR_PARAM);
  w->channelCount = 8;
  EXPECT_EQ(V1LoadDotTables(*w, tables->dots, 15), HT_OK);
}

// Creation succeeds in all five cases, so both refusals come from loading. Edge mode 5 is refused
// with two bits in this table, while the lock word is refused with one bit and accepted with two.
TEST(V1Load, ScreenStepSetsZonesAndRefusesEdgeModeFiveAndLockWord) {
  testing::LiveBlockGuard guard;
  struct Case {
    int32_t edgeMode, lockWord, outBits, expected;
  } cases[] = {{0, 0, 2, HT_OK}, {3, 0, 1, HT_OK}, {5, 0, 2, HT_ERR_MODE},
               {0, 1, 1, HT_ERR_MODE}, {0, 1, 2, HT_OK}};
  for (const Case& c : cases) {
    auto tables = testing::MakeTables(testing::kRow15);
    tables->dots.edgeMode = c.edgeMode;
    EngineParams p = testing::MakeParams(15, 9, c.outBits);
    p.lockWord = c.lockWord;
    testing::EngineHolder h;
    ASSERT_EQ(testing::CreateEngine(&h, p, tables.get()), HT_OK);
    EXPECT_EQ(testing::LoadEngine(&h, testing::Screen8()), c.expected) << c.edgeMode;
    if (c.expected != HT_OK) continue;
    const V1Work& w = h.w();
    EXPECT_EQ(w.edgeMode, c.edgeMode);
    // This is one below the largest 32-bit value, so it works as a limit that no position reaches
    // and still leaves room to add one.
    EXPECT_EQ(w.vZone[3], 2147483646);
    EXPECT_EQ(w.vBounds[5], 2147483646);
    EXPECT_EQ(w.vBounds[2], 0);
    // The work object only borrows this pointer; the matrix stays owned by the engine's screen
    // block.
    EXPECT_EQ(w.screenMatrix, h.e().blocks[BLOCK_SCREEN].pointer);
    // Row 15 has eight channels, so entries 8 and 9 stay zero.
    for (int k = 0; k < 10; ++k) EXPECT_EQ(w.rowRoutine[k], k < 8 ? 1 : 0);
  }
}

}  // namespace
}  // namespace dotgen
