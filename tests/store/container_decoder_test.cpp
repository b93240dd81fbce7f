// Packed container: round trips through the packer, hand-made streams for the
// decoder's corner cases, the plain and fast decoders held equal, buffer reuse,
// lying headers and allocation faults.
#include "store/container_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dotgen/dotgen.h"
#include "platform/resource_image_writer.h"
#include "platform/resources.h"
#include "store/module_layout.h"
#include "store/packer.h"
#include "store/packer_samples.h"

namespace dotgen {
namespace {

using Bytes = std::vector<uint8_t>;

// Owns a decoder and checks that no block outlives the test.
class Unpacker : public ::testing::Test {
 protected:
  void SetUp() override {
    HtFaultReset();
    live_ = HtLiveBlocks();
    ASSERT_EQ(DecoderCreate(&decoder_), HT_OK);
  }
  void TearDown() override {
    HtFaultReset();
    if (decoder_ != nullptr) {
      EXPECT_EQ(DecoderDestroy(decoder_), HT_OK);
    }
    EXPECT_EQ(HtLiveBlocks(), live_);
  }

  int32_t Unpack(const Bytes& blob, std::span<const uint8_t>* data) {
    return UnpackBlob(decoder_, blob, data);
  }

  ContainerDecoder* decoder_ = nullptr;
  int64_t live_ = 0;
};

// Hand-made streams in the start code: symbols 0..119 have the 8-bit codes
// 0..119, symbols 120..391 the 9-bit codes 240..511. Valid for the first 1096
// symbols, before the first rebuild.
class StreamBuilder {
 public:
  explicit StreamBuilder(uint32_t count) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(count >> (8 * i)));
  }
  StreamBuilder& Symbol(int s) { return Bits(s < 120 ? s : s + 120, s < 120 ? 8 : 9); }
  StreamBuilder& Literal(uint8_t b) { return Symbol(b); }
  // Distance class q and length class r with their extra bits.
  StreamBuilder& Match(int q, uint32_t distanceExtra, int r, uint32_t lengthExtra) {
    Symbol(MatchSymbol(q, r));
    if (q > 1) Bits(distanceExtra, q - 1);
    if (r > 1) Bits(lengthExtra, r - 1);
    return *this;
  }
  StreamBuilder& Bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
      ++used_;
    }
    return *this;
  }
  Bytes Stream() const { return bytes_; }
  // The whole blob; packed length = stream bytes unless given.
  Bytes Blob(uint8_t lastMagicByte = kPackedMagic[7], int64_t packedLength = -1) const {
    Bytes blob(kPackedMagic, kPackedMagic + 8);
    blob[7] = lastMagicByte;
    uint32_t length = packedLength < 0 ? static_cast<uint32_t>(bytes_.size())
                                       : static_cast<uint32_t>(packedLength);
    for (int i = 0; i < 4; ++i) blob.push_back(static_cast<uint8_t>(length >> (8 * i)));
    blob.insert(blob.end(), bytes_.begin(), bytes_.end());
    return blob;
  }

 private:
  Bytes bytes_;
  int used_ = 0;
};

