// Halftoning end to end through the exports over the delivered data module: dot counts
// of flat input against the threshold matrix, page repeatability, resolution sub-modes
// and band splitting.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "api/context.h"
#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "engine_v1/engine_v1_internal.h"
#include "idtable/id_table.h"
#include "kernel_fixture.h"
#include "engine_v1/kernel_ops.h"
#include "support/delivered_module.h"
#include "support/host_params.h"
#include "support/live_blocks.h"

namespace dotgen {
namespace {

using testing::DeliveredRows;
using testing::HostParams;

// First ID-table row with these resolutions and bits; null when none.
const IdTableRow* RowFor(int32_t hRes, int32_t vRes, int32_t bits) {
  int32_t count = 0;
  const IdRowStore& store = DeliveredRows(&count);
  for (int32_t r = 0; r < count; ++r) {
    const IdTableRow& row = store.rows[r];
    if (row.hRes == hRes && row.vRes == vRes && row.outBit == bits) return &row;
  }
  return nullptr;
}

// Bytes per input pixel of each input kind.
int32_t BytesPerPixel(int32_t inputKind) {
  switch (inputKind) {
    case 4:
      return 4;
    case 9:
      return 8;
    case 12:
      return 5;
    default:
      return 9;
  }
}

// Tone table set of output slot k (slots 0..2 use sets 1..3, slot 3 set 0).
int32_t ToneSetOfSlot(int32_t k) { return k < 3 ? k + 1 : k == 3 ? 0 : k; }

// One context over the delivered module, and a page of output planes it fills.
struct Job {
  std::unique_ptr<HostParams> p;
  HtContext* context = nullptr;
  int32_t bits = 0, inputKind = 0, planes = 0, width = 0, stride = 0;

  int32_t Create(int32_t hRes, int32_t vRes, int32_t outBits, int32_t inkSetRow, int32_t kind,
                 int32_t maxWidth) {
    const IdTableRow* row = RowFor(hRes, vRes, outBits);
    if (row == nullptr) return -1;
    p = std::make_unique<HostParams>(test::ModuleImage());
    p->init.tableSetB = nullptr;
    p->engine.halftoneKind = row->halftoneIndex;
    p->engine.inputKind = kind;
    p->engine.inkSetRow = inkSetRow;
    p->engine.hRes = row->hRes;
    p->engine.vRes = row->vRes;
    p->engine.outBits = row->outBit;
    p->engine.maxWidth = maxWidth;
    p->tableSetA.mediaNumber = row->mediaNumber;
    p->tableSetA.subType = row->subType;
    p->tableSetA.docType = 4;
    bits = outBits;
    inputKind = kind;
    planes = HalftoneOutColorNum(inkSetRow);
    return VuveInit(&context, 1, &p->init);
  }
  ~Job() {
    if (context != nullptr) {
      EXPECT_EQ(VuveEnd(context), HT_OK);
    }
  }
  V1Work& Work() { return *static_cast<EngineV1*>(context->engine->impl)->work; }
  int32_t Mw() { return Work().screen[kScreenWidth]; }
  int32_t Mh() { return Work().screen[kScreenHeight]; }

  // Halftones lines [0, height) of `input` (width pixels per line) with `rowsPerCall`
  // lines per call; returns the output, line by line, planes of one line side by side.
  std::vector<uint8_t> Page(const std::vector<uint8_t>& input, int32_t w, int32_t height,
                            int32_t rowsPerCall, int32_t* status) {
    width = w;
    stride = (w * bits + 7) / 8;
    const size_t lineBytes = size_t(stride) * planes;
    std::vector<uint8_t> out(lineBytes * height, 0);
    const size_t inLine = size_t(w) * BytesPerPixel(inputKind);
    *status = HT_OK;
    for (int32_t y = 0; y < height && *status == HT_OK; y += rowsPerCall) {
      const int32_t rows = y + 1 < height ? rowsPerCall : 1;
      const uint8_t* in[2] = {&input[inLine * y], &input[inLine * (y + rows - 1)]};
      uint8_t* dst[2] = {&out[lineBytes * y], &out[lineBytes * (y + rows - 1)]};
      *status = Halftone(context, in, dst, stride, 0, w, 0, rows, y, 0, 0);
    }
    return out;
  }

