// Colour adjustments of a three-input LUT: tone tables from brightness, contrast,
// gamma level and channel offsets, the host's tone tables, saturation.
#include "tableset_classic/colour_adjust.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "platform/byte_reader.h"
#include "tableset_classic/classic_table_set.h"

namespace dotgen {
namespace {

constexpr size_t kScratchBytes = 7168;  // the construction's work block
// AdjustCreate uses the block only for its tone curve: 256 values of 4 bytes, 1024 bytes.
static_assert(kScratchBytes >= kAdjustLevels * sizeof(int32_t));

// The host's tone tables (key 256): three tables of 256 bytes, or a header that
// starts "ZEVE" and holds the little-endian offset of the tables at byte 100.
constexpr size_t kToneTablesBytes = 3 * kAdjustLevels;
constexpr size_t kZeveOffsetAt = 100;
constexpr size_t kZeveHeaderBytes = kZeveOffsetAt + 4;
constexpr uint8_t kZeveMagic[4] = {'Z', 'E', 'V', 'E'};

// round(5000 * ln p) for the 97 primes up to 509, the largest prime factor of any
// number below 512.
struct PrimeLog {
  int32_t prime;
  int32_t log5000;
};
constexpr PrimeLog kPrimeLogs[] = {
    {2, 3466},    {3, 5493},    {5, 8047},    {7, 9730},    {11, 11989},  {13, 12825},
    {17, 14166},  {19, 14722},  {23, 15677},  {29, 16836},  {31, 17170},  {37, 18055},
    {41, 18568},  {43, 18806},  {47, 19251},  {53, 19851},  {59, 20388},  {61, 20554},
    {67, 21023},  {71, 21313},  {73, 21452},  {79, 21847},  {83, 22094},  {89, 22443},
    {97, 22874},  {101, 23076}, {103, 23174}, {107, 23364}, {109, 23457}, {113, 23637},
    {127, 24221}, {131, 24376}, {137, 24600}, {139, 24672}, {149, 25020}, {151, 25086},
    {157, 25281}, {163, 25469}, {167, 25590}, {173, 25766}, {179, 25937}, {181, 25992},
    {191, 26261}, {193, 26313}, {197, 26416}, {199, 26467}, {211, 26759}, {223, 27036},
    {227, 27125}, {229, 27169}, {233, 27255}, {239, 27382}, {241, 27424}, {251, 27627},
    {257, 27745}, {263, 27861}, {269, 27974}, {271, 28011}, {277, 28120}, {281, 28192},
    {283, 28227}, {293, 28401}, {307, 28634}, {311, 28699}, {313, 28731}, {317, 28795},
    {331, 29011}, {337, 29100}, {347, 29247}, {349, 29275}, {353, 29332}, {359, 29417},
    {367, 29527}, {373, 29608}, {379, 29688}, {383, 29740}, {389, 29818}, {397, 29920},
    {401, 29970}, {409, 30069}, {419, 30189}, {421, 30213}, {431, 30331}, {433, 30354},
    {439, 30422}, {443, 30468}, {449, 30535}, {457, 30623}, {461, 30667}, {463, 30689},
    {467, 30732}, {479, 30859}, {487, 30941}, {491, 30982}, {499, 31063}, {503, 31103},
    {509, 31162},
};
static_assert(std::size(kPrimeLogs) == 97);

constexpr int32_t kLambdaSize = 512;  // GammaMap looks at v <= 254 and odd m <= 511

// Lambda(n): the sum of round(5000 * ln p) over the prime factors p of n, with repetition.
constexpr std::array<int32_t, kLambdaSize> MakeLambda() {
  // Trial division over the ascending primes. Entries 0 and 1 stay 0. As the logarithms add up,
  // Lambda(12) = 3466 + 3466 + 5493 = 12425 stands for 5000 * ln 12 without floating point. The
  // rounding error grows with the number of factors, a few units at most.
  std::array<int32_t, kLambdaSize> lambda{};
  for (int32_t n = 2; n < kLambdaSize; ++n) {
    int32_t rest = n;
    int32_t sum = 0;
    for (const PrimeLog& p : kPrimeLogs) {
      while (rest % p.prime == 0) {
        sum += p.log5000;
        rest /= p.prime;
      }
      // Reached for every n here, since no prime factor of a number below 512 is missing from the
      // list.
      if (rest == 1) break;
    }
    lambda[static_cast<size_t>(n)] = sum;
  }
  return lambda;
}
constexpr std::array<int32_t, kLambdaSize> kLambda = MakeLambda();
static_assert(kLambda[1] == 0 && kLambda[8] == 3 * 3466 && kLambda[511] == 9730 + 21452);

// The argument is 64-bit so that cubic terms and sums reach the clamp without overflowing first.
int32_t Clamp255(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)); }

