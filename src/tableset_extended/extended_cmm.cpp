// The extended set's reading of a CMM block ("inkd", "mnch", "ctcn") and of the
// host's keyed directory (ink scale, curves, tone bytes).
//
// Chunks have no stored length: each runs to the end of the block, and every field
// is read through a ByteReader bounded by it, so a chunk that runs past the block is
// refused with HT_ERR_MODE instead of being read beyond it.
#include <cstring>

#include "platform/byte_reader.h"
#include "store/cmm_block.h"
#include "store/keyed_directory.h"
#include "tableset_extended/extended_readers.h"

namespace dotgen {
namespace {

constexpr size_t kTagBytes = 4;

// "inkd" of version "5000": 18 values; the seventh fills slots 7 and 8.
constexpr int32_t kInkd5000Values = 18;
// "inkd" of version "5100": the inkLimit slot of each ink code 0 .. 23.
constexpr int32_t kInkdSlotOfCode[24] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 22,
                                         24, 14, 15, 25, 16, 19, 17, 18, 13, 20, 23, 21};
constexpr int32_t kInkdMaxCode = 23;

// "mnch" header and limits.
constexpr int32_t kFullScaleOf[4] = {4080, 4095, 255, 65280};
constexpr int32_t kMnchMaxCount = 16;
constexpr size_t kMnchCodes = 15;  // first channel code

// "ctcn" layout.
constexpr size_t kCtcnCodes = 8;
constexpr int16_t kRangeMax = 75;
constexpr int16_t kRangeMin = -75;
constexpr int32_t kCtcnMaxCount = 16;
constexpr int32_t kCtcnFullForm = 4;

// Ink code allowed for a channel of "mnch" and "ctcn".
bool ValidChannelCode(uint8_t code) { return code <= 16 || code == 254 || code == 255; }

int32_t ReadInkd(const ByteReader& chunk, bool version5100, ExtendedTables* t) {
  if (!version5100) {
    int32_t slot = 1;
    for (int32_t i = 0; i < kInkd5000Values; ++i) {
      int16_t v = 0;
      if (!chunk.I16At(kTagBytes + 2 * static_cast<size_t>(i), &v)) return HT_ERR_MODE;
      t->inkLimit[slot++] = v;
      if (i == 6) t->inkLimit[slot++] = v;
    }
    return HT_OK;
  }
  uint8_t n = 0;
  if (!chunk.U8At(5, &n)) return HT_ERR_MODE;
  std::span<const uint8_t> codes;
  if (!chunk.BytesAt(6, n, &codes)) return HT_ERR_MODE;
  for (size_t i = 0; i < n; ++i) {
    uint16_t v = 0;
    if (codes[i] > kInkdMaxCode) return HT_ERR_MODE;  // no slot for it
    if (!chunk.U16At(6 + size_t{n} + 2 * i, &v)) return HT_ERR_MODE;
    t->inkLimit[kInkdSlotOfCode[codes[i]]] = v;
  }
  return HT_OK;
}

int32_t ReadMnch(const ByteReader& chunk, ExtendedTables* t) {
  // A later "mnch" chunk replaces an earlier one whole.
  std::memset(t->inkTable, 0, sizeof t->inkTable);
  uint8_t head1 = 0, channels = 0, count = 0, head2 = 0, selector = 0;
  int16_t rows = 0, gamma = 0;
  if (!chunk.U8At(4, &head1) || !chunk.U8At(5, &channels) || !chunk.U8At(6, &count) ||
      !chunk.I16At(7, &rows) || !chunk.I16At(9, &gamma) || !chunk.U8At(11, &head2) ||
      !chunk.U8At(12, &selector)) {
    return HT_ERR_MODE;
  }
  InkTableHeader& h = t->inkHeader;
  h.headByte1 = head1;
  h.headByte2 = head2;
  if (count < 1 || count > kMnchMaxCount || gamma <= 0 || selector > 3 || channels > kExtChannels ||
      rows < 0 || rows > kExtRows) {
    return HT_ERR_MODE;
  }
  h.fullScale = kFullScaleOf[selector];
  h.channelCount = channels;
  h.rowCount = rows;
  h.gamma = gamma;
  t->mnchCount = count;

  for (int32_t& code : t->inkCode) code = kExtNoInk;
  std::span<const uint8_t> codes;
  if (!chunk.BytesAt(kMnchCodes, channels, &codes)) return HT_ERR_MODE;
  for (size_t c = 0; c < channels; ++c) {
    if (!ValidChannelCode(codes[c])) return HT_ERR_MODE;
    t->inkCode[c] = codes[c];
  }

  for (int32_t& level : t->rowLevel) level = kExtNoLevel;
  const size_t levelsAt = kMnchCodes + channels;
  std::span<const uint8_t> levels;
  if (!chunk.BytesAt(levelsAt, static_cast<size_t>(rows), &levels)) return HT_ERR_MODE;
  for (size_t r = 0; r < levels.size(); ++r) t->rowLevel[r] = levels[r];

  // rows * channels <= 2560 amounts
  const size_t amounts = static_cast<size_t>(rows) * channels;
  ByteReader in;
  if (!chunk.Sub(levelsAt + static_cast<size_t>(rows), 2 * amounts, &in)) return HT_ERR_MODE;
  for (size_t i = 0; i < amounts; ++i) {
    if (!in.U16(&t->inkTable[i])) return HT_ERR_MODE;
  }
  return HT_OK;
}

// Record of an ink code among the toning inks (0, 1, 2, 3, 4, 5, 7, 11), -1 for a
// channel that is passed over (14, 15), -2 for any other code.
int32_t ToningRecordOf(int32_t code) {
  switch (code) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      return code;
    case 7:
      return 6;
    case 11:
      return 7;
    case 14:
    case 15:
      return -1;
    default:
      return -2;
  }
}