  // Code of pixel x in plane k of line y of a page.
  int32_t Code(const std::vector<uint8_t>& page, int32_t y, int32_t k, int32_t x) const {
    const int32_t perByte = 8 / bits;
    const uint8_t b = page[(size_t(y) * planes + k) * stride + x / perByte];
    return (b >> (8 - bits * (1 + x % perByte))) & ((1 << bits) - 1);
  }
};

// Input of one level in every channel of every pixel.
std::vector<uint8_t> FlatInput(int32_t kind, int32_t width, int32_t height, uint8_t v) {
  return std::vector<uint8_t>(size_t(width) * height * BytesPerPixel(kind), v);
}

// Four-colorant input with smooth gradients, hard edges and noise-free white.
std::vector<uint8_t> PhotoInput(int32_t width, int32_t height) {
  std::vector<uint8_t> in(size_t(width) * height * 4);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* px = &in[(size_t(y) * width + x) * 4];
      px[0] = static_cast<uint8_t>(x * 255 / (width - 1));
      px[1] = static_cast<uint8_t>((y * 7 + x / 3) & 0xFF);
      px[2] = ((x / 16 + y / 8) & 1) ? 200 : 30;  // edges of 170 between tiles
      px[3] = static_cast<uint8_t>(x < width / 4 ? 0 : (x * y) % 97);
    }
  }
  return in;
}

struct Served {
  int32_t hRes, vRes, bits, inkSetRow, kind;
};

// Every combination of bits, sub-mode and separated input kind that the module serves.
const Served kSeparated[] = {
    {720, 720, 2, 15, 9},  {1440, 720, 2, 15, 9},  {720, 720, 1, 15, 9},  {1440, 720, 1, 15, 9},
    {720, 720, 2, 20, 13}, {1440, 720, 2, 20, 13}, {720, 720, 1, 20, 13}, {1440, 720, 1, 20, 13},
};

TEST(HalftoneEndToEnd, FlatInputOverOneMatrixPeriodGivesTheMatrixCountsPerInk) {
  testing::LiveBlockGuard guard;
  for (const Served& s : kSeparated) {
    for (int v : {0, 1, 40, 128, 200, 255}) {
      SCOPED_TRACE(::testing::Message() << s.hRes << "x" << s.vRes << " bits " << s.bits << " kind "
                                        << s.kind << " level " << v);
      Job job;
      ASSERT_EQ(job.Create(s.hRes, s.vRes, s.bits, s.inkSetRow, s.kind, 4096), HT_OK);
      const int32_t mw = job.Mw(), mh = job.Mh();
      ASSERT_GT(mw, 0);
      ASSERT_LE(mw, 4096);
      int32_t status = 0;
      const std::vector<uint8_t> page =
          job.Page(FlatInput(s.kind, mw, mh, static_cast<uint8_t>(v)), mw, mh, 2, &status);
      ASSERT_EQ(status, HT_OK);
      const V1Work& w = job.Work();
      ASSERT_EQ(job.planes, w.channelCount);
      for (int32_t k = 0; k < job.planes; ++k) {
        // A dot of a size prints where the matrix entry is below that size's threshold;
        // one bit prints where it is below the large threshold.
        const ToneTriple t = w.toneTables[ToneSetOfSlot(k)][kToneBody][v];
        int64_t predicted[4] = {};
        for (int32_t i = 0; i < mw * mh; ++i) {
          const int32_t m = w.screenMatrix[i];
          int32_t code = 0;
          if (s.bits == 1) {
            code = t.large > m;
          } else {
            code = t.large > m ? 3 : t.medium > m ? 2 : t.small > m ? 1 : 0;
          }
          ++predicted[code];
        }
        int64_t seen[4] = {};
        for (int32_t y = 0; y < mh; ++y)
          for (int32_t x = 0; x < mw; ++x) ++seen[job.Code(page, y, k, x)];
        for (int c = 0; c < 4; ++c)
          EXPECT_EQ(seen[c], predicted[c]) << "plane " << k << " code " << c;
        // Full input prints in every plane, so the counts above are not all zero.
        if (v == 255) {
          EXPECT_LT(predicted[0], int64_t{mw} * mh) << "plane " << k;
        }
      }
    }
  }
}

// Separated eight- or nine-ink input derived from the colorant picture.
std::vector<uint8_t> SeparatedInput(int32_t kind, int32_t width, int32_t height) {
  const std::vector<uint8_t> photo = PhotoInput(width, height);
  const int32_t bpp = BytesPerPixel(kind);
  std::vector<uint8_t> in(size_t(width) * height * bpp);
  for (size_t px = 0; px < size_t(width) * height; ++px)
    for (int32_t i = 0; i < bpp; ++i)
      in[px * bpp + i] = static_cast<uint8_t>(photo[px * 4 + i % 4] ^ (i * 37));
  return in;
}

bool LinesEqual(const Job& job, const std::vector<uint8_t>& a, int32_t ya,
                const std::vector<uint8_t>& b, int32_t yb) {
  const size_t bytes = size_t(job.stride) * job.planes;
  return std::memcmp(&a[bytes * ya], &b[bytes * yb], bytes) == 0;
}