// channelAt[j] is the byte position of channel j inside a pixel; pixelBytes is the step to the
// next pixel.
struct Layout {
  int32_t channelAt[3];
  int32_t pixelBytes;
};

// Selector 2 reverses the channel order, 3 leaves byte 0 outside the channels and 7 leaves byte 3
// outside. For an unknown selector *layout stays unset, so callers must test the result before
// using it.
bool LayoutOf(int32_t selector, Layout* layout) {
  switch (selector) {
    case 1:
      *layout = Layout{{0, 1, 2}, 3};
      return true;
    case 2:
      *layout = Layout{{2, 1, 0}, 3};
      return true;
    case 3:
      *layout = Layout{{1, 2, 3}, 4};
      return true;
    case 7:
      *layout = Layout{{0, 1, 2}, 4};
      return true;
    default:
      return false;
  }
}

void SetLayout(AdjustObject* object, int32_t selector, const Layout& layout) {
  for (int32_t j = 0; j < 3; ++j) object->channelAt[j] = layout.channelAt[j];
  object->pixelBytes = layout.pixelBytes;
  object->selector = selector;
}

// Key 1: the gamma level in percent; absent or 0 means 150.
int32_t GammaLevel(const KeyedDirectory* directory) {
  const void* value = DirectoryFind(directory, HT_KEY_GAMMA_LEVEL);
  int32_t level = 0;
  if (value == nullptr || !ByteReader(value, sizeof level).I32At(0, &level) || level == 0) {
    return kAdjustDefaultLevel;
  }
  return level;
}

// HT_ERR_ADJUST_LEVEL for the mode or the gamma level (even when a word is out of range too),
// HT_ERR_ADJUST for word 0 not 0 or one of the first `words` adjustment words outside -50..50.
int32_t CheckWords(const TableSetParams& params, int32_t words, bool checkMode, int32_t mode,
                   int32_t level) {
  // The order matters: brightness and contrast come first, so AdjustCurves can pass words = 2 to
  // check just the values it uses, while AdjustCreate passes 6.
  const int32_t values[6] = {params.brightness, params.contrast, params.saturation,
                             params.offset0,    params.offset1,  params.offset2};
  bool wordBad = params.adjustSelect != 0;
  for (int32_t i = 0; i < words; ++i) {
    if (values[i] < -kAdjustLimit || values[i] > kAdjustLimit) wordBad = true;
  }
  const bool levelBad = level < kAdjustMinLevel || level > kAdjustMaxLevel ||
                        (checkMode && (mode < 0 || mode > kAdjustMaxMode));
  if (levelBad) return HT_ERR_ADJUST_LEVEL;
  if (wordBad) return HT_ERR_ADJUST;
  return HT_OK;
}

// The host gives no size with its tone tables, so every read is bounded by what the
// form promises: the 768 bytes, or the 104-byte header and then offset + 768 bytes.
bool HostToneTables(const void* value, std::span<const uint8_t>* tables) {
  std::span<const uint8_t> magic;
  // Four bytes are enough to tell the two forms apart, and both forms have them.
  if (!ByteReader(value, sizeof kZeveMagic).BytesAt(0, sizeof kZeveMagic, &magic)) return false;
  // Without the magic the value itself is the start of the tables.
  if (std::memcmp(magic.data(), kZeveMagic, sizeof kZeveMagic) != 0) {
    return ByteReader(value, kToneTablesBytes).BytesAt(0, kToneTablesBytes, tables);
  }
  uint32_t offset = 0;
  if (!ByteReader(value, kZeveHeaderBytes).U32At(kZeveOffsetAt, &offset)) return false;
  if constexpr (sizeof(size_t) <= sizeof(uint32_t)) {
    if (offset > SIZE_MAX - kToneTablesBytes) return false;  // offset + 768 would wrap
  }
  // The offset counts from the start of the header, not from its end: offset 104 puts the tables
  // directly behind it and gives an extent of 872 bytes.
  const size_t extent = static_cast<size_t>(offset) + kToneTablesBytes;
  return ByteReader(value, extent).BytesAt(offset, kToneTablesBytes, tables);
}

