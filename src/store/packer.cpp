// Packer for the packed table container: hash-chain LZ77 over the 16 KB window with
// lazy matching, priced and coded with the same adaptive code the decoder rebuilds.
#include "store/packer.h"

#include <algorithm>
#include <cstring>

#include "store/adaptive_code.h"
#include "store/container_decoder.h"
#include "store/module_layout.h"

namespace dotgen {
namespace {

constexpr int kHashBits = 16;
// Chain links of the last 32 KB of positions: twice the window, so that a link
// is never overwritten while a position within reach still needs it.
constexpr size_t kChainRing = 1 << 15;
constexpr uint32_t kGoodLength = 32;
constexpr int kGoodChain = 32;
constexpr int32_t kNoPosition = -1;

// Bits most significant first, as the decoder takes them.
class BitSink {
 public:
  explicit BitSink(std::vector<uint8_t>* out) : out_(out) {}
  void Put(uint32_t value, int bits) {
    if (bits == 0) return;
    accumulator_ = (accumulator_ << bits) | (value & ((1u << bits) - 1));
    count_ += bits;
    while (count_ >= 8) {
      count_ -= 8;
      out_->push_back(static_cast<uint8_t>(accumulator_ >> count_));
    }
  }
  void Finish() {
    if (count_ > 0) out_->push_back(static_cast<uint8_t>(accumulator_ << (8 - count_)));
    count_ = 0;
  }

 private:
  std::vector<uint8_t>* out_;
  uint64_t accumulator_ = 0;
  int count_ = 0;
};

// The decoder's model, step for step: same start, same counts, same rebuilds.
class Model {
 public:
  Model() {
    std::fill(std::begin(frequency_), std::end(frequency_), uint16_t{1});
    Rebuild();
    counter_ = kCounterAtStart;
  }
  int Length(int symbol) const { return codeLength_[symbol]; }
  const uint8_t* Lengths() const { return codeLength_; }
  // True when this symbol brought a rebuild.
  bool Emit(int symbol, BitSink* sink) {
    sink->Put(codes_[symbol], codeLength_[symbol]);
    ++frequency_[symbol];
    if (++counter_ != kRebuildAt) return false;
    Rebuild();
    return true;
  }

 private:
  void Rebuild() {
    RebuildCode(CodeTables{decodeTable_, codeLength_, frequency_, permutation_, tree_, codes_, {}},
                &counter_);
  }

  uint16_t decodeTable_[kDecodeTableSize];
  uint8_t codeLength_[kSymbolCount];
  uint16_t frequency_[kSymbolCount];
  uint16_t permutation_[kSymbolCount];
  RebuildNode tree_[kTreeNodeCount];
  uint16_t codes_[kSymbolCount];
  uint32_t counter_ = 0;
};

// Code lengths that price the symbols from byte position `start` on.
struct PriceTable {
  size_t start;
  uint8_t length[kSymbolCount];
};
using PricePlan = std::vector<PriceTable>;

// The first pass knows no statistics yet. Pricing it with a start model would make
// matches look dear (their symbols have not been seen), so no match would ever be
// taken and their codes would stay long: the plan starts from flat prices instead.
PricePlan FlatPlan() {
  PriceTable table{0, {}};
  for (int s = 0; s < kSymbolCount; ++s) table.length[s] = s < kLiteralCount ? 8 : 7;
  return PricePlan{table};
}

struct Choice {
  uint32_t length = 0;  // bytes copied, 3..257; 0 for none
  uint32_t distance = 0;
  int32_t saving = 0;  // literal bits replaced minus match bits
};

struct MatchCode {
  int distanceClass;
  int lengthClass;
  int bits;
};

class Encoder {
 public:
  // Prices come from `plan`; the code lengths this run really uses are recorded
  // in `used`, the plan of a next pass.
  Encoder(std::span<const uint8_t> data, const PackOptions& options, const PricePlan& plan,
          std::vector<uint8_t>* out, PricePlan* used)
      : data_(data),
        options_(options),
        plan_(plan),
        sink_(out),
        used_(used),
        head_(size_t{1} << kHashBits, kNoPosition),
        prev_(kChainRing, kNoPosition) {}

  void Run() {
    Record(0);
    if (options_.optimal && !options_.literalsOnly) {
      RunOptimal();
    } else {
      RunLazy();
    }
    sink_.Finish();
  }

 private:
  void PriceAt(size_t pos) {
    while (planIndex_ + 1 < plan_.size() && plan_[planIndex_ + 1].start <= pos) ++planIndex_;
    price_ = plan_[planIndex_].length;
  }

