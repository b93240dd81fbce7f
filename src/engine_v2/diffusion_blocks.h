// Error diffusion on 2 x 2 blocks: the noise sequence, the per-routine state and the
// block of the first band family (limits 0x180, 0x300, 0xD40), written line by line as
// the reference form. The number type is a template parameter so that the weights can be
// checked with exact division (double) in place of the arithmetic shifts (int32_t); the
// stage policy says which pixels already carry a dot from an earlier stage.
#pragma once

#include <cstdint>

namespace dotgen {

inline constexpr int32_t kFullLevel = 4080;    // a dot's worth of level
inline constexpr int32_t kFullBlock = 0x3FC0;  // four levels at full scale

// Arithmetic shift toward minus infinity; exact division for floating types.
inline int32_t ShiftDown(int32_t v, int32_t k) { return v >> k; }
inline double ShiftDown(double v, int32_t k) { return v / static_cast<double>(1 << k); }

// The noise bits of one routine call: s is seeded by one generator draw at the start of
// the call; every block takes four bits of N and refills from s when N runs out.
// The second stage of the two-bit cascade shares N and s with the first but refills with
// its own recurrence, s * 9 - 1.
struct DiffusionNoise {
  uint32_t s = 0;
  uint32_t N = 0;
  int32_t amp = 0;
  bool secondStage = false;

