/* A driver's first program against an installed dotgen: load the installed data
   module, create a context, halftone a grey line, end the context, and reach every
   export under both its names. Prints "ok" and exits 0 only if all of that works. */
#include <dotgen/dotgen.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Returns 1 so that main can print the reason and set the exit code in one statement. */
static int fail(const char *what, long value) {
  fprintf(stderr, "consumer: %s (%ld)\n", what, value);
  return 1;
}

int main(int argc, char **argv) {
  FILE *f;
  long size;
  void *image;
  TableSetParams tableSet;
  EngineParams engine;
  HtInitParams init;
  HtContext *context = NULL;
  /* One input line of 256 bytes, and eight output rows of 64 * 2 / 8 = 16 bytes, enough for 64
     dots at the 2 bits set in outBits. */
  uint8_t input[64 * 4], output[8][64 * 2 / 8];
  const uint8_t *inRows[2];
  uint8_t *outRows[2];
  int32_t status, dots = 0, i;
  /* Every export and alias, resolved by the linker against the installed library. */
  const void *exports[] = {
      (const void *)VuveInit,        (const void *)VuveGetE3Slut,
      (const void *)VuveEnd,         (const void *)Halftone,
      (const void *)HalftonePageEnd, (const void *)VuveWorkSize,
      (const void *)HalftoneOutColorOrder, (const void *)HalftoneOutColorNum,
      (const void *)_A_VuveEnd_4,    (const void *)_A_VuveGetE3Slut_20,
      (const void *)_A_VuveInit_12,  (const void *)_A_VuveWorkSize_4,
      (const void *)_A_Halftone_44,  (const void *)_A_HalftoneOutColorNum_4,
      (const void *)_A_HalftoneOutColorOrder_16, (const void *)_A_HalftonePageEnd_4};

  if (argc != 2) return fail("usage: consumer DOTTAB.RES", argc);
  /* A name the library lacks already stops the link; this loop reports the index, 0 to 15, of one
     that is null at run time. */
  for (i = 0; i < (int32_t)(sizeof exports / sizeof exports[0]); ++i) {
    if (exports[i] == NULL) return fail("an export is missing", i);
  }
  f = fopen(argv[1], "rb");
  if (f == NULL) return fail("cannot open the data module", 0);
  fseek(f, 0, SEEK_END);
  size = ftell(f);
  fseek(f, 0, SEEK_SET);
  image = malloc((size_t)size);
  if (image == NULL || fread(image, 1, (size_t)size, f) != (size_t)size) {
    return fail("cannot read the data module", size);
  }
  fclose(f);

  /* Zeroing leaves dualTableSets at 0 and the directory null, so only table set A is built and
     tableSetB may stay null. */
  memset(&tableSet, 0, sizeof tableSet);
  memset(&engine, 0, sizeof engine);
  memset(&init, 0, sizeof init);
  /* Any docType but 7 selects the classic table set, and with it Engine V1. */
  tableSet.docType = 4;
  tableSet.mediaNumber = 100; /* PlainPaper */
  engine.halftoneKind = 3;
  engine.inputKind = 4;
  engine.inkSetRow = 15;
  engine.hRes = 720;
  engine.vRes = 720;
  engine.outBits = 2;
  engine.maxWidth = 64;
  init.tableSetA = &tableSet;
  init.engineParams = &engine;
  init.dataModule = image;

  /* Row 15 is also the inkSetRow given to the engine. Both names are called, so the alias is
     proved to run, not just to link. */
  if (HalftoneOutColorNum(15) != 8 || _A_HalftoneOutColorNum_4(15) != 8) {
    return fail("ink-set row 15 does not have 8 planes", HalftoneOutColorNum(15));
  }
  status = VuveInit(&context, 1, &init);
  if (status != HT_OK) return fail("VuveInit", status);
  if (VuveWorkSize(context) == 0) return fail("VuveWorkSize", 0);
  memset(input, 128, sizeof input);
  memset(output, 0, sizeof output);
  inRows[0] = inRows[1] = input;
  outRows[0] = output[0];
  outRows[1] = output[4];
  status = Halftone(context, inRows, outRows, 64 * 2 / 8, 0, 64, 0, 2, 0, 0, 0);
  if (status != HT_OK) return fail("Halftone", status);
  /* Counts non-zero bytes, not dots: one byte holds four 2-bit dots. The buffer was cleared first,
     so a non-zero byte can only come from Halftone. */
  for (i = 0; i < (int32_t)sizeof output; ++i) dots += ((const uint8_t *)output)[i] != 0;
  if (dots == 0) return fail("a grey line gave no dots", 0);
  status = HalftonePageEnd(context);
  if (status != HT_OK) return fail("HalftonePageEnd", status);
  /* Ends the context through the alias, which must accept a context made under the plain name. The
     module image is freed only afterwards. */
  status = _A_VuveEnd_4(context);
  if (status != HT_OK) return fail("VuveEnd", status);
  free(image);
  printf("ok\n");
  return 0;
}
