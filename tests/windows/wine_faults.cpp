// The memory layer's fault switch in the Windows form, run under Wine: the library is
// linked in (global memory behind the layer) and the data modules are loaded with
// LoadLibraryA. For every setting, the n-th allocation and then the n-th lock of a
// context creation fails, n = 1, 2, ... until a creation gets through; each failed
// creation reports the fault and leaves no block behind.
//
//   wine_faults.exe DLL_FOLDER
//
// Prints one line per failed check and "N passed, N failed"; exits 1 on any failure.
#include <windows.h>

#include <cstdio>
#include <string>

#include "plane_runs.h"
#include "platform/memory.h"

using namespace dotgen;
using namespace dotgen::windows_test;

namespace {

// The status a fault of `op` is reported with; the ink path's start and Engine V2's
// curve set report any memory fault as HT_ERR_PARAM, as the Linux suite accepts too.
bool ReportsFault(HtFaultOp op, int32_t status) {
  return status == (op == HtFaultOp::kAlloc ? HT_ERR_ALLOC : HT_ERR_LOCK) || status == HT_ERR_PARAM;
}

void Sweep(const Setting& s, const void* module, HtFaultOp op, const char* opName) {
  Blocks blocks(s, module);
  const std::string what = std::string(s.name) + ", " + opName + " fault";
  for (uint32_t n = 1; n < 100000; ++n) {
    const int64_t before = HtLiveBlocks();
    HtFaultArm(op, n);
    HtContext* context = nullptr;
    const int32_t status = VuveInit(&context, 1, &blocks.init);
    const bool fired = HtFaultFired(op);
    HtFaultReset();
    if (!fired) {
      Check(status == HT_OK && context != nullptr,
            what + ": creation without a fault gave " + std::to_string(status));
      if (context != nullptr) Check(VuveEnd(context) == HT_OK, what + ": VuveEnd");
      Check(HtLiveBlocks() == before, what + ": blocks left after VuveEnd");
      Check(n > 1, what + ": the creation never reached the layer");
      std::printf("%s: %u calls, each failed in turn\n", what.c_str(), n - 1);
      return;
    }
    Check(ReportsFault(op, status),
          what + " at call " + std::to_string(n) + " gave " + std::to_string(status));
    Check(context == nullptr, what + " at call " + std::to_string(n) + " left a handle");
    Check(HtLiveBlocks() == before, what + " at call " + std::to_string(n) + " left " +
                                        std::to_string(HtLiveBlocks() - before) + " blocks");
  }
  Check(false, what + ": the sweep did not end");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: wine_faults.exe DLL_FOLDER\n");
    return 2;
  }
  const std::string dlls = argv[1];
  HMODULE table = LoadLibraryA((dlls + "\\dottab.dll").c_str());
  HMODULE tableExt = LoadLibraryA((dlls + "\\dottab_ext.dll").c_str());
  if (table == nullptr || tableExt == nullptr) {
    std::printf("FAIL: LoadLibraryA (%lu)\n0 passed, 1 failed\n", GetLastError());
    return 1;
  }
  for (const Setting& s : kSettings) {
    const void* module = s.extended ? tableExt : table;
    Sweep(s, module, HtFaultOp::kAlloc, "allocation");
    Sweep(s, module, HtFaultOp::kLock, "lock");
  }
  return CheckSummary();
}