  void Step() {
    N >>= 4;
    if (N == 0) {
      s = secondStage ? s * 9u - 1u : (s + 0x0F0F0F0Fu) * 17u;
      N = s >> 16;
    }
    amp = (12 + 2 * static_cast<int32_t>(N & 31)) * 16;
  }
};

// State of one routine call: carries, dot history, noise and the empty-run counter.
template <typename Num>
struct DiffusionState {
  Num A = 0, B = 0, C = 0, D = 0, F = 0;
  uint32_t H = 0;
  DiffusionNoise noise;
  int32_t emptyRun = 0;
};

// One-size one-bit stage: no pixel has a dot before the diffusion.
struct OneBitStage {
  uint32_t Preset() const { return 0; }
};

// Two-size stage: the screen pre-stage has already set the pixels of `preset` (bit i for
// pixel i in the order row 0 x, row 0 x+1, row 1 x, row 1 x+1).
struct TwoSizeStage {
  uint32_t preset = 0;
  uint32_t Preset() const { return preset; }
};

// Whether a stage takes a dot's worth off the sum of a one-dot band (the family's lowest
// one-dot band, or with `upperBand` the band above it that tests the sum first) when the
// block already holds a dot. Stages that do not say adjust in both.
template <typename Stage>
constexpr bool StageAdjusts(const Stage& stage, bool upperBand) {
  if constexpr (requires { stage.Adjusts(upperBand); }) {
    return stage.Adjusts(upperBand);
  } else {
    return true;
  }
}

// Pixel test of the per-pixel bands: a pixel already dotted by the stage counts as a dot;
// otherwise it gets one when z exceeds th, raised by amp when its rule holds.
template <typename Num>
inline void PixelTest(Num& z, bool rule, int32_t th, int32_t amp, int32_t i, uint32_t preset,
                      uint32_t& g) {
  const bool dot = (preset >> i & 1u) != 0 || z > static_cast<Num>(rule ? amp + th : th);
  if (dot) {
    g |= 1u << i;
    z -= kFullLevel;
  }
}

// The rules that raise a pixel's threshold by amp: X when the history has a dot at k or
// the noise bits 1-3 are clear, Y when the history has one and noise bits 1-2 are not.
inline bool RuleX(uint32_t H, uint32_t N, uint32_t k) { return (H & k) != 0 || (N & 0xE) == 0; }
inline bool RuleY(uint32_t H, uint32_t N, uint32_t k) { return (H & k) != 0 && (N & 6) != 0; }

// NODOT and EVEN of the first family.
template <typename Num>
inline void NoDotA(DiffusionState<Num>& st, Num* R, Num S) {
  const Num e = ShiftDown(S, 2);
  R[-2] = st.A;
  R[-1] = st.B + e;
  st.A = st.C + e;
  st.B = 0;
  st.D = 0;
  st.C = e;
  st.F = e;
}

template <typename Num>
inline void EvenA(DiffusionState<Num>& st, Num* R) {
  NoDotA(st, R, R[0] + R[1] + st.D + st.F);
}

// Per-pixel band of the lower middle sums (1-A: 0x300 < T <= 0x600).
template <typename Num>
uint32_t PixelBandLow(DiffusionState<Num>& st, Num* R, const int32_t p[4], int32_t th,
                    uint32_t preset) {
  const uint32_t N = st.noise.N;
  const int32_t amp = st.noise.amp;
  uint32_t g = 0;
  Num z0 = R[0] + st.F + p[0];
  PixelTest(z0, RuleX(st.H, N, 0x111), th, amp, 0, preset, g);
  const Num q0 = ShiftDown(z0, 3), h0 = ShiftDown(z0, 2);
  Num z1 = R[1] + q0 + h0 + p[1];
  PixelTest(z1, RuleY(st.H, N, 0x222), th, amp, 1, preset, g);
  const Num q1 = ShiftDown(z1, 3), h1 = ShiftDown(z1, 2);
  Num z2 = h1 + h0 + st.D + p[2];
  PixelTest(z2, RuleX(st.H, N, 0x444), th, amp, 2, preset, g);
  const Num h2 = ShiftDown(z2, 2), q2 = ShiftDown(z2, 3);
  Num z3 = h2 + q2 + q1 + q0 + h0 + p[3];
  PixelTest(z3, RuleX(st.H, N, 0x888), th, amp, 3, preset, g);
  const Num e3 = ShiftDown(z3, 3), s16 = ShiftDown(z3, 4);
  st.H = (st.H << 4) | g;
  R[3] += e3;
  R[-2] = st.A + q2;
  R[-1] = st.B + e3;
  st.A = st.C + q2 + e3;
  st.B = h2 + e3;
  st.C = e3 + s16;
  st.D = st.C + h1;
  st.F = q2 + e3 + q1 + h1;
  return g;
}

// Per-pixel band of the upper middle sums (1-A: 0x600 < T <= 0xD40).
template <typename Num>
uint32_t PixelBandHigh(DiffusionState<Num>& st, Num* R, const int32_t p[4], int32_t th,
                    uint32_t preset) {
  const uint32_t N = st.noise.N;
  const int32_t amp = st.noise.amp;
  uint32_t g = 0;
  Num z0 = R[0] + st.F + p[0];
  PixelTest(z0, RuleX(st.H, N, 0x111), th, amp, 0, preset, g);
  const Num q0 = ShiftDown(z0, 3), h0 = ShiftDown(z0, 2);
  Num z1 = R[1] + ShiftDown(z0, 1) + p[1];
  PixelTest(z1, RuleX(st.H, N, 0x222), th, amp, 1, preset, g);
  const Num q1 = ShiftDown(z1, 3), h1 = ShiftDown(z1, 2);
  Num z2 = h1 + h0 + st.D + p[2];
  PixelTest(z2, RuleY(st.H, N, 0x444), th, amp, 2, preset, g);
  const Num q2 = ShiftDown(z2, 3), h2 = ShiftDown(z2, 2);
  Num in3, keep;
  if ((g & 4u) != 0 && (N & 2) != 0) {
    in3 = keep = q2 + h2;
  } else {
    in3 = ShiftDown(z2, 1);
    keep = h2;
  }
  Num z3 = in3 + q1 + q0 + p[3];
  PixelTest(z3, RuleX(st.H, N, 0x888), th, amp, 3, preset, g);
  const Num e3 = ShiftDown(z3, 3), h3 = ShiftDown(z3, 2);
  st.H = (st.H << 4) | g;
  R[-2] = st.A;
  R[-1] = keep + q0 + st.B;
  st.A = h3 + q2 + st.C;
  st.C = e3;
  st.B = q2 + e3;
  st.D = h3 + h1;
  st.F = h3 + q1 + h1;
  return g;
}

// Per-pixel band of the dense sums (1-A: 0xD40 < T < 0x3FC0).
template <typename Num>
uint32_t PixelBandDense(DiffusionState<Num>& st, Num* R, const int32_t p[4], int32_t th,
                    uint32_t preset) {
  const uint32_t N = st.noise.N;
  const int32_t amp = st.noise.amp;
  uint32_t g = 0;
  Num z0 = R[0] + st.F + p[0];
  PixelTest(z0, RuleX(st.H, N, 0x11), th, amp, 0, preset, g);
  const Num q0 = ShiftDown(z0, 3), h0 = ShiftDown(z0, 2);
  Num z1 = R[1] + q0 + h0 + p[1];
  PixelTest(z1, RuleX(st.H, N, 0x22), th, amp, 1, preset, g);
  const Num h1 = ShiftDown(z1, 2);
  Num z2 = h1 + q0 + h0 + st.D + p[2];
  PixelTest(z2, RuleX(st.H, N, 0x44), th, amp, 2, preset, g);
  const Num e32 = ShiftDown(z2, 5), h2 = ShiftDown(z2, 2);
  Num z3 = e32 + h2 + h1 + h0 + p[3];
  PixelTest(z3, RuleX(st.H, N, 0x88), th, amp, 3, preset, g);
  const Num q3 = ShiftDown(z3, 3), h3 = ShiftDown(z3, 2);
  st.H = (st.H << 4) | g;
  R[-2] = st.A;
  R[-1] = h2 - e32 + st.B;
  st.A = e32 + q3 + h2 + st.C;
  st.C = h3;
  st.B = h3 - e32 + h2;
  st.D = h3 + h1;
  st.F = q3 + h1;
  return g;
}

// The head that every block shares: the noise step and the block sum T, the empty block
// (EVEN while the empty-run counter lasts; from its end on the carries A, C, F and the two
// columns behind the block are cleared) and the full block (four dots, then EVEN). Returns
// true when it settled the block, with the block's nibble in g; otherwise the block is
// neither empty nor full, and the counter is back at counterStart.
template <typename Num, typename Stage>
bool SettleEmptyOrFull(DiffusionState<Num>& st, Num* R, const int32_t p[4], const Stage& stage,
                       int32_t counterStart, void (*even)(DiffusionState<Num>&, Num*),
                       int32_t& T, uint32_t& g) {
  st.noise.Step();
  T = p[0] + p[1] + p[2] + p[3];
  if (T == 0) {
    if (st.emptyRun == 0) {
      R[-2] = 0;
      R[-1] = 0;
      st.A = 0;
      st.C = 0;
      st.F = 0;
    } else {
      --st.emptyRun;
      even(st, R);
    }
    g = stage.Preset();
    return true;
  }
  st.emptyRun = counterStart;
  if (T >= kFullBlock) {
    even(st, R);
    g = 0xF;
    return true;
  }
  return false;
}

// The block at column x of the first family (diffusion 1-A and its members). R points at
// the error row's column x; p holds the four levels; edTable has 256 entries. Returns
// the block's dot nibble (bit i for pixel i). counterStart is the empty-run counter's
// restore value.
template <typename Num, typename Stage>
uint32_t DiffuseBlockA(DiffusionState<Num>& st, Num* R, const int32_t p[4], const int32_t* edTable,
                       const Stage& stage, int32_t counterStart) {
  int32_t T;
  uint32_t g;
  if (SettleEmptyOrFull(st, R, p, stage, counterStart, EvenA<Num>, T, g)) return g;
  const uint32_t N = st.noise.N;
  const uint32_t preset = stage.Preset();
  const int32_t th = edTable[T >> 6];

  if (T <= 0x300) {
    Num S = R[1] + R[0] + st.D + st.F + T;
    if (preset != 0 && StageAdjusts(stage, T > 0x180)) S -= kFullLevel;
    if (S <= static_cast<Num>(th + 4 * static_cast<int32_t>(N & 15))) {
      NoDotA(st, R, S);
      return preset;
    }
    const uint32_t q = N & 3;
    g = preset | 1u << q;
    S -= kFullLevel;
    if (T <= 0x180) {
      R[-2] = st.A;
      const Num e8 = ShiftDown(S, 3);
      R[-3] += e8;
      const Num e16 = ShiftDown(S, 4);
      R[-5] += e16;
      R[4] += e16;
      R[6] += e16;
      R[-1] = st.B + e8;
      st.A = st.C + e8;
      const Num e32 = ShiftDown(S, 5);
      st.B = e8;
      st.C = e8;
      st.D = e16;
      st.F = e8;
      if (T <= 0x80) {
        R[-7] += e16;
        R[8] += e16;
        st.D = 0;
        st.B = e16;
        if (T <= 0x40 || q == 0) {
          R[-9] += e32;
          R[10] += e32;
          st.B = 0;
        }
      } else if (q == 0) {
        R[-7] += e16;
        R[8] += e16;
        st.D = 0;
        st.B = e16;
      }
    } else {
      st.D = 0;
      R[-2] = st.A;
      const Num e8 = ShiftDown(S, 3);
      R[4] += e8;
      R[-1] = st.B + e8;
      st.B = 0;
      const Num e16 = ShiftDown(S, 4);
      R[-3] += e16;
      const Num e4 = ShiftDown(S, 2);
      st.F = e4;
      st.A = e4 + e16 + st.C;
      st.C = e8;
      if (T <= 0x240 || q == 0) {
        R[6] += e16;
        st.A = st.A - e16;
      }
    }
    return g;
  }

  if (T <= 0x600) return PixelBandLow(st, R, p, th, preset);
  if (T <= 0xD40) return PixelBandHigh(st, R, p, th, preset);
  return PixelBandDense(st, R, p, th, preset);
}

// NODOT-B and EVEN-B of the second family.
template <typename Num>
inline void NoDotB(DiffusionState<Num>& st, Num* R, Num S) {
  const Num e8 = ShiftDown(S, 3);
  R[-2] = st.A;
  R[-1] = st.B + ShiftDown(S, 2) + e8;
  st.A = st.C + e8;
  st.C = e8;
  st.B = 0;
  st.D = 0;
  st.F = ShiftDown(S, 2) + e8;
}

template <typename Num>
inline void EvenB(DiffusionState<Num>& st, Num* R) {
  NoDotB(st, R, R[0] + R[1] + st.D + st.F);
}

// The block at column x of the second family (diffusion 1-B and its members), taking
// the same arguments as DiffuseBlockA.
template <typename Num, typename Stage>
uint32_t DiffuseBlockB(DiffusionState<Num>& st, Num* R, const int32_t p[4], const int32_t* edTable,
                       const Stage& stage, int32_t counterStart) {
  int32_t T;
  uint32_t head;
  if (SettleEmptyOrFull(st, R, p, stage, counterStart, EvenB<Num>, T, head)) return head;
  DiffusionNoise& nz = st.noise;
  const uint32_t N = nz.N;
  const uint32_t preset = stage.Preset();
  const int32_t th = edTable[T >> 6];

  if (T < 0x240) {
    Num S = R[1] + R[0] + st.D + st.F + T;
    if (preset != 0 && StageAdjusts(stage, false)) S -= kFullLevel;
    if (S <= static_cast<Num>(th + 4 * static_cast<int32_t>(N & 15))) {
      NoDotB(st, R, S);
      return preset;
    }
    const uint32_t q = N & 3;
    S -= kFullLevel;
    const Num e2 = ShiftDown(S, 1), e8 = ShiftDown(S, 3), e16 = ShiftDown(S, 4);
    if (T > 0x140) {
      R[-1] = st.B + e8;
      if (q != 0) {
        R[-5] += e16;
        R[-3] += e8;
        R[-2] = st.A;
        R[4] += e2;
        st.A = st.C + e8;
        st.B = 0;
        st.C = 0;
        st.D = 0;
        st.F = e16;
      } else {
        R[-7] += e16;
        R[-5] += e8;
        R[-3] += e16;
        R[4] += e8;
        R[6] += e16;
        R[8] += e16;
        R[-2] = st.A;
        st.A = st.C + e16;
        st.B = e16;
        st.C = e16;
        st.D = e16;
        st.F = e8;
      }
    } else {
      for (const int32_t k : {-7, -3, 6, 8}) R[k] += e16;
      if (T <= 0x40) {
        for (const int32_t k : {-11, -9, -5, 4, 10, 12, 14, 16}) R[k] += e16;
        R[-2] = st.A;
        R[-1] = st.B + e16;
        st.A = st.C + e16;
        st.C = e16;
        st.B = 0;
        st.D = 0;
        st.F = e16;
      } else if (T <= 0x80) {
        R[-2] = st.A;
        for (const int32_t k : {-11, -9, -5, 4, 10, 12}) R[k] += e16;
        R[-1] = st.B + e16;
        if (q != 0) {
          st.B = e16;
          st.D = e16;
        } else {
          R[14] += e16;
          R[16] += e16;
          st.B = 0;
          st.D = 0;
        }
        st.A = st.C + e16;
        st.C = e16;
        st.F = e16;
      } else {
        R[-2] = st.A;
        if (q != 0) {
          R[-5] += e8;
          R[4] += e8;
          R[-1] = st.B + e8;
          st.F = e8;
        } else {
          for (const int32_t k : {-11, -9, -5, 4, 10, 12}) R[k] += e16;
          R[-1] = st.B + e16;
          st.F = e16;
        }
        st.A = st.C + e16;
        st.B = e16;
        st.C = e16;
        st.D = e16;
      }
    }
    return preset | 1u << q;
  }

  if (T <= 0x340) {
    Num S = R[0] + R[1] + st.D + st.F + T;
    if (preset != 0 && StageAdjusts(stage, true)) S -= kFullLevel;
    if (S <= static_cast<Num>(th)) {
      NoDotB(st, R, S);
      return preset;
    }
    // Per pixel, with rules over the last five blocks' history.
    const int32_t amp = nz.amp;
    uint32_t g = 0;
    Num z0 = st.F + R[0] + p[0];
    PixelTest(z0, RuleY(st.H, N, 0x11111), th, amp, 0, preset, g);
    const Num q0 = ShiftDown(z0, 3), h0 = ShiftDown(z0, 2);
    Num z1 = R[1] + q0 + h0 + p[1];
    PixelTest(z1, RuleY(st.H, N, 0x22222), th, amp, 1, preset, g);
    const Num q1 = ShiftDown(z1, 3), h1 = ShiftDown(z1, 2), s1 = ShiftDown(z1, 4);
    Num z2 = h1 + h0 + st.D + p[2];
    PixelTest(z2, RuleY(st.H, N, 0x44444), th, amp, 2, preset, g);
    const Num q2 = ShiftDown(z2, 3), h2 = ShiftDown(z2, 2);
    Num z3 = q2 + h2 + s1 + q1 + q0 + h0 + p[3];
    PixelTest(z3, RuleY(st.H, N, 0x88888), th, amp, 3, preset, g);
    const Num e3 = ShiftDown(z3, 3);
    st.H = (st.H << 4) | g;
    R[3] += e3;
    R[-4] += q2;
    R[-2] = st.A + q2;
    R[-1] = st.B + e3;
    st.F = e3 + q2 + q1 + h1;
    st.A = st.C + e3;
    st.C = e3;
    st.B = h2 + e3;
    st.D = ShiftDown(z3, 2) + s1 + q1;
    return g;
  }
  if (T <= 0xA00) return PixelBandLow(st, R, p, th, preset);
  if (T <= 0xC00) return PixelBandHigh(st, R, p, th, preset);
  return PixelBandDense(st, R, p, th, preset);
}

// The stages of the two-bit cascade. A block hands back its dot nibble (bit i for pixel i);
// Placed() turns it into the pixels that receive the stage's dot value. `preset` holds
// the block's pixels with a medium-or-large dot when the stage runs.

// Bit 4 of a block's result: its dots go in without looking at the pixels (the one-dot
// band and the full block of block C in 2-C's second stage).
inline constexpr uint32_t kBlindPlacement = 0x10;

// First stage (medium dots, value 2): pixels with a large dot count as placed in the
// per-pixel bands; the sum is lowered for them only in the upper one-dot band. Value 2
// goes into every pixel of the nibble, whatever the pixel holds.
struct MediumStage {
  uint32_t preset = 0;
  uint32_t Preset() const { return preset; }
  bool Adjusts(bool upperBand) const { return upperBand; }
  uint32_t Placed(uint32_t result) const { return result & 0xF; }
};

// Second stage (small dots, value 1): pixels with a medium-or-large dot count as placed in
// the per-pixel bands and lower the sum in both one-dot bands; value 1 goes only where no
// medium-or-large dot is.
struct SmallStage {
  uint32_t preset = 0;
  uint32_t Preset() const { return preset; }
  bool Adjusts(bool) const { return true; }
  uint32_t Placed(uint32_t result) const {
    return (result & kBlindPlacement) != 0 ? result & 0xF : result & ~preset & 0xF;
  }
};

// 2-C's second stage: as SmallStage, except that block C's one-dot band and full block
// put value 1 in without looking, so that a small dot on a medium one makes a large one.
struct SmallBlindStage : SmallStage {
  static constexpr bool kBlindOneDot = true;
};

template <typename Stage>
constexpr bool StagePlacesBlind() {
  if constexpr (requires { Stage::kBlindOneDot; }) {
    return Stage::kBlindOneDot;
  } else {
    return false;
  }
}

// Block C (aspect code 2): limits 0x280 (one dot, seven sub-bands), 0x5C0, 0x700, 0xB40,
// 0x1540, 0x2D00 (per pixel), empty-run counter 12.

// NODOT-C and EVEN-C.
template <typename Num>
inline void NoDotC(DiffusionState<Num>& st, Num* R, Num S) {
  const Num e8 = ShiftDown(S, 3);
  const Num e3 = e8 + ShiftDown(S, 4);
  R[-4] += e3;
  R[4] += e3;
  R[-2] = st.A + e3;
  R[-1] = st.B;
  st.A = st.C + e8;
  st.C = e8;
  st.B = 0;
  st.D = 0;
  st.F = e3;
}

template <typename Num>
inline void EvenC(DiffusionState<Num>& st, Num* R) {
  NoDotC(st, R, R[0] + R[1] + st.D + st.F);
}

// Rule Z: the threshold is raised by amp when the history has a dot at k; no noise bit
// takes part.
inline bool RuleZ(uint32_t H, uint32_t k) { return (H & k) != 0; }

// The parts of a pixel's value that block C hands on: z >> 2, >> 3, >> 4, >> 5.
template <typename Num>
struct PixelParts {
  Num h, q, s, e;
  explicit PixelParts(Num z)
      : h(ShiftDown(z, 2)), q(ShiftDown(z, 3)), s(ShiftDown(z, 4)), e(ShiftDown(z, 5)) {}
};

// One-dot sub-bands of block C, after the dot at q: S already less a dot's worth.
template <typename Num>
void OneDotSpreadC(DiffusionState<Num>& st, Num* R, Num S, int32_t T) {
  const Num e8 = ShiftDown(S, 3), e16 = ShiftDown(S, 4), e32 = ShiftDown(S, 5);
  const Num e64 = ShiftDown(S, 6), e128 = ShiftDown(S, 7);
  if (T <= 0x40) {
    for (const int32_t k : {-17, -15, -13, 14, 16, 18}) R[k] += e32;
    for (const int32_t k : {-7, -5, -3, 8}) R[k] += e64 + e32;
    for (const int32_t k : {-11, -9, 10, 12}) R[k] += ShiftDown(e8 + e32, 2);
    R[4] += e16;
    R[6] += e16;
    R[-2] = st.A;
    R[-1] = st.B + e16;
    st.A = st.C + e16;
    st.B = st.D = e16 - e64;
    st.C = e16;
    st.F = e16;
  } else if (T <= 0x80) {
    for (const int32_t k : {-15, -13, 14, 16}) R[k] += e32;
    for (const int32_t k : {-11, -9, -7, -5, -3, 8, 10, 12}) R[k] += e64 + e32;
    R[4] += e16;
    R[6] += e16;
    R[-2] = st.A;
    R[-1] = st.B + e16;
    st.A = st.C + e16;
    st.B = st.D = e16;
    st.C = e16;
    st.F = e16;
  } else if (T <= 0xC0) {
    R[-13] += e32;
    R[14] += e32;
    for (const int32_t k : {-11, -9, -7, -5, -3, 12}) R[k] += e64 + e32;
    R[4] += e64 + e16;
    R[6] += e64 + e16;
    R[8] += e16;
    R[10] += e16;
    R[-2] = st.A;
    R[-1] = st.B + e16;
    st.A = st.C + e16;
    st.B = st.C = st.D = e16;
    st.F = e16;
  } else if (T <= 0x100) {
    R[-11] += ShiftDown(e64 + e16, 1);
    R[-9] += e16 - e64;
    R[-7] += e16 - e64;
    R[-5] += e16 - e128;
    R[12] += e16 - e128;
    R[-3] += e16;
    R[10] += e16;
    R[4] += e32 + e16;
    R[6] += e128 + e64 + e16;
    R[8] += e64 + e16;
    R[-2] = st.A;
    R[-1] = st.B + e16;
    st.A = st.C + e16;
    st.B = st.C = st.D = e16;
    st.F = e16;
  } else if (T <= 0x140) {
    R[-9] += e16 - e64;
    R[-7] += e16 - e128;
    R[-5] += e16;
    R[10] += e16;
    R[-3] += e16 + e128;
    R[4] += e32 + e16;
    R[6] += e32 + e16;
    R[8] += e64 + e16;
    R[-2] = st.A;
    R[-1] = st.B + e16;
    st.A = st.C + e64 + e16;
    st.B = st.C = st.D = e16;
    st.F = e8 - e64;
  } else if (T <= 0x1C0) {
    R[-7] += e32;
    R[-5] += e16 - e64;
    R[-3] += e16;
    R[4] += e8 + e64;
    R[6] += e8 - e64;
    R[8] += e64 + e16;
    R[-2] = st.A;
    R[-1] = st.B + e64 + e16;
    st.A = st.C + e16 + e32;
    st.B = st.C = st.D = e64 + e16;
    st.F = e8;
  } else {
    // The written weights of this sub-band add up to 63/64: 1/64 of the error is dropped.
    R[-5] += e32;
    R[-3] += e16;
    R[8] += e16;
    R[4] += e32 + e8;
    R[6] += e8;
    R[-2] = st.A;
    R[-1] = st.B + e32 + e16;
    st.A = st.C + e16 + e64;
    st.B = st.C = st.D = e16 + e64;
    st.F = e64 + e8;
  }
}

// Per-pixel bands of block C above the one-dot band, up to 0x1540 (the three bands with
// rules Z(0x1F), Z(0x3F), Z(0x4F), Z(0xCF)).
template <typename Num>
uint32_t PixelBandsC(DiffusionState<Num>& st, Num* R, const int32_t u[4], int32_t T, int32_t th,
                     uint32_t preset) {
  const int32_t amp = st.noise.amp;
  const uint32_t H = st.H;
  uint32_t g = 0;
  Num z0 = R[0] + st.F + u[0];
  PixelTest(z0, RuleZ(H, 0x1F), th, amp, 0, preset, g);
  const PixelParts<Num> p0(z0);
  Num z1;
  if (T <= 0x700) {
    z1 = R[1] + p0.h + p0.e + p0.s + u[1];
  } else if (T <= 0xB40) {
    z1 = R[1] + p0.h + p0.e + p0.q + u[1];
  } else {
    z1 = R[1] + p0.h + p0.e + p0.s + u[1];
  }
  PixelTest(z1, RuleZ(H, 0x3F), th, amp, 1, preset, g);
  const PixelParts<Num> p1(z1);
  Num z2;
  if (T <= 0x5C0) {
    z2 = p1.h + p0.q + st.D + u[2];
  } else if (T <= 0x700) {
    z2 = p1.s + p1.q + p0.s + st.D + u[2];
  } else if (T <= 0xB40) {
    z2 = p0.e + p1.s + p0.s + st.D + u[2];
  } else {
    z2 = p1.e + p1.q + p1.h + p0.e + p0.q + st.D + u[2];
  }
  PixelTest(z2, RuleZ(H, 0x4F), th, amp, 2, preset, g);
  const PixelParts<Num> p2(z2);
  Num z3;
  if (T <= 0x5C0) {
    z3 = p2.s + p2.q + p1.h + p0.h + p0.e + p0.s + p0.q + u[3];
  } else if (T <= 0x700) {
    z3 = ShiftDown(z0, 1) + p1.e + p2.s + p2.q + p1.s + p1.h + p0.e + u[3];
  } else if (T <= 0xB40) {
    z3 = p1.h + p1.e + p2.q + p1.q + p0.h + p0.s + p0.q + u[3];
  } else {
    z3 = p1.e + p2.s + p2.q + p1.h + p0.h + p0.s + p0.q + u[3];
  }
  PixelTest(z3, RuleZ(H, 0xCF), th, amp, 3, preset, g);
  const PixelParts<Num> p3(z3);
  st.H = (st.H << 4) | g;

  if (T <= 0x700) {
    R[-2] = st.A + p3.s;
    R[-1] = st.B + p3.s + p2.q;
    R[3] += p3.s + p2.s + p2.q + p1.s + p0.s;
    R[4] += p3.s + p1.q;
    st.A = st.C + p3.q + p2.q;
    st.B = p3.q;
    st.C = p2.s;
    st.D = p3.h + p2.q + p1.s + p1.q;
    st.F = T <= 0x5C0 ? p2.s + p3.h + p2.q + p1.q : p1.e + p3.h + p2.s + p2.q + p1.s;
  } else if (T <= 0xB40) {
    R[-2] = st.A + p3.s;
    R[-1] = st.B + p3.s + p2.s + p2.q;
    R[3] += p3.q + p2.h + p1.s + p0.s;
    R[4] += p1.e + p3.s + p1.q;
    st.A = st.C + p3.s;
    st.B = p2.e + p3.s + p3.q + p2.s;
    st.C = p2.s;
    st.D = p1.e + p3.h + p2.e + p2.s + p1.q;
    st.F = p1.e + p3.s + p3.q + p2.s + p2.q + p1.q;
  } else {
    R[-2] = st.A + p3.s + p2.s;
    R[-1] = st.B + p2.h + p3.s + p2.s;
    R[3] += p2.q + p1.s;
    R[4] += p1.q;
    st.A = st.C + p2.q + p3.q;
    st.B = p2.s + p3.s + p3.q;
    st.C = p3.q;
    st.D = p3.h + p2.q + p0.s;
    st.F = p3.s + p3.q + p1.q;
  }
  return g;
}

// The densest band of block C (0x2D00 < T < 0x3FC0).
template <typename Num>
uint32_t PixelBandTopC(DiffusionState<Num>& st, Num* R, const int32_t u[4], int32_t th,
                       uint32_t preset) {
  const uint32_t N = st.noise.N;
  const int32_t amp = st.noise.amp;
  const uint32_t H = st.H;
  uint32_t g = 0;
  Num z0 = R[0] + st.F + u[0];
  PixelTest(z0, RuleZ(H, 0x1F), th, amp, 0, preset, g);
  const Num h0 = ShiftDown(z0, 2);
  Num z1 = R[1] + ShiftDown(z0, 1) + u[1];
  PixelTest(z1, RuleZ(H, 0x3F), th, amp, 1, preset, g);
  const Num q1 = ShiftDown(z1, 3), h1 = ShiftDown(z1, 2);
  Num z2 = h1 + h0 + st.D + u[2];
  PixelTest(z2, RuleZ(H, 0x4F), th, amp, 2, preset, g);
  const Num q2 = ShiftDown(z2, 3), h2 = ShiftDown(z2, 2);
  Num in3, keep;
  if ((g & 4u) != 0 && (N & 2) != 0) {
    in3 = keep = q2 + h2;
  } else {
    in3 = ShiftDown(z2, 1);
    keep = h2;
  }
  Num z3 = in3 + q1 + h0 + u[3];
  PixelTest(z3, RuleZ(H, 0xCF), th, amp, 3, preset, g);
  const Num q3 = ShiftDown(z3, 3), h3 = ShiftDown(z3, 2);
  st.H = (st.H << 4) | g;
  R[-2] = st.A;
  R[-1] = st.B + keep;
  st.A = st.C + h3 + q2;
  st.B = q2 + q3;
  st.C = q3;
  st.D = h3 + h1;
  st.F = h3 + q1 + h1;
  return g;
}

// The block at column x of block C, taking the same arguments as DiffuseBlockA.
template <typename Num, typename Stage>
uint32_t DiffuseBlockC(DiffusionState<Num>& st, Num* R, const int32_t u[4], const int32_t* edTable,
                       const Stage& stage, int32_t counterStart) {
  constexpr uint32_t blind = StagePlacesBlind<Stage>() ? kBlindPlacement : 0;
  int32_t T;
  uint32_t head;
  if (SettleEmptyOrFull(st, R, u, stage, counterStart, EvenC<Num>, T, head))
    return T >= kFullBlock ? head | blind : head;
  DiffusionNoise& nz = st.noise;
  const uint32_t N = nz.N;
  const uint32_t preset = stage.Preset();
  const int32_t th = edTable[T >> 6];

  if (T <= 0x280) {
    Num S = R[1] + R[0] + st.D + st.F + T;
    if (preset != 0 && StageAdjusts(stage, false)) S -= kFullLevel;
    if (S <= static_cast<Num>(th + 4 * static_cast<int32_t>(N & 15))) {
      NoDotC(st, R, S);
      return preset;
    }
    const uint32_t q = N & 3;
    OneDotSpreadC(st, R, S - kFullLevel, T);
    return blind != 0 ? (1u << q) | blind : preset | 1u << q;
  }
  if (T <= 0x1540) return PixelBandsC(st, R, u, T, th, preset);
  if (T <= 0x2D00) {
    // The dense band of the first family with rules Z(0x11) .. Z(0x88): rule X with noise
    // bits 1-3 set is rule Z, so the band runs on such a noise word for this block.
    const uint32_t noise = nz.N;
    nz.N = 0xE;
    const uint32_t g = PixelBandDense(st, R, u, th, preset);
    nz.N = noise;
    return g;
  }
  return PixelBandTopC(st, R, u, th, preset);
}

}  // namespace dotgen