  // Greedy with one step of lookahead.
  void RunLazy() {
    size_t n = data_.size();
    size_t pos = 0;
    Choice pending;
    bool havePending = false;
    while (pos < n) {
      PriceAt(pos);
      Insert(pos);
      Choice here = havePending ? pending : Best(pos);
      havePending = false;
      if (options_.literalsOnly || here.saving <= 0) {
        EmitLiteral(pos++);
        continue;
      }
      if (options_.lazy && here.length < static_cast<uint32_t>(options_.niceLength) &&
          pos + 1 < n) {
        Insert(pos + 1);
        Choice next = Best(pos + 1);
        // Both choices cover their bytes against the literal baseline, so the
        // larger saving is the smaller stream whichever ends later.
        if (next.saving > here.saving) {
          EmitLiteral(pos++);
          pending = next;
          havePending = true;
          continue;
        }
      }
      EmitMatch(pos, here);
      pos += here.length;
    }
  }

  // One step of the cheapest path: how a position was reached and the repeat
  // values in force there.
  struct Step {
    uint32_t cost;
    uint32_t length;  // 1 for a literal
    uint32_t distance;
    uint32_t previousDistance;
    uint32_t previousLength;
  };

  // Shortest path through a block of positions, where a step is a literal or a
  // match of any length up to the longest found, priced by the plan and by the
  // repeat values along the path; then the path is coded.
  void RunOptimal() {
    constexpr size_t kBlock = 1 << 15;
    constexpr uint32_t kUnreached = UINT32_MAX;
    size_t n = data_.size();
    std::vector<Step> steps(kBlock + 1);
    size_t pos = 0;
    while (pos < n) {
      PriceAt(pos);
      size_t span = std::min(kBlock, n - pos);
      for (size_t i = 0; i <= span; ++i) steps[i].cost = kUnreached;
      steps[0] = Step{0, 0, 0, previousDistance_, previousLength_};
      for (size_t i = 0; i < span; ++i) {
        const Step here = steps[i];
        if (here.cost == kUnreached) continue;
        size_t at = pos + i;
        Insert(at);
        auto relax = [&](size_t to, uint32_t cost, uint32_t length, uint32_t distance,
                         uint32_t previousDistance, uint32_t previousLength) {
          if (cost < steps[to].cost) {
            steps[to] = Step{cost, length, distance, previousDistance, previousLength};
          }
        };
        relax(i + 1, here.cost + price_[data_[at]], 1, 0, here.previousDistance,
              here.previousLength);
        uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMaxCopy, span - i));
        if (limit < kMinCopy) continue;
        // Every length from `from` to `to` at one distance. The price depends on the
        // length only through its class (and the repeat of the previous length),
        // so it is worked out once per class.
        auto lengths = [&](uint32_t distance, uint32_t from, uint32_t to) {
          int dClass = ValueClass(distance);
          bool repeat = distance == here.previousDistance;
          uint32_t byClass[kLengthClasses];
          for (int r = 0; r < kLengthClasses; ++r) {
            uint32_t extra = (r > 0 ? r - 1 : 0);
            uint32_t bits = price_[MatchSymbol(dClass, r)] + (dClass - 1) + extra;
            if (repeat) bits = std::min<uint32_t>(bits, price_[MatchSymbol(0, r)] + extra);
            byClass[r] = bits;
          }
          for (uint32_t len = from; len <= to; ++len) {
            uint32_t lengthValue = len - 2;
            uint32_t bits = byClass[ValueClass(lengthValue)];
            if (lengthValue == here.previousLength) bits = std::min(bits, byClass[0]);
            relax(i + len, here.cost + bits, len, distance, distance, lengthValue);
          }
        };
        uint32_t longest = kMinCopy - 1;
        if (here.previousDistance <= at) {
          uint32_t len = MatchLength(at, at - here.previousDistance, limit);
          if (len >= kMinCopy) lengths(here.previousDistance, kMinCopy, len);
        }
        int32_t candidate = head_[Hash(at)];
        for (int chain = options_.maxChain; candidate != kNoPosition && chain > 0; --chain) {
          size_t distance = at - static_cast<size_t>(candidate);
          if (distance > kMaxDistance) break;
          if (data_[candidate + longest] == data_[at + longest]) {
            uint32_t len = MatchLength(at, static_cast<size_t>(candidate), limit);
            if (len > longest) {
              // Shorter lengths were offered by nearer candidates already.
              lengths(static_cast<uint32_t>(distance), longest + 1, len);
              longest = len;
              if (len >= static_cast<uint32_t>(options_.niceLength) || len == limit) break;
              // A good match makes a far better one unlikely: search less.
              if (len >= kGoodLength && chain > kGoodChain) chain = kGoodChain;
            }
          }
          candidate = prev_[candidate & (kChainRing - 1)];
        }
        // A long match is taken as it is: the block ends behind it.
        if (longest >= static_cast<uint32_t>(options_.niceLength)) {
          span = i + longest;
          break;
        }
      }
      // Walk the path back, then code it forwards.
      std::vector<Step> path;
      for (size_t i = span; i > 0; i -= steps[i].length) path.push_back(steps[i]);
      size_t at = pos;
      for (auto it = path.rbegin(); it != path.rend(); ++it) {
        if (it->length == 1) {
          EmitLiteral(at);
        } else {
          EmitMatch(at, Choice{it->length, it->distance, 0});
        }
        at += it->length;
        PriceAt(at);
      }
      Insert(at);
      pos = at;
    }
  }