// Curve, gamma step, offsets (when given) and smoothing into three tables. The gamma
// step needs a reference level above 0; without one the level is not applied.
void BuildTables(const TableSetParams& params, int32_t level, int32_t reference,
                 const int32_t offsets[3], int32_t* curve, int32_t tables[3][kAdjustLevels]) {
  AdjustToneCurve(params.brightness, params.contrast, curve);
  // Equal levels would give a gamma of 100 percent, so the step is left out. The test for a
  // positive reference also guards the division below.
  const bool gammaStep = reference > 0 && level != reference;
  // Percent, rounded down: level 150 over reference 100 gives 150, level 100 over reference 150
  // gives 66.
  const int32_t gamma = gammaStep ? level * 100 / reference : 100;
  for (int32_t v = 0; v < kAdjustLevels; ++v) {
    // The gamma step is a difference taken at the input v, not at curve[v], and is added to the
    // curve value along with the offset.
    const int32_t g = gammaStep ? GammaMap(v, gamma) - v : 0;
    for (int32_t j = 0; j < 3; ++j) {
      // Clamping before the smoothing keeps every average in 0..255 as well. AdjustCreate uses the
      // results as indices and the apply functions narrow them to bytes, so both rely on this
      // range.
      tables[j][v] = Clamp255(int64_t{curve[v]} + offsets[j] + g);
    }
  }
  // In place, so each step sees the smoothed value below it.
  for (int32_t j = 0; j < 3; ++j) {
    int32_t* t = tables[j];
    // Entries 0, 254 and 255 keep their values. For 0, 30, 30, 30 entry 1 becomes 60 / 3 = 20 and
    // entry 2 then (20 + 30 + 30) / 3 = 26; from a separate copy it would stay 30. An identity
    // table is unchanged.
    for (int32_t v = 1; v <= 253; ++v) t[v] = (t[v - 1] + t[v] + t[v + 1]) / 3;
  }
}

}  // namespace

// Works in logarithms: it looks for the first r whose upper rounding limit (r + 0.5) / 255 lies
// above (v / 255) ^ (gamma / 100). With m = 2r + 1 that limit is m / 510, so only integers need a
// logarithm. The end points return early because 0 has none and 255 maps to itself.
int32_t GammaMap(int32_t v, int32_t gamma) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  // gamma can reach 30000 (level 300 over reference 1): 64-bit products.
  const int64_t k = int64_t{gamma} * 2048 / 100;
  // 27706 is Lambda(255), and 63855256 is 2048 * Lambda(510) + 15000. Both belong to the Lambda
  // scale, so a change to the factor 5000 or 2048 has to change them too.
  const int64_t d = k * 27706 - 63855256;
  const int64_t e = int64_t{kLambda[static_cast<size_t>(v)]} * k;
  // This is the case m = 1, where Lambda is 0, so the loop can start at 3.
  if (e < d) return 0;
  for (int32_t m = 3; m < kLambdaSize; m += 2) {
    // For v = 128 and gamma 200, k is 4096, d is 49628520 and e is 99377152, so Lambda(m) must
    // exceed about 24291. m = 127 has 24221 and fails, m = 129 has 24299 and passes: the result is
    // 64.
    if (2048 * int64_t{kLambda[static_cast<size_t>(m)]} + d > e) return m / 2;
  }
  return 255;
}

