/* The public header compiles as strict C99 and its blocks are usable from C. */
#include "dotgen/dotgen.h"

int dotgen_header_c99_check(void) {
  TableSetParams tableSet = {0};
  EngineParams engine = {0};
  HtInitParams init = {0};
  init.tableSetA = &tableSet;
  init.engineParams = &engine;
  return HalftoneOutColorNum(engine.inkSetRow) + (init.dualTableSets == 0 ? 0 : 1);
}