// Range record that bounds an ink's coordinates: 0, 1, 4, 7, 11 the first; 2, 5
// the second; 3 the third.
int32_t RangeOf(int32_t code) {
  if (code == 2 || code == 5) return 1;
  if (code == 3) return 2;
  return 0;
}

int32_t ReadCtcn(const ByteReader& chunk, ExtendedTables* t) {
  uint32_t tag = 0;
  uint8_t channels = 0, count = 0, form = 0;
  if (!chunk.U32At(0, &tag) || tag != kTagCtcn || !chunk.U8At(4, &channels) ||
      !chunk.U8At(5, &count) || !chunk.U8At(6, &form)) {
    return HT_ERR_MODE;
  }
  if ((channels != 8 && channels != 10) || count < 1 || count > kCtcnMaxCount) {
    return HT_ERR_MODE;
  }
  Toning& toning = t->toning;
  toning.channelCount = channels;
  toning.count = count;
  toning.form = form;
  if (form != kCtcnFullForm) return HT_OK;  // nothing after byte 6 is read

  uint8_t mode = 0;
  if (!chunk.U8At(7, &mode) || mode > 2) return HT_ERR_MODE;
  toning.mode = mode;
  std::span<const uint8_t> codes;
  if (!chunk.BytesAt(kCtcnCodes, channels, &codes)) return HT_ERR_MODE;
  for (int32_t& code : toning.inkCode) code = kExtNoInk;
  for (size_t c = 0; c < channels; ++c) {
    if (!ValidChannelCode(codes[c])) return HT_ERR_MODE;
    toning.inkCode[c] = codes[c];
  }
  const size_t rangesAt = kCtcnCodes + channels;
  for (size_t r = 0; r < 3; ++r) {
    int16_t max = 0, min = 0;
    if (!chunk.I16At(rangesAt + 4 * r, &max) || !chunk.I16At(rangesAt + 4 * r + 2, &min) ||
        max != kRangeMax || min != kRangeMin) {
      return HT_ERR_MODE;
    }
    toning.range[r] = ToningRange{min, max};
  }
  const size_t coordsAt = rangesAt + 12;
  const size_t coeffsAt = coordsAt + 8 * size_t{channels};
  for (size_t c = 0; c < channels; ++c) {
    const int32_t record = ToningRecordOf(codes[c]);
    if (record == -1) continue;
    if (record < 0) return HT_ERR_MODE;
    ToningInk& ink = toning.ink[record];
    const ToningRange& range = toning.range[RangeOf(codes[c])];
    for (size_t k = 0; k < 4; ++k) {
      int16_t v = 0;
      if (!chunk.I16At(coordsAt + 8 * c + 2 * k, &v) || v < range.min || v > range.max) {
        return HT_ERR_MODE;
      }
      ink.coord[k] = v;
    }
    for (size_t k = 0; k < 6; ++k) {
      int16_t v = 0;
      if (!chunk.I16At(coeffsAt + 12 * c + 2 * k, &v)) return HT_ERR_MODE;
      ink.coeff[k] = v;
    }
    if ((mode == 1 || mode == 2) && ink.coeff[2] != 0) return HT_ERR_MODE;
    ink.listed = 1;
  }
  return HT_OK;
}

// Key 560: the curves of the layout's inks, all checked before any is copied.
int32_t ReadCurves(const void* blob, int32_t layout, ExtendedTables* t) {
  constexpr size_t kEntriesAt = 32;
  constexpr size_t kCountAt = 24;
  constexpr int32_t kMaxEntries = 13;
  constexpr size_t kCurveBytes = 2 * kExtLevels;
  if (layout != 9 && layout != 16) return HT_ERR_PARAM;
  const int32_t needed = layout == 16 ? kExtChannels : 8;
  // The blob declares its own length in its first word; nothing past it is read.
  uint32_t length = 0, last = 0;
  if (!ByteReader(blob, 4).U32At(0, &length)) return HT_ERR_PARAM;
  const ByteReader in(blob, length);
  if (!in.U32At(kCountAt, &last)) return HT_ERR_PARAM;
  // Word 24 is the number of entries minus 1.
  const int64_t entries = int64_t{static_cast<int32_t>(last)} + 1;
  if (entries > kMaxEntries) return HT_ERR_PARAM;
  ByteReader curve[kExtChannels];
  for (int32_t k = 0; k < needed; ++k) {
    bool found = false;
    for (int64_t e = 0; e < entries && !found; ++e) {
      uint32_t offset = 0, code = 0;
      const size_t at = kEntriesAt + 8 * static_cast<size_t>(e);
      if (!in.U32At(at, &offset) || !in.U32At(at + 4, &code)) return HT_ERR_PARAM;
      // The first entry of the code with a nonzero offset names its curve, which must
      // lie inside the blob.
      if (code != static_cast<uint32_t>(kExtCurveCodes[k]) || offset == 0) continue;
      if (!in.Sub(offset, kCurveBytes, &curve[k])) return HT_ERR_PARAM;
      found = true;
    }
    if (!found) return HT_ERR_PARAM;
  }
  for (int32_t k = 0; k < needed; ++k) {
    for (uint16_t& v : t->curves[k]) {
      if (!curve[k].U16(&v)) return HT_ERR_PARAM;
    }
  }
  return HT_OK;
}