// Starts from the identity, applies brightness, then contrast to that result. Each step with a
// positive setting, and brightness below 0, joins a straight line of slope a / 100 to cubic
// pieces. The joints and cubic factors are chosen so that value and slope agree there, up to
// integer rounding.
void AdjustToneCurve(int32_t brightness, int32_t contrast, int32_t curve[kAdjustLevels]) {
  // Inside -50..50 no divisor below is 0; callers have checked the range already.
  const int64_t b = std::clamp(brightness, -kAdjustLimit, kAdjustLimit);
  const int64_t c = std::clamp(contrast, -kAdjustLimit, kAdjustLimit);
  for (int32_t v = 0; v < kAdjustLevels; ++v) curve[v] = v;

  if (b > 0) {
    // Brightness 50 gives a = 200, k = 64 and f = 118: inputs below 64 are doubled, and the cubic
    // takes over at 64 with 129 and flattens toward 256, which the clamp makes 255.
    const int64_t a = 10000 / (100 - b);
    const int64_t k = (300 - a) * 256 / (2 * a);
    const int64_t f = a * 65536 / (3 * (k - 256) * (k - 256));
    for (int32_t v = 0; v < kAdjustLevels; ++v) {
      const int64_t t = curve[v];
      curve[v] =
          Clamp255(v < k ? t * a / 100 : (t - 256) * (t - 256) * (t - 256) * f / 6553600 + 256);
    }
  } else if (b < 0) {
    // The mirror image: brightness -50 gives a = 200 and k = 192, with the cubic below 192 and the
    // line above it, starting at 128.
    const int64_t a = 10000 / (b + 100);
    const int64_t k = (3 * a - 300) * 256 / (2 * a);
    const int64_t f = a * 65536 / (3 * k * k);
    for (int32_t v = 0; v < kAdjustLevels; ++v) {
      const int64_t t = curve[v];
      curve[v] = Clamp255(v < k ? t * t * t * f / 6553600 : ((t - 256) * a + 25600) / 100);
    }
  }

  if (c < 0) {
    for (int32_t v = 0; v < kAdjustLevels; ++v) {
      // Pulls values toward 128: at contrast -50, 0 becomes 64 and 255 becomes 191.
      curve[v] = Clamp255(((int64_t{curve[v]} - 128) * (c + 100) + 12800) / 100);
    }
  } else if (c > 0) {
    // An S-shape around 128. Contrast 50 gives a = 200, k1 = 96 and k2 = 160: slope 2 between the
    // joints, one cubic running down to 0 and one running up to 256.
    const int64_t a = 10000 / (100 - c);
    const int64_t k1 = (3 * a - 300) * 128 / (2 * a);
    const int64_t c1 = a * 65536 / (3 * k1 * k1);
    const int64_t k2 = (a + 300) * 128 / (2 * a);
    const int64_t c2 = a * 65536 / (3 * (k2 - 256) * (k2 - 256));
    for (int32_t v = 0; v < kAdjustLevels; ++v) {
      const int64_t t = curve[v];
      int64_t r;
      if (v < k1) {
        r = t * t * t * c1 / 6553600;
      } else if (v >= k2) {
        r = (t - 256) * (t - 256) * (t - 256) * c2 / 6553600 + 256;
      } else {
        r = ((t - 128) * a + 12800) / 100;
      }
      curve[v] = Clamp255(r);
    }
  }
}

int32_t AdjustCreate(const TableSetParams& params, int32_t mode, int32_t selector,
                     AdjustObject** object, int32_t reference) {
  if (object == nullptr) return HT_ERR_PARAM;
  *object = nullptr;
  int32_t status = HT_OK;
  HtHandle scratchHandle = 0;
  auto* curve = static_cast<int32_t*>(HtAllocLocked(&scratchHandle, &status, kScratchBytes, true));
  if (curve == nullptr) return status;
  HtHandle handle = 0;
  auto* adjust = HtNewZeroed<AdjustObject>(&handle, &status);
  if (adjust == nullptr) {
    HtFreeLocked(scratchHandle);
    return status;
  }
  // AdjustRelease gets only the object pointer, so the object has to carry its own handle.
  adjust->selfHandle = handle;
  // From here on both blocks are held, and every early return has to go through this to free them.
  // *object is still null then.
  auto fail = [&](int32_t failure) {
    HtFreeLocked(handle);
    HtFreeLocked(scratchHandle);
    return failure;
  };

  Layout layout;
  // Tested before the words, so a bad selector is reported even when the level or a word is bad
  // too.
  if (!LayoutOf(selector, &layout)) return fail(HT_ERR_SELECTOR);
  SetLayout(adjust, selector, layout);
  const int32_t level = GammaLevel(params.directory);
  const void* hostTables = DirectoryFind(params.directory, HT_KEY_TONE_TABLES);
  status = CheckWords(params, 6, true, mode, level);
  if (status != HT_OK) return fail(status);

  const int32_t offsets[3] = {params.offset0, params.offset1, params.offset2};
  BuildTables(params, level, reference, offsets, curve, adjust->tables);
  if (hostTables != nullptr) {
    std::span<const uint8_t> host;
    if (!HostToneTables(hostTables, &host)) return fail(HT_ERR_MODE);
    for (int32_t j = 0; j < 3; ++j) {
      // The host's table is applied after the tone steps: entry v becomes host[j * 256 + t], so
      // for channel 1 a value of 10 picks byte 266.
      for (int32_t& t : adjust->tables[j]) t = host[static_cast<size_t>(j * kAdjustLevels + t)];
    }
  }

  adjust->adjustSelect = params.adjustSelect;
  adjust->saturation = params.saturation;
  adjust->mode = mode;
  // If the work block can't be released, the finished object is given up as well and the caller
  // gets no object.
  if (HtFreeLocked(scratchHandle) != HT_OK) {
    HtFreeLocked(handle);
    return HT_ERR_SELECTOR;
  }
  *object = adjust;
  return HT_OK;
}