Bytes Pack(const Bytes& table, PackForm form = PackForm::kPlain, PackOptions options = {}) {
  Bytes blob;
  EXPECT_TRUE(PackTable(table, form, &blob, options));
  return blob;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Both decoders on one stream: same result, same bytes.
uint32_t DecodeBoth(const Bytes& stream, uint32_t room, Bytes* out) {
  ContainerDecoder* a = nullptr;
  ContainerDecoder* b = nullptr;
  EXPECT_EQ(DecoderCreate(&a), HT_OK);
  EXPECT_EQ(DecoderCreate(&b), HT_OK);
  Bytes fast(room + 1, 0xEE), plain(room + 1, 0xEE);
  uint32_t got = DecodeStream(a, stream, fast.data(), room);
  uint32_t want = DecodeStreamReference(b, stream, plain.data(), room);
  EXPECT_EQ(got, want);
  if (got != 0) {
    EXPECT_TRUE(std::equal(fast.begin(), fast.begin() + got, plain.begin()));
  }
  EXPECT_EQ(fast[room], 0xEE);  // nothing written past the room
  DecoderDestroy(a);
  DecoderDestroy(b);
  out->assign(fast.begin(), fast.begin() + (got == 0 ? 0 : got));
  return got;
}

// ---- Round trips ----

struct RoundTrip {
  const char* name;
  Bytes table;
  PackOptions options;
};

std::vector<RoundTrip> RoundTrips() {
  PackOptions literals;
  literals.literalsOnly = true;
  std::vector<RoundTrip> cases = {
      {"one byte", Bytes{0x42}, {}},
      {"one zero byte", Bytes{0}, {}},
      {"two bytes", Bytes{1, 2}, {}},
      {"three equal bytes", Bytes{7, 7, 7}, {}},
      {"long zero run", Bytes(100000, 0), {}},
      {"long FF run", Bytes(70001, 0xFF), {}},
      {"short period",
       [] {
         Bytes b;
         for (int i = 0; i < 50000; ++i) b.push_back(static_cast<uint8_t>("abcab"[i % 5]));
         return b;
       }(),
       {}},
      {"random", SampleRandom(200000, 7), {}},
      {"screen, 16-bit stochastic", SampleScreen(256, 128, false, 3), {}},
      {"screen, 16-bit clustered", SampleScreen(256, 256, true, 4), {}},
      {"dot table", SampleDotTable(9, 5), {}},
      {"over 1 MB", SampleScreen(1024, 520, true, 6), {}},
      {"greedy matching", SampleDotTable(4, 8),
       [] {
         PackOptions o;
         o.optimal = false;
         o.lazy = false;
         o.passes = 1;
         return o;
       }()},
      {"lazy matching", SampleScreen(128, 64, true, 9),
       [] {
         PackOptions o;
         o.optimal = false;
         return o;
       }()},
  };
  // Literal-only streams decode exactly one symbol per byte: around the first
  // rebuild (after 1096 symbols) and the second (3704 later).
  for (size_t n : {1095u, 1096u, 1097u, 4799u, 4800u, 4801u, 8504u, 8505u}) {
    cases.push_back(
        {"literals around a rebuild", SampleRandom(n, static_cast<uint32_t>(n)), literals});
  }
  return cases;
}

TEST_F(Unpacker, RoundTripsThroughThePacker) {
  for (const RoundTrip& c : RoundTrips()) {
    SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.table.size()) + " bytes");
    Bytes blob = Pack(c.table, PackForm::kPlain, c.options);
    std::span<const uint8_t> data;
    ASSERT_EQ(Unpack(blob, &data), HT_OK);
    ASSERT_EQ(data.size(), c.table.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), c.table.begin()));
    // The plain decoder agrees on the same stream.
    Bytes stream(blob.begin() + 12, blob.end()), plain;
    EXPECT_EQ(DecodeBoth(stream, static_cast<uint32_t>(c.table.size()), &plain), c.table.size());
  }
}

TEST_F(Unpacker, PackedSizeBeatsTheBytesOnRepetitiveTables) {
  // Not a format rule, but a packer that only stores literals would pass every
  // round trip: a long run must cost a small fraction of its size.
  EXPECT_LT(Pack(Bytes(100000, 0)).size(), 1000u);
  EXPECT_LT(Pack(SampleDotTable(9, 1)).size(), SampleDotTable(9, 1).size() / 3);
}

TEST_F(Unpacker, EmptyTableIsNotPacked) {
  Bytes blob;
  EXPECT_FALSE(PackTable(Bytes{}, PackForm::kPlain, &blob));
}

TEST_F(Unpacker, PlainAndFastDecodersAgreeOnArbitraryStreams) {
  // Random bits decode to random symbols: literals, matches reaching before the
  // start, symbol 256, rebuilds; every outcome must be the same in both forms.
  uint32_t failures = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    Bytes stream = SampleRandom(8 + seed * 7, seed);
    uint32_t count = 1 + seed * 37 % 20000;
    std::memcpy(stream.data(), &count, 4);
    Bytes out;
    uint32_t room = seed % 3 == 0 ? count / 2 : count;  // some run out of room
    if (DecodeBoth(stream, room, &out) == 0) ++failures;
  }
  EXPECT_GT(failures, 0u);  // symbol 256 and short rooms were met
}

// ---- Hand-made streams ----

