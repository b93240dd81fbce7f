/* dotgen: halftoning stage of an ink-jet printer driver. Public C interface. */
#ifndef DOTGEN_DOTGEN_H_
#define DOTGEN_DOTGEN_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* DOTGEN_CALL is the calling convention of every export: on 32-bit Windows the
   arguments are pushed right to left and the called function removes them (stdcall);
   elsewhere the platform's C convention. On Windows the module-definition file names
   the exports, so nothing is marked for export in the source. */
#if defined(_WIN32)
#define DOTGEN_CALL __stdcall
#define DOTGEN_EXPORT
#elif defined(__GNUC__)
#define DOTGEN_CALL
#define DOTGEN_EXPORT __attribute__((visibility("default")))
#else
#define DOTGEN_CALL
#define DOTGEN_EXPORT
#endif

/* Status words. 0 is success; every export returns one of these (or a count/size). */
#define HT_OK 0                 /* success */
#define HT_ERR_RESOURCE 1       /* data module lacks a chained resource, or unknown object kind */
#define HT_ERR_HOST_CURVES 256  /* applying the host's ink curves ran out of memory */
#define HT_ERR_ALLOC 257        /* allocating a memory block failed */
#define HT_ERR_LOCK 258         /* locking a memory block failed */
#define HT_ERR_UNLOCK 259       /* unlocking failed, or unlock-and-free got a null handle */
#define HT_ERR_FREE 260         /* freeing a memory block failed */
#define HT_ERR_PARAM 512        /* null argument, version other than 1, value out of range */
#define HT_ERR_ADJUST 513       /* three-input colour table adjustment out of range */
#define HT_ERR_ADJUST_LEVEL 514 /* three-input adjustment level outside 100..300 */
#define HT_ERR_SELECTOR 515     /* colour-table selector other than 1, 2, 3, 7 */
#define HT_ERR_MODE 768         /* settings or table form not served; call not allowed now */
#define HT_ERR_LUT_FORM 769     /* colour table has the wrong number of inputs for the input kind */
#define HT_ERR_DOT_FORM 992     /* dot table of unknown form or version */
#define HT_ERR_RELEASE (-1)     /* the platform refused to free a block */
#define HT_ERR_UNPACK (-200)    /* packed table: null argument or stream that does not decode */
#define HT_ERR_CLUT (-300)      /* packed CLUT block to reorder is malformed */

/* Key of the option byte in a KeyedDirectory; the context adds it to every table set. */
#define HT_KEY_OPTION_BYTE 0x400
/* Gamma level of three-input colour adjustments: points to an int32_t, percent 100..300
   (absent or 0: 150). */
#define HT_KEY_GAMMA_LEVEL 1
/* The host's tone tables for three-input colour adjustments: points to 768 bytes (three
   tables of 256, channels 0, 1, 2), or to bytes starting "ZEVE" with the little-endian
   offset of those 768 bytes at byte 100. */
#define HT_KEY_TONE_TABLES 256

/* Measured ink weights for a classic table set (its ink path). The value points to up
   to four records, each the bytes 'C' 'W' ':', an id byte, the values (0..127, at
   most 20) and the byte 254; the list ends with the byte 255. Every record carries
   the same id and the same number of values; any other list is ignored. */
#define HT_KEY_INK_MEASUREMENTS 512

/* Weights of the ink path's "smbrate2" rows: a count byte n, then n bytes that replace
   the start of the five default weights "22222". n of 0 keeps the defaults; n above 5
   turns the ink path off. */
#define HT_KEY_INK_WEIGHTS 513

/* Keys the extended table set reads. */
/* Ink scale: points to an int32_t in 1/1024, 128..8192 (absent: 1024). */
#define HT_KEY_INK_SCALE 768
/* Curves: uint32 length, entry count - 1 at byte 24, from byte 32 {uint32 offset, uint32 ink
   code} pairs; each offset points to 256 uint16 values (0..4080). */
#define HT_KEY_CURVES 560
/* Tone bytes: byte 1 holds n + 1 (n at most 254), the n tone bytes start at byte 3. */
#define HT_KEY_TONE_BYTES 514