int32_t AdjustApply(const AdjustObject* object, int32_t count, const uint8_t* in, uint8_t* out) {
  if (object == nullptr || (count > 0 && (in == nullptr || out == nullptr))) return HT_ERR_PARAM;
  const int32_t s = object->saturation;
  const size_t step = static_cast<size_t>(object->pixelBytes);
  for (int32_t i = 0; i < count; ++i, in += step, out += step) {
    int32_t x[3];
    // All three channels are read before anything is written, which is what lets `in` and `out` be
    // the same.
    for (int32_t j = 0; j < 3; ++j) x[j] = in[object->channelAt[j]];
    if (in != out) std::memcpy(out, in, step);
    // Grey pixels have no gap to scale, so they skip the step and stay grey until the tables.
    if (s != 0 && !(x[0] == x[1] && x[1] == x[2])) {
      // The reference is the smallest channel; the others move away from it.
      int32_t ref;
      // On a tie the lower channel index wins. That matters because channel 2 as reference has a
      // weaker factor.
      if (x[0] <= x[1]) {
        ref = x[0] > x[2] ? 2 : 0;
      } else {
        ref = x[2] < x[1] ? 2 : 1;
      }
      const int32_t m = x[ref];
      const int32_t f = ref == 2 ? s * 80 / 100 + 100 : s + 100;  // 50..150
      for (int32_t j = 0; j < 3; ++j) {
        // With saturation 50, (100, 140, 200) becomes (100, 160, 250). f is positive and x[j] is
        // at least m, so no value falls below m; only the upper end needs a limit to stay a valid
        // table index.
        if (j != ref) x[j] = std::min(255, m + (x[j] - m) * f / 100);
      }
    }
    for (int32_t j = 0; j < 3; ++j) {
      out[object->channelAt[j]] = static_cast<uint8_t>(object->tables[j][x[j]]);
    }
    // Sharpening modes other than 0 have no step of their own here.
  }
  return HT_OK;
}

int32_t AdjustCurves(const TableSetParams& params, int32_t mode, int32_t selector,
                     AdjustObject* object, int32_t reference) {
  if (object == nullptr) return HT_ERR_PARAM;
  Layout layout;
  if (!LayoutOf(selector, &layout)) return HT_ERR_SELECTOR;
  const int32_t level = GammaLevel(params.directory);
  // The mode isn't checked here, and neither are saturation and offsets, as none of them enters
  // the curves.
  const int32_t status = CheckWords(params, 2, false, mode, level);
  if (status != HT_OK) return status;
  // Returned before the object is touched. GreyBlockAdjust passes the code on, and DerivedTables
  // then releases the grey block.
  if (DirectoryFind(params.directory, HT_KEY_TONE_TABLES) != nullptr) return kAdjustHostTables;
  // The layout is shared with AdjustApply, so a different selector here also changes how later
  // AdjustApply calls read pixels. `tables` and saturation stay as they are.
  SetLayout(object, selector, layout);
  const int32_t noOffsets[3] = {0, 0, 0};
  int32_t curve[kAdjustLevels];
  BuildTables(params, level, reference, noOffsets, curve, object->curves);
  return HT_OK;
}

// Needs a successful AdjustCurves first, since AdjustCreate doesn't fill `curves`. Unlike
// AdjustApply it leaves saturation out. A count of 0 or below does nothing and returns HT_OK.
int32_t AdjustTablesApply(const AdjustObject* object, int32_t count, const uint8_t* in,
                          uint8_t* out) {
  if (object == nullptr || (count > 0 && (in == nullptr || out == nullptr))) return HT_ERR_PARAM;
  const size_t step = static_cast<size_t>(object->pixelBytes);
  for (int32_t i = 0; i < count; ++i, in += step, out += step) {
    int32_t x[3];
    for (int32_t j = 0; j < 3; ++j) x[j] = in[object->channelAt[j]];
    if (in != out) std::memcpy(out, in, step);
    for (int32_t j = 0; j < 3; ++j) {
      out[object->channelAt[j]] = static_cast<uint8_t>(object->curves[j][x[j]]);
    }
  }
  return HT_OK;
}

int32_t AdjustRelease(AdjustObject* object) {
  // Lets DerivedTables clean up the same way whether or not AdjustCreate gave it an object.
  if (object == nullptr) return HT_OK;
  return HtFreeLocked(object->selfHandle);
}

}  // namespace dotgen