// Pages of the colorant picture: repeated after a page end, changed by the noise
// without one, except in the white strip where every noise offset meets the same node.
TEST(HalftoneEndToEnd, PageEndRepeatsThePageAndNoiseChangesTheNextWithoutIt) {
  testing::LiveBlockGuard guard;
  constexpr int32_t kW = 512, kH = 48, kWhite = kW / 8;
  for (int32_t bits : {1, 2}) {
    for (int32_t kind : {4, 9}) {
      SCOPED_TRACE(::testing::Message() << "bits " << bits << " kind " << kind);
      Job job;
      ASSERT_EQ(job.Create(1440, 720, bits, 15, kind, kW), HT_OK);
      std::vector<uint8_t> in = kind == 4 ? PhotoInput(kW, kH) : SeparatedInput(kind, kW, kH);
      if (kind == 4) {
        for (int32_t y = 0; y < kH; ++y) std::memset(&in[size_t(y) * kW * 4], 0, kWhite * 4);
      }
      int32_t status = 0;
      const std::vector<uint8_t> first = job.Page(in, kW, kH, 2, &status);
      ASSERT_EQ(status, HT_OK);
      const std::vector<uint8_t> second = job.Page(in, kW, kH, 2, &status);
      ASSERT_EQ(status, HT_OK);
      ASSERT_EQ(HalftonePageEnd(job.context), HT_OK);
      ASSERT_EQ(HalftonePageEnd(job.context), HT_OK);  // twice is as once
      const std::vector<uint8_t> third = job.Page(in, kW, kH, 2, &status);
      ASSERT_EQ(status, HT_OK);
      EXPECT_TRUE(first == third) << "a page after a page end repeats the first page";
      int64_t changed = 0, changedInWhite = 0, dotsInWhite = 0;
      for (int32_t y = 0; y < kH; ++y) {
        for (int32_t k = 0; k < job.planes; ++k) {
          for (int32_t x = 0; x < kW; ++x) {
            const bool differs = job.Code(first, y, k, x) != job.Code(second, y, k, x);
            changed += differs;
            if (x < kWhite) {
              changedInWhite += differs;
              dotsInWhite += job.Code(first, y, k, x) != 0;
            }
          }
        }
      }
      if (kind == 4) {
        EXPECT_GT(changed, 0) << "the second page draws other noise";
        EXPECT_EQ(changedInWhite, 0);
        EXPECT_EQ(dotsInWhite, 0) << "white input prints nothing";
      } else {
        EXPECT_EQ(changed, 0) << "separated input takes no noise";
      }
    }
  }
}

// The one-bit kernels serve the 2:1 resolution ratio with the same body as 1:1: the same
// context gives the same bits with either sub-mode. The ID table's 1440x720 rows
// indeed give sub-mode 2, its 720x720 rows sub-mode 0.
TEST(HalftoneEndToEnd, SubModeTwoEqualsSubModeZero) {
  testing::LiveBlockGuard guard;
  constexpr int32_t kW = 256, kH = 32;
  for (int32_t bits : {1, 2}) {
    for (int32_t kind : {4, 9}) {
      SCOPED_TRACE(::testing::Message() << "bits " << bits << " kind " << kind);
      Job wide;
      ASSERT_EQ(wide.Create(1440, 720, bits, 15, kind, kW), HT_OK);
      EXPECT_EQ(wide.Work().subMode, 2);
      Job job;
      ASSERT_EQ(job.Create(720, 720, bits, 15, kind, kW), HT_OK);
      ASSERT_EQ(job.Work().subMode, 0);
      const std::vector<uint8_t> in = kind == 4 ? PhotoInput(kW, kH) : SeparatedInput(kind, kW, kH);
      int32_t status = 0;
      const std::vector<uint8_t> square = job.Page(in, kW, kH, 2, &status);
      ASSERT_EQ(status, HT_OK);
      ASSERT_EQ(HalftonePageEnd(job.context), HT_OK);
      job.Work().subMode = 2;
      const std::vector<uint8_t> doubled = job.Page(in, kW, kH, 2, &status);
      ASSERT_EQ(status, HT_OK);
      EXPECT_TRUE(square == doubled);
      EXPECT_NE(square, std::vector<uint8_t>(square.size(), 0)) << "the page prints";
    }
  }
}

