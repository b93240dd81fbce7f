// The Windows test host, run under Wine: loads dotgen.dll and the data modules with
// LoadLibraryA and checks, through the exports only,
//   - every export by ordinal and by name: ordinals 1 to 8 are the plain names,
//     9 to 16 the decorated aliases, each alias the same address as its plain name;
//   - every setting's planes byte for byte against the Linux build's (the reference
//     folder), through the plain exports and through the aliases;
//   - a GlobalAlloc fault at every allocation of a context creation: the creation
//     reports it (257) and leaves no global-memory block behind;
//   - modules without the tables: creation refuses with HT_ERR_RESOURCE.
//
//   wine_host.exe DLL_FOLDER REFERENCE_FOLDER OUTPUT_FOLDER
//
// Prints one line per failed check and "N passed, N failed"; exits 1 on any failure.
#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plane_runs.h"

using namespace dotgen::windows_test;

// The host's blocks as the 32-bit interface lays them out: one 32-bit word per field,
// in order, with no padding.
static_assert(sizeof(void*) == 4 && sizeof(intptr_t) == 4);
static_assert(sizeof(HtInitParams) == 9 * 4 && offsetof(HtInitParams, dataModule) == 8 * 4);
static_assert(sizeof(TableSetParams) == 16 * 4 && offsetof(TableSetParams, directory) == 14 * 4 &&
              offsetof(TableSetParams, toneAdjust) == 15 * 4);
static_assert(sizeof(EngineParams) == 20 * 4 && offsetof(EngineParams, lockWord) == 19 * 4);
static_assert(sizeof(ToneAdjust) == 9 * 4);
static_assert(sizeof(HtKeyedEntry) == 2 * 4 && offsetof(KeyedDirectory, entry) == 4);

namespace {

struct ExportName {
  int ordinal;
  const char* plain;
  int aliasOrdinal;
  const char* alias;
  int argumentBytes;
  int32_t resultOfZeros;  // the result when every argument word is 0
};
const ExportName kExports[] = {
    {1, "VuveInit", 11, "_A_VuveInit@12", 12, HT_ERR_PARAM},
    {2, "VuveEnd", 9, "_A_VuveEnd@4", 4, HT_OK},
    {3, "Halftone", 13, "_A_Halftone@44", 44, HT_ERR_PARAM},
    {4, "HalftonePageEnd", 16, "_A_HalftonePageEnd@4", 4, HT_ERR_PARAM},
    {5, "VuveWorkSize", 12, "_A_VuveWorkSize@4", 4, 0},
    {6, "HalftoneOutColorOrder", 15, "_A_HalftoneOutColorOrder@16", 16, HT_ERR_PARAM},
    {7, "HalftoneOutColorNum", 14, "_A_HalftoneOutColorNum@4", 4, -1},  // -1: not looked at
    {8, "VuveGetE3Slut", 10, "_A_VuveGetE3Slut@20", 20, HT_ERR_PARAM},
};

// Calls f with `words` zero argument words pushed and gives how many bytes of them are
// still on the stack when it returns: 0 when the called function removed them.
uint32_t BytesLeftOnStack(FARPROC f, uint32_t words, int32_t* result) {
  uint32_t before = 0, after = 0;
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "1: pushl $0\n\t"
      "loop 1b\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%edi\n\t"
      "movl %%esi, %%esp\n\t"
      : "=&S"(before), "=&D"(after), "=a"(*result), "+c"(words)
      : "b"(f)
      : "edx", "memory", "cc");
  return before - after;
}

FARPROC ByOrdinal(HMODULE m, int ordinal) { return GetProcAddress(m, MAKEINTRESOURCEA(ordinal)); }

