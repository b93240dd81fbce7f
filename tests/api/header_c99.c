/* The public header compiles as strict C99 and its blocks are usable from C. */
#include "dotgen/dotgen.h"

int dotgen_header_c99_check(void) {
  TableSetParams tableSet = {0};
  EngineParams engine = {0};
  HtInitParams init = {0};
  ToneAdjust adjust = {0, 0, 100, 0, 0, 0, 0, 0, 0};
  int32_t inkScale = 2048;
  struct {
    intptr_t count;
    HtKeyedEntry entry[2];
  } directory = {1, {{HT_KEY_INK_SCALE, &inkScale}, {0, 0}}};
  tableSet.docType = 7;
  tableSet.toneAdjust = &adjust;
  tableSet.directory = (const KeyedDirectory *)&directory;
  init.tableSetA = &tableSet;
  init.engineParams = &engine;
  return HalftoneOutColorNum(engine.inkSetRow) + (init.dualTableSets == 0 ? 0 : 1) +
         (HT_KEY_CURVES != HT_KEY_TONE_BYTES ? adjust.whiteCut : 1);
}
