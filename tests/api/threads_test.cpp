// The thread rules of the header: contexts share nothing that changes, so two contexts
// driven on two threads at once give byte for byte the planes each gives alone.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "datamodule/module_file.h"
#include "dotgen/dotgen.h"
#include "support/delivered_module.h"

namespace dotgen {
namespace {

struct Job {
  int32_t row;  // ID-table row of the delivered module
  int32_t width, height, pages;
  uint8_t seed;
};

// Pixels that vary in every colorant, different for every job.
std::vector<uint8_t> JobInput(const Job& job) {
  std::vector<uint8_t> in(size_t(job.width) * job.height * 4);
  for (int32_t y = 0; y < job.height; ++y) {
    for (int32_t x = 0; x < job.width; ++x) {
      uint8_t* px = &in[(size_t(y) * job.width + x) * 4];
      px[0] = static_cast<uint8_t>(x * 255 / job.width + job.seed);
      px[1] = static_cast<uint8_t>(y * 3 + job.seed);
      px[2] = static_cast<uint8_t>((x ^ y) * job.seed);
      px[3] = static_cast<uint8_t>(x < job.width / 3 ? 0 : (x + y) % 200);
    }
  }
  return in;
}

// Halftones the job's pages on one context; the packed output of every page, or empty
// when a call fails.
std::vector<uint8_t> RunJob(const Job& job, const std::vector<uint8_t>& input) {
  int32_t count = 0;
  const IdRowStore& store = testing::DeliveredRows(&count);
  const IdTableRow& row = store.rows[job.row];
  testing::HostParams p(test::ModuleImage());
  testing::SelectDeliveredRow(row, &p);
  p.engine.maxWidth = job.width;
  const int32_t planes = HalftoneOutColorNum(15);
  const int32_t stride = (job.width * row.outBit + 7) / 8;
  const size_t lineBytes = size_t(stride) * planes;
  HtContext* context = nullptr;
  if (VuveInit(&context, 1, &p.init) != HT_OK) return {};
  std::vector<uint8_t> out(lineBytes * job.height * job.pages, 0);
  bool ok = true;
  for (int32_t page = 0; page < job.pages && ok; ++page) {
    uint8_t* dst = &out[lineBytes * job.height * page];
    for (int32_t y = 0; y < job.height && ok; y += 2) {
      const uint8_t* in[2] = {&input[size_t(y) * job.width * 4],
                              &input[size_t(y + 1) * job.width * 4]};
      uint8_t* rows[2] = {dst + lineBytes * y, dst + lineBytes * (y + 1)};
      ok = Halftone(context, in, rows, stride, 0, job.width, 0, 2, y, 0, 0) == HT_OK;
    }
    ok = ok && HalftonePageEnd(context) == HT_OK;
  }
  ok = VuveEnd(context) == HT_OK && ok;
  return ok ? out : std::vector<uint8_t>();
}

TEST(Threads, TwoContextsOnTwoThreadsGiveWhatEachGivesAlone) {
  // Different settings (720x720 and 1440x720, other media and dot tables), so that
  // any table or buffer shared by mistake would show.
  const Job jobs[2] = {{0, 480, 96, 3, 17}, {12, 736, 80, 3, 101}};
  std::vector<uint8_t> inputs[2], alone[2], together[2];
  for (int i = 0; i < 2; ++i) {
    inputs[i] = JobInput(jobs[i]);
    alone[i] = RunJob(jobs[i], inputs[i]);
    ASSERT_FALSE(alone[i].empty()) << "job " << i;
  }
  ASSERT_NE(alone[0].size(), alone[1].size());
  // Several rounds, so that the two threads overlap at many different points.
  for (int round = 0; round < 4; ++round) {
    std::thread a([&] { together[0] = RunJob(jobs[0], inputs[0]); });
    std::thread b([&] { together[1] = RunJob(jobs[1], inputs[1]); });
    a.join();
    b.join();
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(together[i] == alone[i]) << "job " << i << " in round " << round;
    }
  }
}

}  // namespace
}  // namespace dotgen
