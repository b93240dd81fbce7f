// Fuzzes the extended table set's load from the CMM block on: the chunk reader, the
// channel check, the tone curve, toning, the ink limit and the ink scale, driven
// through ExtendedCreate and both load steps.
//
// The last 9 input bytes are options: bytes 0 and 1 toneX and toneY (signed; both 0
// when outside the circle of 75), byte 2 gamma - 1, bytes 3 to 6 the four bends
// (signed, modulo 26), byte 7 darkLimit (minus its value modulo 51); byte 8 bit 0
// whiteCut, bit 1 layout 16 instead of 9, bits 2 to 4 the ink scale in steps of 1024
// (0: no key). The rest is the CMM block that the index text's row names.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "tableset_extended/extended_table_set.h"
#include "tableset_extended/extended_tables.h"

namespace {

constexpr size_t kOptionBytes = 9;

constexpr char kIndexText[] =
    "dottab ID table\r\n//521\r\nP\tP\r\n"
    "CMM-ID\tINK-ID\tcSMB-ID\tubec_dither\tubec_vinfo\tHalftone\tmedia\tH-RES\tV-RES\t"
    "DocType\tsubType\tOUT_BIT\tMicro\r\n"
    "41\t931\t231\t714\t697\tSCREEN\tPhotoGlossy\t720\t720\tEXTEND\t0\t2\tsize17\r\n"
    "//END\r\nAUTO\tED\tORDERED\tSCREEN\r\n100\tPlainPaper\tPhotoGlossy\r\n"
    "MONO\tTEXT\tNORMAL\tGRAPH\tBASE\tPHOTO\tPROOF\tEXTEND\tDRAFT\r\nBASE\r\n";

int32_t Signed(uint8_t b) { return static_cast<int8_t>(b); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace dotgen;
  if (size < kOptionBytes) return 0;
  const uint8_t* o = data + size - kOptionBytes;
  size -= kOptionBytes;

  ToneAdjust adjust{Signed(o[0]),      Signed(o[1]),      1 + o[2],
                    Signed(o[3]) % 26, Signed(o[4]) % 26, Signed(o[5]) % 26,
                    Signed(o[6]) % 26, -(o[7] % 51),      o[8] & 1};
  if (adjust.toneX * adjust.toneX + adjust.toneY * adjust.toneY > 75 * 75) {
    adjust.toneX = 0;
    adjust.toneY = 0;
  }
  const int32_t scale = 1024 * ((o[8] >> 2) & 7);
  struct {
    intptr_t count;
    HtKeyedEntry entry[2];
  } directory = {scale != 0 ? 1 : 0, {{HT_KEY_INK_SCALE, &scale}, {0, nullptr}}};

  TableSetParams params{};
  params.docType = 7;
  params.mediaNumber = 101;
  params.toneAdjust = &adjust;
  params.directory = reinterpret_cast<const KeyedDirectory*>(&directory);
  EngineParams engine{};
  engine.halftoneKind = 3;
  engine.inputKind = 4;
  engine.inkSetRow = (o[8] & 2) ? 16 : 9;
  engine.hRes = 720;
  engine.vRes = 720;
  engine.outBits = 2;

  const int64_t live = HtLiveBlocks();
  void* impl = nullptr;
  int32_t next = -1;
  if (ExtendedCreate(params, engine, &next, &impl) != HT_OK || next != 0) std::abort();
  const auto* text = reinterpret_cast<const uint8_t*>(kIndexText);
  if (ExtendedLoad(impl, {text, sizeof kIndexText - 1}, &next) != HT_OK || next != 41) {
    std::abort();
  }
  const int32_t status = ExtendedLoad(impl, {data, size}, &next);
  if (status != HT_OK && status != HT_ERR_MODE && status != HT_ERR_PARAM) std::abort();
  const auto& t = *static_cast<const ExtendedTables*>(ExtendedHandOver(impl));
  if (status == HT_OK) {
    if (next != -1 || ExtendedLoad(impl, {data, size}, &next) != HT_ERR_MODE) std::abort();
    // A scaled table never exceeds the scale's cap.
    const int32_t used = t.inkHeader.rowCount * t.inkHeader.channelCount;
    for (int32_t i = 0; i < used && scale > 1024; ++i) {
      if (t.inkTable[i] > 65280) std::abort();
    }
  }
  volatile uint32_t sum = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(&t);
  for (size_t i = 0; i < sizeof t; ++i) sum = sum + bytes[i];
  if (ExtendedDestroy(impl) != HT_OK || HtLiveBlocks() != live) std::abort();
  return 0;
}