// The eight exports from their ordinals 1 to 8, or from the aliases' names.
Exports TakeExports(HMODULE m, bool aliases) {
  FARPROC p[8];
  for (int i = 0; i < 8; ++i) {
    p[i] = aliases ? GetProcAddress(m, kExports[i].alias) : ByOrdinal(m, kExports[i].ordinal);
  }
  Exports e;
  e.init = reinterpret_cast<decltype(e.init)>(reinterpret_cast<void*>(p[0]));
  e.end = reinterpret_cast<decltype(e.end)>(reinterpret_cast<void*>(p[1]));
  e.halftone = reinterpret_cast<decltype(e.halftone)>(reinterpret_cast<void*>(p[2]));
  e.pageEnd = reinterpret_cast<decltype(e.pageEnd)>(reinterpret_cast<void*>(p[3]));
  e.workSize = reinterpret_cast<decltype(e.workSize)>(reinterpret_cast<void*>(p[4]));
  e.colorOrder = reinterpret_cast<decltype(e.colorOrder)>(reinterpret_cast<void*>(p[5]));
  e.colorNum = reinterpret_cast<decltype(e.colorNum)>(reinterpret_cast<void*>(p[6]));
  e.getE3Slut = reinterpret_cast<decltype(e.getE3Slut)>(reinterpret_cast<void*>(p[7]));
  return e;
}

void CheckExportTable(HMODULE m) {
  for (const ExportName& x : kExports) {
    const FARPROC byName = GetProcAddress(m, x.plain);
    const FARPROC byOrdinal = ByOrdinal(m, x.ordinal);
    const FARPROC alias = GetProcAddress(m, x.alias);
    const FARPROC aliasByOrdinal = ByOrdinal(m, x.aliasOrdinal);
    Check(byName != nullptr, std::string(x.plain) + " is exported by name");
    Check(byOrdinal == byName, std::string(x.plain) + " is ordinal " + std::to_string(x.ordinal));
    Check(alias == byName, std::string(x.alias) + " enters " + x.plain);
    Check(aliasByOrdinal == alias,
          std::string(x.alias) + " is ordinal " + std::to_string(x.aliasOrdinal));
  }
  Check(ByOrdinal(m, 17) == nullptr, "no ordinal 17");
  // Arguments are pushed and the called function removes them: the stack is where it
  // was before the pushes, through the plain name and through the alias.
  for (const ExportName& x : kExports) {
    for (const char* name : {x.plain, x.alias}) {
      const FARPROC f = GetProcAddress(m, name);
      if (f == nullptr) continue;
      int32_t result = 0;
      const uint32_t left =
          BytesLeftOnStack(f, static_cast<uint32_t>(x.argumentBytes / 4), &result);
      Check(left == 0, std::string(name) + " left " + std::to_string(left) + " bytes on the stack");
      if (x.resultOfZeros != -1) {
        Check(result == x.resultOfZeros,
              std::string(name) + " of zero arguments gave " + std::to_string(result));
      }
    }
  }
  Check(GetProcAddress(m, "_A_VuveEnd_4") == nullptr, "the ELF spelling is not exported");
}

// ---- GlobalAlloc faults: dotgen.dll's imports of GlobalAlloc and GlobalFree are
// pointed at wrappers that count live blocks and fail the armed call. ----

decltype(&GlobalAlloc) gRealAlloc = nullptr;
decltype(&GlobalFree) gRealFree = nullptr;
long gLive = 0;
long gAllocCalls = 0;
long gFailAt = 0;  // 0: no fault
bool gFired = false;

HGLOBAL WINAPI FaultyAlloc(UINT flags, SIZE_T bytes) {
  ++gAllocCalls;
  if (gFailAt != 0 && gAllocCalls == gFailAt) {
    gFired = true;
    return nullptr;
  }
  HGLOBAL h = gRealAlloc(flags, bytes);
  if (h != nullptr) ++gLive;
  return h;
}

HGLOBAL WINAPI CountingFree(HGLOBAL h) {
  HGLOBAL result = gRealFree(h);
  if (result == nullptr) --gLive;
  return result;
}

// Replaces the import-address entries of `name` (from any DLL) in module m.
bool PatchImport(HMODULE m, const char* name, void* replacement) {
  auto* base = reinterpret_cast<BYTE*>(m);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return false;
  bool patched = false;
  for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress);
       d->Name != 0; ++d) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) continue;
      DWORD old = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) {
        return false;
      }
      slots->u1.Function = reinterpret_cast<DWORD>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      patched = true;
    }
  }
  return patched;
}