// A two-line call equals two one-line calls on its first line. A one-line call on an
// odd line takes the threshold row of the line above it (matrix rows go by pairs), so
// the second line of a pair differs.
TEST(HalftoneEndToEnd, OneLineCallsMatchTheFirstLineOfTwoLineCalls) {
  testing::LiveBlockGuard guard;
  constexpr int32_t kW = 320, kH = 32;
  for (int32_t bits : {1, 2}) {
    for (int32_t kind : {4, 9, 13}) {
      SCOPED_TRACE(::testing::Message() << "bits " << bits << " kind " << kind);
      Job job;
      ASSERT_EQ(job.Create(1440, 720, bits, kind == 13 ? 20 : 15, kind, kW), HT_OK);
      std::vector<uint8_t> in;
      const size_t line = size_t(kW) * BytesPerPixel(kind);
      if (kind == 4) {
        // Colorant values on grid positions meet one node whatever the noise offset;
        // both lines of a pair are equal so that one-line calls see the same blocks.
        std::vector<uint8_t> grid;
        for (int v = 0; v < 256; ++v)
          if (job.Work().gridCurve[v] % 256 == 0) grid.push_back(static_cast<uint8_t>(v));
        ASSERT_GE(grid.size(), 8u);
        in.resize(line * kH);
        for (int32_t y = 0; y < kH; ++y)
          for (int32_t x = 0; x < kW; ++x)
            for (int32_t c = 0; c < 4; ++c)
              in[y * line + x * 4 + c] =
                  grid[((x / 10) * 5 * (c + 1) + (y / 2) * 3 + c) % grid.size()];
      } else {
        in = SeparatedInput(kind, kW, kH);
        // Second line of every pair equal to the first, as above.
        for (int32_t y = 1; y < kH; y += 2) std::memcpy(&in[y * line], &in[(y - 1) * line], line);
      }
      int32_t status = 0;
      const std::vector<uint8_t> pairs = job.Page(in, kW, kH, 2, &status);
      ASSERT_EQ(status, HT_OK);
      ASSERT_EQ(HalftonePageEnd(job.context), HT_OK);
      const std::vector<uint8_t> singles = job.Page(in, kW, kH, 1, &status);
      ASSERT_EQ(status, HT_OK);
      int32_t oddDiffers = 0;
      for (int32_t y = 0; y < kH; y += 2) {
        EXPECT_TRUE(LinesEqual(job, pairs, y, singles, y)) << "line " << y;
        EXPECT_TRUE(LinesEqual(job, singles, y, singles, y + 1)) << "line " << y + 1;
        oddDiffers += !LinesEqual(job, pairs, y + 1, singles, y + 1);
      }
      EXPECT_GT(oddDiffers, 0) << "two-line calls use the odd matrix rows";
    }
  }
}

// The same pages through contexts created under each DOTGEN_KERNELS level this machine runs:
// every output byte equals the plain forms' (colorant input with an odd width, eight- and
// nine-ink input; one and two lines per call; both bit depths).
TEST(HalftoneEndToEnd, EveryKernelLevelGivesThePlainPage) {
  testing::LiveBlockGuard guard;
  constexpr int32_t kH = 24;
  constexpr const char* kNames[kKernelLevelCount] = {"plain", "sse4.1", "avx2"};
  const int32_t top = static_cast<int32_t>(MachineKernelLevel());
  for (int32_t bits : {1, 2}) {
    for (int32_t kind : {4, 9, 13}) {
      const int32_t w = kind == 4 ? 1001 : 1000;
      const std::vector<uint8_t> in = kind == 4 ? PhotoInput(w, kH) : SeparatedInput(kind, w, kH);
      for (int32_t rowsPerCall : {1, 2}) {
        SCOPED_TRACE(::testing::Message()
                     << "bits " << bits << " kind " << kind << " lines/call " << rowsPerCall);
        std::vector<uint8_t> plain;
        for (int32_t level = 0; level <= top; ++level) {
          testing::KernelsVariable variable(kNames[level]);
          Job job;
          ASSERT_EQ(job.Create(1440, 720, bits, kind == 13 ? 20 : 15, kind, w), HT_OK);
          ASSERT_NE(job.Work().ops, nullptr);
          EXPECT_EQ(static_cast<int32_t>(job.Work().ops->level), level);
          int32_t status = 0;
          const std::vector<uint8_t> page = job.Page(in, w, kH, rowsPerCall, &status);
          ASSERT_EQ(status, HT_OK);
          if (level == 0) {
            plain = page;
            EXPECT_NE(plain, std::vector<uint8_t>(plain.size(), 0)) << "the page prints";
          } else {
            EXPECT_TRUE(page == plain) << kNames[level];
          }
        }
      }
    }
  }
}

// Five-ink output (ink-set row 22) is what five-ink input (kind 12) is for; the
// delivered module's dot tables carry no records for that row's ink codes.
TEST(HalftoneEndToEnd, FiveInkRowIsNotServedByTheModule) {
  testing::LiveBlockGuard guard;
  for (int32_t bits : {1, 2}) {
    Job job;
    EXPECT_EQ(job.Create(720, 720, bits, 22, 12, 64), HT_ERR_MODE);
    EXPECT_EQ(job.context, nullptr);
  }
}

}  // namespace
}  // namespace dotgen