/* Threads and memory.
   - A context belongs to one thread at a time: calls on one context must not overlap.
     Different contexts may be driven on different threads at the same time; they
     share nothing that changes, so each gives the dots it would give alone.
   - The data module image (HtInitParams.dataModule) is only read; any number of
     contexts on any threads may share one image. It must stay valid and unchanged
     until the last context made from it is ended.
   - HalftoneOutColorNum and HalftoneOutColorOrder keep no state and may be called from
     any thread at any time.
   - The library allocates a context's memory itself and frees it in VuveEnd; the host
     owns every parameter block, row and buffer it passes, which the library reads or
     writes only during the call. The S-LUT VuveGetE3Slut hands out belongs to the
     context and is valid until VuveEnd. See dotgen(3). */
typedef struct HtContext HtContext;

/* A keyed directory: count, then count {key, value} pairs, then one pair whose key is 0. */
typedef struct HtKeyedEntry {
  intptr_t key;
  const void *value;
} HtKeyedEntry;

typedef struct KeyedDirectory {
  intptr_t count;
  HtKeyedEntry entry[]; /* count entries, then the terminating zero key */
} KeyedDirectory;

/* Nine words of tone adjustment for the extended table set, read once at creation. */
typedef struct ToneAdjust {
  int32_t toneX;         /* 0: toning coordinates, toneX^2 + toneY^2 at most 75^2 */
  int32_t toneY;         /* 1 */
  int32_t gamma;         /* 2: at least 1 */
  int32_t midBend;       /* 3: -25 .. 25 */
  int32_t contrastBend;  /* 4: -25 .. 25 */
  int32_t shadowBend;    /* 5: -25 .. 25 */
  int32_t highlightBend; /* 6: -25 .. 25 */
  int32_t darkLimit;     /* 7: -50 .. 0 */
  int32_t whiteCut;      /* 8: 0 or 1 */
} ToneAdjust;

/* Sixteen words per table set. Word 10 = 7 selects the extended table set. */
typedef struct TableSetParams {
  int32_t adjustSelect;     /* 0: must be 0 */
  int32_t brightness;       /* 1 */
  int32_t contrast;         /* 2 */
  int32_t saturation;       /* 3 */
  int32_t offset0;          /* 4: channel offsets of three-input adjustments */
  int32_t offset1;          /* 5 */
  int32_t offset2;          /* 6 */
  int32_t subType;          /* 7: matched against the ID table */
  int32_t mediaNumber;      /* 8: matched against the ID table */
  int32_t docTypeModifier;  /* 9: 1 forces document type 4, 4 forces 0 */
  int32_t docType;          /* 10: document type; 7 selects the extended table set */
  int32_t reserved11;       /* 11: must be 0 for the classic colour tables */
  int32_t reserved12;       /* 12 */
  int32_t reserved13;       /* 13 */
  const KeyedDirectory *directory;       /* 14: host tables by key, or null */
  const struct ToneAdjust *toneAdjust;   /* 15: extended table set only */
} TableSetParams;

/* Twenty words from the host describing the engine setting. */
typedef struct EngineParams {
  int32_t halftoneKind; /* 0: halftone method index of the ID table */
  int32_t routineForm;  /* 1 */
  int32_t inputKind;    /* 2: 4 colorants; 9, 12, 13 separated inks; 0 monochrome */
  int32_t inkSetRow;    /* 3: row of the output colour order */
  int32_t hRes;         /* 4 */
  int32_t vRes;         /* 5 */
  int32_t outBits;      /* 6: 1 or 2 bits per output pixel */
  int32_t magnify;      /* 7: horizontal replication code */
  int32_t needRow1;     /* 8 */
  int32_t maxWidth;     /* 9: widest line in pixels */
  int32_t word10;
  int32_t word11;
  int32_t word12;
  int32_t word13;       /* 13: read by Engine V2 */
  int32_t word14;
  int32_t word15;
  int32_t word16;
  int32_t word17;
  int32_t word18;
  int32_t lockWord;     /* 19: must be 0 with one bit per pixel */
} EngineParams;