  uint32_t Hash(size_t pos) const {
    uint32_t v = uint32_t{data_[pos]} << 16 | uint32_t{data_[pos + 1]} << 8 | data_[pos + 2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  // Puts every position below `upTo` on its hash chain.
  void Insert(size_t upTo) {
    for (; inserted_ < upTo; ++inserted_) {
      if (inserted_ + kMinCopy > data_.size()) continue;
      uint32_t h = Hash(inserted_);
      prev_[inserted_ & (kChainRing - 1)] = head_[h];
      head_[h] = static_cast<int32_t>(inserted_);
    }
  }

  uint32_t MatchLength(size_t pos, size_t from, uint32_t limit) const {
    uint32_t len = 0;
    while (len < limit && data_[from + len] == data_[pos + len]) ++len;
    return len;
  }

  // The cheapest coding of a match: a class or "repeat" for each part.
  MatchCode Code(uint32_t distance, uint32_t lengthValue, const uint8_t* lengths) const {
    return Code(distance, lengthValue, lengths, previousDistance_, previousLength_);
  }
  static MatchCode Code(uint32_t distance, uint32_t lengthValue, const uint8_t* lengths,
                        uint32_t previousDistance, uint32_t previousLength) {
    int dClass = ValueClass(distance);
    int lClass = ValueClass(lengthValue);
    MatchCode best{dClass, lClass, 1 << 30};
    for (int q : {dClass, 0}) {
      if (q == 0 && distance != previousDistance) continue;
      for (int r : {lClass, 0}) {
        if (r == 0 && lengthValue != previousLength) continue;
        int bits = lengths[MatchSymbol(q, r)] + (q > 0 ? q - 1 : 0) + (r > 0 ? r - 1 : 0);
        if (bits < best.bits) best = MatchCode{q, r, bits};
      }
    }
    return best;
  }

  // Best match at pos against the positions already on the chains.
  Choice Best(size_t pos) {
    Choice best;
    size_t n = data_.size();
    uint32_t limit = static_cast<uint32_t>(std::min<size_t>(kMaxCopy, n - pos));
    if (limit < kMinCopy) return best;
    literalBits_[0] = 0;
    literalBitsUpTo_ = 0;

    auto consider = [&](uint32_t distance, uint32_t length) {
      LiteralBitsUpTo(pos, length);
      uint32_t lengths[2] = {length, previousLength_ + 2};
      for (uint32_t len : lengths) {
        if (len < kMinCopy || len > length) continue;
        int32_t saving = literalBits_[len] - Code(distance, len - 2, price_).bits;
        if (saving > best.saving) best = Choice{len, distance, saving};
      }
    };

    if (previousDistance_ <= pos) {
      uint32_t len = MatchLength(pos, pos - previousDistance_, limit);
      if (len >= kMinCopy) consider(previousDistance_, len);
    }
    uint32_t longest = kMinCopy - 1;
    int32_t candidate = head_[Hash(pos)];
    for (int chain = options_.maxChain; candidate != kNoPosition && chain > 0; --chain) {
      size_t distance = pos - static_cast<size_t>(candidate);
      if (distance > kMaxDistance) break;
      // A farther candidate only helps when it is longer than every nearer one.
      if (data_[candidate + longest] == data_[pos + longest]) {
        uint32_t len = MatchLength(pos, static_cast<size_t>(candidate), limit);
        if (len > longest) {
          longest = len;
          consider(static_cast<uint32_t>(distance), len);
          if (len >= static_cast<uint32_t>(options_.niceLength) || len == limit) break;
        }
      }
      candidate = prev_[candidate & (kChainRing - 1)];
    }
    return best;
  }

  void LiteralBitsUpTo(size_t pos, uint32_t length) {
    for (; literalBitsUpTo_ < length; ++literalBitsUpTo_) {
      literalBits_[literalBitsUpTo_ + 1] =
          literalBits_[literalBitsUpTo_] + price_[data_[pos + literalBitsUpTo_]];
    }
  }

  void Record(size_t start) {
    used_->push_back(PriceTable{start, {}});
    std::copy(model_.Lengths(), model_.Lengths() + kSymbolCount, used_->back().length);
  }

  void EmitLiteral(size_t pos) {
    if (model_.Emit(data_[pos], &sink_)) Record(pos + 1);
  }

  // The coding of the parts is chosen with the real code, which may differ from
  // the prices that chose the match.
  void EmitMatch(size_t pos, const Choice& match) {
    uint32_t lengthValue = match.length - 2;
    MatchCode code = Code(match.distance, lengthValue, model_.Lengths());
    if (model_.Emit(MatchSymbol(code.distanceClass, code.lengthClass), &sink_)) {
      Record(pos + match.length);
    }
    if (code.distanceClass > 0) {
      int extra = code.distanceClass - 1;
      sink_.Put(match.distance - (1u << extra), extra);
    }
    if (code.lengthClass > 0) {
      int extra = code.lengthClass - 1;
      sink_.Put(lengthValue - (1u << extra), extra);
    }
    previousDistance_ = match.distance;
    previousLength_ = lengthValue;
  }

  std::span<const uint8_t> data_;
  PackOptions options_;
  const PricePlan& plan_;
  size_t planIndex_ = 0;
  const uint8_t* price_ = nullptr;
  BitSink sink_;
  PricePlan* used_;
  Model model_;
  std::vector<int32_t> head_;
  std::vector<int32_t> prev_;
  size_t inserted_ = 0;
  uint32_t previousDistance_ = 1;
  uint32_t previousLength_ = 1;
  int32_t literalBits_[kMaxCopy + 1] = {};
  uint32_t literalBitsUpTo_ = 0;
};

void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> EncodeStream(std::span<const uint8_t> data, const PackOptions& options) {
  // Each pass is priced by the code the previous one ended up with; the smallest
  // stream wins.
  std::vector<uint8_t> best;
  PricePlan plan = FlatPlan();
  for (int pass = 0; pass < std::max(1, options.passes); ++pass) {
    std::vector<uint8_t> stream(4);
    PutU32(&stream, 0, static_cast<uint32_t>(data.size()));
    PricePlan used;
    Encoder(data, options, plan, &stream, &used).Run();
    // Zeros at the end need not be stored (the decoder reads zeros past the end), but
    // so many of them stay that the stream still vouches for the table's size.
    while (stream.size() > 4 && stream.back() == 0 &&
           MaxUnpackedSize(static_cast<uint32_t>(stream.size() - 1)) >= data.size()) {
      stream.pop_back();
    }
    if (best.empty() || stream.size() < best.size()) best.swap(stream);
    plan.swap(used);
  }
  return best;
}

bool ClutToPlaneMajor(std::span<const uint8_t> block, std::vector<uint8_t>* out) {
  ClutTable layout;
  if (ClutTableFind(block, &layout) != 0) return false;
  out->assign(block.begin(), block.end());
  size_t planes = layout.planes;
  size_t pixels = layout.length / planes;
  const uint8_t* in = block.data() + layout.offset;
  uint8_t* table = out->data() + layout.offset;
  for (size_t i = 0; i < pixels; ++i) {
    for (size_t k = 0; k < planes; ++k) table[k * pixels + i] = in[i * planes + k];
  }
  return true;
}

bool PackTable(std::span<const uint8_t> table, PackForm form, std::vector<uint8_t>* blob,
               const PackOptions& options) {
  if (table.empty() || table.size() > kMaxTableBytes) return false;
  std::vector<uint8_t> planeMajor;
  std::span<const uint8_t> bytes = table;
  if (form == PackForm::kClut) {
    if (!ClutToPlaneMajor(table, &planeMajor)) return false;
    bytes = planeMajor;
  }
  std::vector<uint8_t> stream = EncodeStream(bytes, options);
  // The decoder refuses a table whose size equals the packed length minus 12; one
  // more zero byte (read as zero anyway) keeps such a table valid.
  if (stream.size() == bytes.size() + 12) stream.push_back(0);

  blob->assign(kPackedMagic, kPackedMagic + sizeof kPackedMagic);
  if (form == PackForm::kClut) (*blob)[7] = kPackedClutMagicLast;
  blob->resize(12);
  PutU32(blob, 8, static_cast<uint32_t>(stream.size()));
  blob->insert(blob->end(), stream.begin(), stream.end());
  return true;
}

}  // namespace dotgen