TEST_F(Unpacker, DistanceOneRepeatsTheLastByte) {
  // 'x', then distance 1 with length value 1 (3 bytes), then distance class 0 and
  // length value 5 (7 bytes): the copies overlap the bytes they write.
  Bytes blob = StreamBuilder(11).Literal('x').Match(1, 0, 1, 0).Match(0, 0, 3, 1).Blob();
  std::span<const uint8_t> data;
  ASSERT_EQ(Unpack(blob, &data), HT_OK);
  EXPECT_EQ(Bytes(data.begin(), data.end()), Bytes(11, 'x'));
}

TEST_F(Unpacker, OverlappingCopyRepeatsAPattern) {
  // "abc" then distance 3, length value 6 (8 bytes).
  Bytes blob = StreamBuilder(11).Literal('a').Literal('b').Literal('c').Match(2, 1, 3, 2).Blob();
  std::span<const uint8_t> data;
  ASSERT_EQ(Unpack(blob, &data), HT_OK);
  EXPECT_EQ(Bytes(data.begin(), data.end()), Text("abcabcabcab"));
}

TEST_F(Unpacker, RepeatClassesAtTheStartMeanDistanceOneLengthOne) {
  struct Case {
    const char* name;
    StreamBuilder stream;
    Bytes want;
  };
  std::vector<Case> cases = {
      // Nothing written yet: the window holds zeros.
      {"both repeats first", StreamBuilder(3).Match(0, 0, 0, 0), Bytes(3, 0)},
      {"both repeats after a byte", StreamBuilder(4).Literal('q').Match(0, 0, 0, 0), Text("qqqq")},
      // Distance 4 reaches one byte before the start: a zero, then "ab".
      {"distance before the start",
       StreamBuilder(6).Literal('a').Literal('b').Literal('c').Match(3, 0, 0, 0),
       Concat({Text("abc"), Bytes{0}, Text("ab")})},
      // Length class 0 keeps the previous length value (3 -> 5 bytes).
      {"length repeat",
       StreamBuilder(12).Literal('m').Match(1, 0, 2, 1).Match(1, 0, 0, 0).Literal('!'),
       Concat({Text("mmmmmmmmmmm"), Text("!")})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::span<const uint8_t> data;
    ASSERT_EQ(Unpack(c.stream.Blob(), &data), HT_OK);
    EXPECT_EQ(Bytes(data.begin(), data.end()), c.want);
  }
}

TEST_F(Unpacker, BytesPastTheEndReadAsZero) {
  // "ok" and then two NUL literals, whose codes are all zero bits: the stream can
  // stop before them and still decode.
  StreamBuilder full(4);
  full.Literal('o').Literal('k').Literal(0).Literal(0);
  Bytes stream = full.Stream();
  ASSERT_EQ(stream.size(), 8u);
  stream.resize(6);  // count word and "ok"
  Bytes blob = Concat({Bytes(kPackedMagic, kPackedMagic + 8), Bytes{6, 0, 0, 0}, stream});
  std::span<const uint8_t> data;
  ASSERT_EQ(Unpack(blob, &data), HT_OK);
  EXPECT_EQ(Bytes(data.begin(), data.end()), Concat({Text("ok"), Bytes{0, 0}}));
}

TEST_F(Unpacker, CorruptStreamsFailAndLeaveTheTableUnhanded) {
  struct Case {
    const char* name;
    Bytes blob;
  };
  StreamBuilder good(3);
  good.Literal('a').Literal('b').Literal('c');
  std::vector<Case> cases = {
      {"symbol 256", StreamBuilder(3).Literal('a').Symbol(256).Blob()},
      {"count 0", StreamBuilder(0).Literal('a').Blob()},
      {"stream shorter than its count word", good.Blob(kPackedMagic[7], 3)},
      {"header cut after L",
       [&] {
         Bytes blob = good.Blob();
         blob.resize(14);
         return blob;
       }()},
      // L larger than the bytes the resource holds: refused, never read past.
      {"packed length past the resource", good.Blob(kPackedMagic[7], 8)},
      {"packed length far past the resource", good.Blob(kPackedMagic[7], 0xFFFFFFF0)},
      // The decoded size equals L - 12: the format's sanity rule refuses it.
      {"result equals L - 12",
       [] {
         Bytes blob = StreamBuilder(1).Literal('z').Blob();
         blob.resize(blob.size() + 8, 0);  // stream: 4 + 1 + 8 = 13 bytes = 1 + 12
         blob[8] = 13;
         return blob;
       }()},
      {"CLUT magic on a block that is no CLUT", good.Blob(kPackedClutMagicLast)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An exact-size copy, so that a read past the end shows under the sanitizers.
    auto owned = std::make_unique<uint8_t[]>(c.blob.size());
    std::memcpy(owned.get(), c.blob.data(), c.blob.size());
    std::span<const uint8_t> data(c.blob.data(), 1);
    int32_t status = UnpackBlob(decoder_, std::span(owned.get(), c.blob.size()), &data);
    EXPECT_EQ(status, std::string(c.name).starts_with("CLUT") ? HT_ERR_CLUT : HT_ERR_UNPACK);
    EXPECT_TRUE(data.empty());
  }
  // The same blob with one more pad byte decodes.
  Bytes blob = StreamBuilder(1).Literal('z').Blob();
  blob.resize(blob.size() + 9, 0);
  blob[8] = 14;
  std::span<const uint8_t> data;
  ASSERT_EQ(Unpack(blob, &data), HT_OK);
  EXPECT_EQ(Bytes(data.begin(), data.end()), Text("z"));
}

TEST_F(Unpacker, OutputOverrunFailsInBothDecoders) {
  // Count 10, room 6: the copy would run past the buffer.
  Bytes stream = StreamBuilder(10).Literal('a').Match(1, 0, 4, 0).Stream();
  Bytes out;
  EXPECT_EQ(DecodeBoth(stream, 6, &out), 0u);
  EXPECT_EQ(DecodeBoth(stream, 10, &out), 10u);
  EXPECT_EQ(out, Bytes(10, 'a'));
  // A literal with no room left.
  Bytes literals = StreamBuilder(3).Literal('a').Literal('b').Literal('c').Stream();
  EXPECT_EQ(DecodeBoth(literals, 2, &out), 0u);
}

// A declared size is held to what the stream can yield, 2056 bytes per byte after the
// count word and never more than the largest table of the layout, before the buffer is
// made for it. Zero bytes (and the zeros past the end) decode to literal zeros, one per
// byte before the first rebuild and one per bit after it, so a count word and n zero
// bytes yield up to 2056 n zeros.
TEST_F(Unpacker, DeclaredSizeBeyondWhatTheStreamYieldsIsRefusedUnallocated) {
  struct Case {
    const char* name;
    uint32_t zeroBytes;  // after the count word
    uint32_t size;
    int32_t status;
  };
  const Case cases[] = {
      {"count word only", 0, 1, HT_ERR_UNPACK},
      {"one byte, all it yields", 1, 2056, HT_OK},
      {"one byte, one more", 1, 2057, HT_ERR_UNPACK},
      {"three bytes, all they yield", 3, 3 * 2056, HT_OK},
      {"three bytes, one more", 3, 3 * 2056 + 1, HT_ERR_UNPACK},
      // Matrix offsets of 80 bytes in 73 stream bytes, the size word's high byte flipped.
      {"high byte of the size flipped", 73, 0xF8000050u, HT_ERR_UNPACK},
      {"largest size word", 73, 0xFFFFFFFFu, HT_ERR_UNPACK},
      // A stream long enough for more than the layout allows: the layout's cap holds.
      {"past the largest table", 300000, kMaxTableBytes + 1, HT_ERR_UNPACK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContainerDecoder* decoder = nullptr;
    ASSERT_EQ(DecoderCreate(&decoder), HT_OK);
    Bytes blob(kPackedMagic, kPackedMagic + 8);
    const uint32_t length = 4 + c.zeroBytes;
    for (uint32_t word : {length, c.size}) {
      for (int i = 0; i < 4; ++i) blob.push_back(static_cast<uint8_t>(word >> (8 * i)));
    }
    blob.resize(blob.size() + c.zeroBytes, 0);
    HtLargestRequestReset();
    std::span<const uint8_t> data;
    EXPECT_EQ(UnpackBlob(decoder, blob, &data), c.status);
    if (c.status == HT_OK) {
      EXPECT_EQ(data.size(), c.size);
      EXPECT_EQ(std::count(data.begin(), data.end(), 0), static_cast<long>(c.size));
      EXPECT_EQ(HtLargestRequest(), c.size);
    } else {
      EXPECT_TRUE(data.empty());
      EXPECT_EQ(decoder->outputCapacity, 0u);
      EXPECT_EQ(HtLargestRequest(), 0u) << "nothing is allocated for a refused size";
    }
    EXPECT_EQ(DecoderDestroy(decoder), HT_OK);
  }
}

// The packer leaves trailing zero bytes off only while the stream still vouches for
// the table's size: a long run of zeros codes to one-bit symbols after the first
// rebuild, and all of them would be zero bytes.
TEST_F(Unpacker, PackerKeepsTheZeroTailThatTheSizeNeeds) {
  for (size_t size : {size_t{1} << 20, size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const Bytes table(size, 0);
    const Bytes blob = Pack(table);
    ASSERT_GE(blob.size(), 16u);
    const uint32_t length = static_cast<uint32_t>(blob.size() - kPackedStreamOffset);
    EXPECT_GE(MaxUnpackedSize(length), size);
    std::span<const uint8_t> data;
    ASSERT_EQ(Unpack(blob, &data), HT_OK);
    EXPECT_TRUE(Bytes(data.begin(), data.end()) == table);
  }
}

TEST_F(Unpacker, NullArgumentsFail) {
  Bytes blob = Pack(Text("table"));
  std::span<const uint8_t> data;
  EXPECT_EQ(UnpackBlob(nullptr, blob, &data), HT_ERR_UNPACK);
  EXPECT_EQ(UnpackBlob(decoder_, std::span<const uint8_t>(), &data), HT_ERR_UNPACK);
  EXPECT_EQ(UnpackBlob(decoder_, blob, nullptr), HT_ERR_UNPACK);
}

TEST_F(Unpacker, ResourcesWithoutTheMagicAreHandedOverInPlace) {
  Bytes clut = SampleClutBlock(3, 2, 1);  // "RK" block holding a CLUT, not packed
  Bytes nearMagic(kPackedMagic, kPackedMagic + 8);
  nearMagic[7] = 0xBB;
  nearMagic.resize(40, 1);
  Bytes firstByteOff = Pack(Text("abc"));
  firstByteOff[0] ^= 1;
  for (const Bytes& resource :
       {clut, nearMagic, firstByteOff, Bytes{0x7A, 0xCF, 0x86}, Text("plain table")}) {
    std::span<const uint8_t> data;
    ASSERT_EQ(Unpack(resource, &data), HT_OK);
    EXPECT_EQ(data.data(), resource.data());
    EXPECT_EQ(data.size(), resource.size());
  }
  // Not reordered either: still the bytes it was.
  EXPECT_EQ(clut, SampleClutBlock(3, 2, 1));
}

TEST_F(Unpacker, BufferIsReusedAndTheFirstResultSeesTheSecondTable) {
  Bytes first = SampleRandom(3000, 1);
  Bytes second = SampleRandom(2000, 2);
  std::span<const uint8_t> a, b;
  ASSERT_EQ(Unpack(Pack(first), &a), HT_OK);
  int64_t blocks = HtLiveBlocks();
  ASSERT_EQ(Unpack(Pack(second), &b), HT_OK);
  EXPECT_EQ(HtLiveBlocks(), blocks);
  EXPECT_EQ(b.data(), a.data());
  EXPECT_TRUE(std::equal(b.begin(), b.end(), second.begin()));
  EXPECT_TRUE(std::equal(a.begin(), a.begin() + 2000, second.begin()));
  // A larger table replaces the buffer.
  Bytes third = SampleRandom(5000, 3);
  std::span<const uint8_t> c;
  ASSERT_EQ(Unpack(Pack(third), &c), HT_OK);
  EXPECT_EQ(HtLiveBlocks(), blocks);
  EXPECT_TRUE(std::equal(c.begin(), c.end(), third.begin()));
}

// ---- CLUT blocks ----

TEST_F(Unpacker, ClutBlocksComeOutPixelMajor) {
  for (auto [grid, planes] : {std::pair{2, 1}, {3, 3}, {5, 8}, {17, 8}}) {
    SCOPED_TRACE(std::to_string(grid) + " points, " + std::to_string(planes) + " planes");
    Bytes block = SampleClutBlock(grid, planes, 9);
    Bytes blob = Pack(block, PackForm::kClut);
    EXPECT_EQ(blob[7], kPackedClutMagicLast);
    std::span<const uint8_t> data;
    ASSERT_EQ(Unpack(blob, &data), HT_OK);
    ASSERT_EQ(data.size(), block.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin()));
  }
}

TEST_F(Unpacker, PackedAndPlainClutResourcesReachTheReaderAlike) {
  // Table 11 packed with the CLUT magic, table 14 the same block stored plain.
  Bytes block = SampleClutBlock(5, 8, 4);
  ResourceImageWriter writer;
  writer.AddTable(11, Pack(block, PackForm::kClut));
  writer.AddTable(14, block);
  Bytes image = writer.Finish();
  std::span<const uint8_t> packed, plain;
  ASSERT_EQ(UnpackBlob(decoder_, HtResLoad(image.data(), 11), &packed), HT_OK);
  Bytes fromPacked(packed.begin(), packed.end());
  ASSERT_EQ(UnpackBlob(decoder_, HtResLoad(image.data(), 14), &plain), HT_OK);
  EXPECT_EQ(Bytes(plain.begin(), plain.end()), fromPacked);
  EXPECT_EQ(fromPacked, block);
}

TEST(ClutTable, DeliveredLayoutHolds668168BytesAt87AfterTheChunk) {
  Bytes block = SampleClutBlock(17, 8, 1);
  ASSERT_EQ(block.size(), 668428u);
  ClutTable table;
  ASSERT_EQ(ClutTableFind(block, &table), HT_OK);
  EXPECT_EQ(table.offset, 172u + 87u);
  EXPECT_EQ(table.length, 668168u);
  EXPECT_EQ(table.planes, 8u);
}

// A chunked "RK" block with one "clut" chunk at 32: p planes, grid bytes g7..g10.
Bytes ClutChunkBlock(uint8_t p, uint8_t g7, uint8_t g8, uint8_t g9, uint8_t g10,
                     size_t tableBytes) {
  Bytes b(32, 0);
  std::memcpy(b.data(), "RK", 2);
  std::memcpy(b.data() + 14, "355100", 6);
  b[20] = 1;
  std::memcpy(b.data() + 24, "clut", 4);
  b[28] = 32;
  Bytes chunk = {'c', 'l', 'u', 't', 4, p, 15, g7, g8, g9, g10};
  b.insert(b.end(), chunk.begin(), chunk.end());
  size_t head = g10 == 1 ? 10u + p + g7 + g8 + g9 : 11u + g10 + p + g7 + g8 + g9;
  b.resize(32 + head, 0);
  for (size_t i = 0; i < tableBytes; ++i) b.push_back(static_cast<uint8_t>(i));
  return b;
}

TEST(ClutReorder, RewritesPlaneMajorIntoPixelMajor) {
  // Chunk form, three inputs (byte 10 = 1): 3 planes of 2 x 2 x 1 = 4 pixels.
  Bytes block = ClutChunkBlock(3, 2, 2, 1, 1, 12);
  size_t at = block.size() - 12;
  int64_t live = HtLiveBlocks();
  ASSERT_EQ(ClutReorder(block.data(), block.size()), HT_OK);
  EXPECT_EQ(HtLiveBlocks(), live);
  // Plane k held bytes 4k .. 4k + 3; pixel i now holds planes 0, 1, 2 in a row.
  EXPECT_EQ(Bytes(block.begin() + at, block.end()), (Bytes{0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11}));

  // Grid header form: blank format mark, sizes at 72..75, data at 76 + x + y + z.
  Bytes grid(76 + 2 + 1 + 1, 0);
  std::memcpy(grid.data(), "RK", 2);
  grid[14] = ' ';
  grid[15] = '2';
  grid[72] = 2;
  grid[73] = 1;
  grid[74] = 1;
  grid[75] = 2;
  for (int i = 0; i < 4; ++i) grid.push_back(static_cast<uint8_t>(10 + i));
  ASSERT_EQ(ClutReorder(grid.data(), grid.size()), HT_OK);
  EXPECT_EQ(Bytes(grid.end() - 4, grid.end()), (Bytes{10, 12, 11, 13}));
}

TEST(ClutReorder, MalformedBlocksAreRefusedAndLeftAlone) {
  Bytes good = ClutChunkBlock(2, 2, 1, 1, 1, 4);
  ASSERT_EQ(good.size(), 32u + 16u + 4u);
  auto edit = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  struct Case {
    const char* name;
    Bytes block;
  };
  std::vector<Case> cases = {
      {"one byte", Bytes{'R'}},
      {"no RK", edit([](Bytes& b) { b[1] = 'X'; })},
      {"RK only", Bytes{'R', 'K'}},
      {"format mark 15 not 5", edit([](Bytes& b) { b[15] = '4'; })},
      {"format mark 16 not 5", edit([](Bytes& b) { b[16] = '0'; })},
      {"no clut tag", edit([](Bytes& b) { b[24] = 'x'; })},
      {"tag without its offset word", Bytes(good.begin(), good.begin() + 30)},
      {"chunk offset outside", edit([](Bytes& b) { b[28] = 0xF0; })},
      {"chunk offset at the last bytes", edit([](Bytes& b) { b[28] = 48; })},
      {"chunk without its tag", edit([](Bytes& b) { b[32] = 'C'; })},
      {"zero planes", edit([](Bytes& b) { b[37] = 0; })},
      {"table past the end", edit([](Bytes& b) { b[39] = 3; })},
      {"table header past the end", Bytes(good.begin(), good.begin() + 40)},
      {"huge grid", edit([](Bytes& b) { b[37] = b[39] = b[40] = b[41] = b[42] = 255; })},
      {"grid form with bad mark",
       [] {
         Bytes g(80, 0);
         std::memcpy(g.data(), "RK", 2);
         g[14] = '2';
         g[15] = '4';
         g[75] = 1;
         return g;
       }()},
      {"grid form cut before the sizes",
       [] {
         Bytes g(74, 0);
         std::memcpy(g.data(), "RK", 2);
         g[14] = ' ';
         g[15] = '1';
         return g;
       }()},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto owned = std::make_unique<uint8_t[]>(c.block.size());
    std::memcpy(owned.get(), c.block.data(), c.block.size());
    int64_t live = HtLiveBlocks();
    EXPECT_EQ(ClutReorder(owned.get(), c.block.size()), HT_ERR_CLUT);
    EXPECT_EQ(Bytes(owned.get(), owned.get() + c.block.size()), c.block);
    EXPECT_EQ(HtLiveBlocks(), live);
  }
  EXPECT_EQ(ClutReorder(nullptr, 10), HT_ERR_CLUT);
  EXPECT_EQ(ClutReorder(good.data(), 0), HT_ERR_CLUT);
}

// ---- Allocation and release faults ----

TEST(ContainerFaults, DecoderCreateReleasesEverythingOnFailure) {
  HtFaultReset();
  int64_t live = HtLiveBlocks();
  EXPECT_EQ(DecoderCreate(nullptr), HT_ERR_ALLOC);
  for (auto [op, status] :
       {std::pair{HtFaultOp::kAlloc, HT_ERR_ALLOC}, std::pair{HtFaultOp::kLock, HT_ERR_LOCK}}) {
    HtFaultArm(op, 1);
    ContainerDecoder* decoder = reinterpret_cast<ContainerDecoder*>(1);
    EXPECT_EQ(DecoderCreate(&decoder), status);
    EXPECT_EQ(decoder, nullptr);
    HtFaultReset();
    EXPECT_EQ(HtLiveBlocks(), live);
  }
}

// Every allocation and lock of an unpack, failed in turn: the status comes back,
// no block is left behind, and the decoder still works afterwards.
TEST(ContainerFaults, UnpackSweepsAllocationAndLockFaults) {
  Bytes plain = Pack(SampleRandom(5000, 4));
  Bytes clut = Pack(SampleClutBlock(3, 4, 2), PackForm::kClut);
  for (const Bytes* blob : {&plain, &clut}) {
    for (auto [op, status] :
         {std::pair{HtFaultOp::kAlloc, HT_ERR_ALLOC}, std::pair{HtFaultOp::kLock, HT_ERR_LOCK}}) {
      int fired = 0;
      for (uint32_t n = 1;; ++n) {
        HtFaultReset();
        int64_t live = HtLiveBlocks();
        ContainerDecoder* decoder = nullptr;
        ASSERT_EQ(DecoderCreate(&decoder), HT_OK);
        HtFaultArm(op, n);
        std::span<const uint8_t> data;
        int32_t result = UnpackBlob(decoder, *blob, &data);
        bool hit = HtFaultFired(op);
        HtFaultReset();
        if (hit) {
          ++fired;
          EXPECT_EQ(result, status) << "fault " << n;
          // The decoder survives: the next unpack works.
          EXPECT_EQ(UnpackBlob(decoder, *blob, &data), HT_OK);
        } else {
          EXPECT_EQ(result, HT_OK);
        }
        EXPECT_EQ(DecoderDestroy(decoder), HT_OK);
        EXPECT_EQ(HtLiveBlocks(), live) << "fault " << n;
        if (!hit) break;
      }
      // The output buffer, and for a CLUT block the two temporary blocks.
      EXPECT_EQ(fired, blob == &clut ? 3 : 1);
    }
  }
}

TEST(ContainerFaults, ReleaseFailuresAreReported) {
  HtFaultReset();
  int64_t live = HtLiveBlocks();
  Bytes small = Pack(SampleRandom(100, 1));
  Bytes large = Pack(SampleRandom(200, 2));
  ContainerDecoder* decoder = nullptr;
  std::span<const uint8_t> data;

  // Growing the buffer releases the old one first: a failed unlock gives 259 and
  // the decoder forgets the buffer (the layer frees it all the same).
  ASSERT_EQ(DecoderCreate(&decoder), HT_OK);
  ASSERT_EQ(UnpackBlob(decoder, small, &data), HT_OK);
  HtFaultArm(HtFaultOp::kUnlock, 1);
  EXPECT_EQ(UnpackBlob(decoder, large, &data), HT_ERR_UNLOCK);
  HtFaultReset();
  EXPECT_EQ(decoder->outputHandle, 0u);
  EXPECT_EQ(decoder->outputCapacity, 0u);
  ASSERT_EQ(UnpackBlob(decoder, large, &data), HT_OK);
  // Destroy: the buffer's unlock fails (259), the decoder block is still released.
  HtFaultArm(HtFaultOp::kUnlock, 1);
  EXPECT_EQ(DecoderDestroy(decoder), HT_ERR_UNLOCK);
  HtFaultReset();
  EXPECT_EQ(HtLiveBlocks(), live);

  // The last failure decides: buffer unlock fails, then the decoder's free fails.
  ASSERT_EQ(DecoderCreate(&decoder), HT_OK);
  ASSERT_EQ(UnpackBlob(decoder, small, &data), HT_OK);
  HtHandle self = decoder->selfHandle;
  HtFaultArm(HtFaultOp::kUnlock, 1);
  HtFaultArm(HtFaultOp::kFree, 2);
  EXPECT_EQ(DecoderDestroy(decoder), HT_ERR_FREE);
  HtFaultReset();
  EXPECT_EQ(HtLiveBlocks(), live + 1);  // the refused block is still there
  EXPECT_EQ(HtMemFree(self), 0);
  EXPECT_EQ(HtLiveBlocks(), live);

  EXPECT_EQ(DecoderDestroy(nullptr), HT_ERR_FREE);
}

TEST(ContainerFaults, ClutReorderSweepsItsTemporaryBlocks) {
  Bytes original = ClutChunkBlock(2, 3, 1, 1, 1, 6);
  Bytes reordered = original;
  ASSERT_EQ(ClutReorder(reordered.data(), reordered.size()), HT_OK);
  struct Case {
    HtFaultOp op;
    uint32_t n;
    int32_t status;
    bool done;  // the table was rewritten
  };
  for (Case c : {Case{HtFaultOp::kAlloc, 1, HT_ERR_ALLOC, false},
                 Case{HtFaultOp::kAlloc, 2, HT_ERR_ALLOC, false},
                 Case{HtFaultOp::kLock, 1, HT_ERR_LOCK, false},
                 Case{HtFaultOp::kLock, 2, HT_ERR_LOCK, false},
                 Case{HtFaultOp::kUnlock, 1, HT_ERR_UNLOCK, true},
                 Case{HtFaultOp::kUnlock, 2, HT_ERR_UNLOCK, true}}) {
    SCOPED_TRACE(static_cast<int>(c.op) * 10 + c.n);
    HtFaultReset();
    int64_t live = HtLiveBlocks();
    Bytes block = original;
    HtFaultArm(c.op, c.n);
    EXPECT_EQ(ClutReorder(block.data(), block.size()), c.status);
    HtFaultReset();
    EXPECT_EQ(HtLiveBlocks(), live);
    EXPECT_EQ(block, c.done ? reordered : original);
  }
}

}  // namespace
}  // namespace dotgen