// Key 514: byte 1 is the count plus one, the bytes start at 3; a copy is kept.
int32_t ReadToneBytes(const void* blob, InkDescription* d) {
  constexpr size_t kToneAt = 3;
  uint8_t countPlusOne = 0;
  if (!ByteReader(blob, 2).U8At(1, &countPlusOne)) return HT_ERR_MODE;
  // A count byte of 0 would mean -1 bytes; the largest byte value gives 254.
  static_assert(255 - 1 <= kExtToneBytes);
  const int32_t n = int32_t{countPlusOne} - 1;
  if (n < 0) return HT_ERR_MODE;
  std::span<const uint8_t> bytes;
  if (!ByteReader(blob, kToneAt + static_cast<size_t>(n)).BytesAt(kToneAt, n, &bytes)) {
    return HT_ERR_MODE;
  }
  d->tonePresent = 1;
  d->toneCount = n;
  std::memcpy(d->toneBytes, bytes.data(), bytes.size());
  for (uint8_t b : bytes) {
    if (b != 0) {
      d->toneFlag = 1;
      d->curveMode = 1;
      break;
    }
  }
  return HT_OK;
}

}  // namespace

int32_t readCmm(std::span<const uint8_t> block, ExtendedTables* tables) {
  if (tables == nullptr) return HT_ERR_PARAM;
  CmmDirectory directory;
  if (directory.Open(block) != HT_OK) return HT_ERR_MODE;
  std::span<const uint8_t> version;
  if (!directory.block().BytesAt(kCmmVersionOffset, 4, &version)) return HT_ERR_MODE;
  const bool is5000 = std::memcmp(version.data(), "5000", 4) == 0;
  const bool is5100 = std::memcmp(version.data(), "5100", 4) == 0;
  if (!is5000 && !is5100) return HT_ERR_MODE;
  for (uint32_t i = 0; i < directory.count(); ++i) {
    // Entries of the chunks this reader passes over are never followed, so their
    // offsets are not judged.
    uint32_t tag = 0;
    if (directory.TagAt(i, &tag) != HT_OK) return HT_ERR_MODE;
    if (tag != kTagInkd && tag != kTagMnch && tag != kTagCtcn) continue;
    CmmChunk chunk;
    if (directory.Entry(i, &chunk) != HT_OK) return HT_ERR_MODE;
    const ByteReader in(chunk.bytes);
    int32_t status = HT_OK;
    if (chunk.tag == kTagInkd) {
      status = ReadInkd(in, is5100, tables);
    } else if (chunk.tag == kTagMnch) {
      status = ReadMnch(in, tables);
    } else {
      status = ReadCtcn(in, tables);
    }
    if (status != HT_OK) return status;
  }
  return HT_OK;
}

int32_t applyDirectory(ExtendedTableSet* set, int32_t* next) {
  if (set == nullptr || next == nullptr) return HT_ERR_PARAM;
  InkDescription& d = set->tables.inkDesc;
  d.curveMode = 0;
  set->inkScale = kExtDefaultInkScale;

  if (const void* scale = DirectoryFind(set->directory, kExtKeyInkScale)) {
    int32_t v = 0;
    if (!ByteReader(scale, 4).I32At(0, &v)) return HT_ERR_PARAM;
    if (v < kExtMinInkScale || v > kExtMaxInkScale) return HT_ERR_PARAM;
    set->inkScale = v;
  }

  if (const void* blob = DirectoryFind(set->directory, kExtKeyCurves)) {
    const int32_t status = ReadCurves(blob, set->engineCopy.layout, &set->tables);
    if (status != HT_OK) return status;
    d.curveMode = 2;
  }

  d.layout = set->engineCopy.layout;
  d.bitsPerDot = set->engineCopy.bitsPerDot;
  std::memcpy(d.inkSetName, set->inkSetName, sizeof d.inkSetName);
  std::memcpy(d.microName, set->microName, sizeof d.microName);
  d.toneFlag = 0;
  if (const void* tone = DirectoryFind(set->directory, kExtKeyToneBytes)) {
    const int32_t status = ReadToneBytes(tone, &d);
    if (status != HT_OK) return status;
  }
  *next = -1;
  return HT_OK;
}

}  // namespace dotgen