// Creation with the n-th GlobalAlloc failing, n = 1, 2, ... until a creation gets
// through: each failed one reports the fault and leaves no block behind.
void SweepAllocFaults(const Exports& api, const Setting& s, const void* module) {
  Blocks blocks(s, module);
  int allocations = 0;
  for (long n = 1; n < 100000; ++n) {
    gAllocCalls = 0;
    gFailAt = n;
    gFired = false;
    const long liveBefore = gLive;
    HtContext* context = nullptr;
    const int32_t status = api.init(&context, 1, &blocks.init);
    gFailAt = 0;
    if (!gFired) {
      Check(status == HT_OK,
            std::string(s.name) + ": creation without a fault gave " + std::to_string(status));
      if (context != nullptr) Check(api.end(context) == HT_OK, std::string(s.name) + ": VuveEnd");
      Check(gLive == liveBefore, std::string(s.name) + ": blocks left after VuveEnd");
      allocations = static_cast<int>(n - 1);
      break;
    }
    // The ink path's start and Engine V2's curve set report a memory fault as 512, as
    // the Linux suite accepts too.
    Check(status == HT_ERR_ALLOC || status == HT_ERR_PARAM,
          std::string(s.name) + ": fault at allocation " + std::to_string(n) + " gave " +
              std::to_string(status));
    Check(context == nullptr, std::string(s.name) + ": a failed creation left a handle");
    Check(gLive == liveBefore, std::string(s.name) + ": fault at allocation " + std::to_string(n) +
                                   " left " + std::to_string(gLive - liveBefore) + " blocks");
  }
  Check(allocations > 0, std::string(s.name) + ": the creation allocates");
  std::printf("%s: %d allocations, each failed in turn\n", s.name, allocations);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wine_host.exe DLL_FOLDER REFERENCE_FOLDER OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string dlls = argv[1], reference = argv[2], output = argv[3];
  HMODULE engine = LoadLibraryA((dlls + "\\dotgen.dll").c_str());
  HMODULE table = LoadLibraryA((dlls + "\\dottab.dll").c_str());
  HMODULE tableExt = LoadLibraryA((dlls + "\\dottab_ext.dll").c_str());
  if (engine == nullptr || table == nullptr || tableExt == nullptr) {
    std::printf("FAIL: LoadLibraryA (%lu)\n0 passed, 1 failed\n", GetLastError());
    return 1;
  }
  CheckExportTable(engine);
  const Exports plain = TakeExports(engine, false);
  const Exports aliases = TakeExports(engine, true);

  for (const Setting& s : kSettings) {
    const void* module = s.extended ? tableExt : table;
    std::vector<uint8_t> planes, viaAliases, expected;
    std::string error;
    const bool ran = RunSetting(plain, s, module, &planes, &error);
    Check(ran, std::string(s.name) + ": " + error);
    if (!ran) continue;
    Check(WriteBytes(PlanePath(output, s), planes), std::string(s.name) + ": planes written");
    Check(ReadBytes(PlanePath(reference, s), &expected), std::string(s.name) + ": reference read");
    size_t at = 0;
    while (at < planes.size() && at < expected.size() && planes[at] == expected[at]) ++at;
    Check(planes.size() == expected.size() && at == planes.size(),
          std::string(s.name) + ": planes differ from the Linux build's at byte " +
              std::to_string(at) + " of " + std::to_string(planes.size()));
    Check(RunSetting(aliases, s, module, &viaAliases, &error) && viaAliases == planes,
          std::string(s.name) + ": the aliases give the same planes");
  }

  // Tables that are not there: the host program and dotgen.dll carry no type 2000.
  for (HMODULE bad : {GetModuleHandleA(nullptr), engine}) {
    Blocks blocks(kSettings[0], bad);
    HtContext* context = nullptr;
    const long liveBefore = gLive;
    Check(plain.init(&context, 1, &blocks.init) == HT_ERR_RESOURCE && context == nullptr,
          "a module without tables is refused with HT_ERR_RESOURCE");
    Check(gLive == liveBefore, "a refused module leaves no block");
  }

  gRealAlloc = &GlobalAlloc;
  gRealFree = &GlobalFree;
  const bool hooked = PatchImport(engine, "GlobalAlloc", reinterpret_cast<void*>(&FaultyAlloc)) &&
                      PatchImport(engine, "GlobalFree", reinterpret_cast<void*>(&CountingFree));
  Check(hooked, "dotgen.dll imports GlobalAlloc and GlobalFree");
  if (hooked) {
    for (const Setting& s : kSettings) SweepAllocFaults(plain, s, s.extended ? tableExt : table);
  }
  return CheckSummary();
}