/* Nine words read once while a context is created. */
typedef struct HtInitParams {
  int32_t dualTableSets;                /* 1: build table sets A and B */
  const TableSetParams *tableSetA;      /* required */
  int32_t optionA;                      /* low byte: option byte of table set A */
  const TableSetParams *tableSetB;      /* required when dualTableSets is 1 */
  int32_t optionB;                      /* low byte: option byte of table set B */
  const EngineParams *engineParams;     /* required */
  int32_t postValue1;                   /* handed to the engine's post-init */
  int32_t postValue2;
  const void *dataModule;               /* the data module: on Windows its module handle,
                                           elsewhere the address of its resource image */
} HtInitParams;

/* Creates a context; *handle is null unless HT_OK is returned. version must be 1. */
DOTGEN_EXPORT int32_t DOTGEN_CALL VuveInit(HtContext **handle, int32_t version, const HtInitParams *params);

/* As VuveInit, and hands out the engine's E3 S-LUT (owned by the context). */
DOTGEN_EXPORT int32_t DOTGEN_CALL VuveGetE3Slut(HtContext **handle, const void **table, uint32_t *size,
                                                int32_t version, const HtInitParams *params);

/* Destroys a context. Null gives HT_OK. */
DOTGEN_EXPORT int32_t DOTGEN_CALL VuveEnd(HtContext *context);

/* Halftones one band of 1 or 2 lines. reserved9 and reserved10 pass to the engine. */
DOTGEN_EXPORT int32_t DOTGEN_CALL Halftone(HtContext *context, const uint8_t *const *inputRows,
                                           uint8_t *const *outputRows, int32_t planeStride,
                                           int32_t startPhase, int32_t count, int32_t startX, int32_t rows,
                                           int32_t line, intptr_t reserved9, intptr_t reserved10);

/* Ends a page: resets noise and line buffers so equal pages give equal dots. */
DOTGEN_EXPORT int32_t DOTGEN_CALL HalftonePageEnd(HtContext *context);

/* Bytes of memory the context holds; 0 for null. */
DOTGEN_EXPORT uint32_t DOTGEN_CALL VuveWorkSize(HtContext *context);

/* Writes the ink codes of the output planes; returns their number, -1 or HT_ERR_PARAM. */
DOTGEN_EXPORT int32_t DOTGEN_CALL HalftoneOutColorOrder(uint8_t *order, int32_t capacity, int32_t version,
                                                        const HtInitParams *params);

/* Number of output planes of an ink-set row; 0 outside 0..23. */
DOTGEN_EXPORT int32_t DOTGEN_CALL HalftoneOutColorNum(int32_t inkSetRow);

/* The same eight entry points under their decorated names. ELF reads "@" in a symbol
   as a version, so there "@" is spelled "_"; the Windows library exports the names
   with "@" (_A_VuveEnd@4 ...) through its module-definition file instead. */
#if !defined(_WIN32)
DOTGEN_EXPORT int32_t DOTGEN_CALL _A_VuveEnd_4(HtContext *context);
DOTGEN_EXPORT int32_t DOTGEN_CALL _A_VuveGetE3Slut_20(HtContext **handle, const void **table,
                                                      uint32_t *size, int32_t version,
                                                      const HtInitParams *params);
DOTGEN_EXPORT int32_t DOTGEN_CALL _A_VuveInit_12(HtContext **handle, int32_t version,
                                                 const HtInitParams *params);
DOTGEN_EXPORT uint32_t DOTGEN_CALL _A_VuveWorkSize_4(HtContext *context);
DOTGEN_EXPORT int32_t DOTGEN_CALL _A_Halftone_44(HtContext *context, const uint8_t *const *inputRows,
                                                 uint8_t *const *outputRows, int32_t planeStride,
                                                 int32_t startPhase, int32_t count, int32_t startX,
                                                 int32_t rows, int32_t line, intptr_t reserved9,
                                                 intptr_t reserved10);
DOTGEN_EXPORT int32_t DOTGEN_CALL _A_HalftoneOutColorNum_4(int32_t inkSetRow);
DOTGEN_EXPORT int32_t DOTGEN_CALL _A_HalftoneOutColorOrder_16(uint8_t *order, int32_t capacity,
                                                              int32_t version, const HtInitParams *params);
DOTGEN_EXPORT int32_t DOTGEN_CALL _A_HalftonePageEnd_4(HtContext *context);
#endif

#ifdef __cplusplus
}
#endif

#endif /* DOTGEN_DOTGEN_H_ */
