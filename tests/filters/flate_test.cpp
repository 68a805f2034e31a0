#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/file_stream.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/flate_decode.h"
#include "engine/filters/flate_encode.h"
#include "engine/filters/flate_stream.h"
#include "support/filter_fixtures.h"

namespace vx {
namespace {

using vxtest::BytesStream;
using vxtest::ReadWith;

Bytes Inflate(const Bytes& data, int mode = 0) {
  TvxFlateStream s(BytesStream(data));
  s.Reset();
  return ReadWith(s, mode);
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

// Content-like bytes: words, short random stretches and long runs.
Bytes Mixed(size_t size, unsigned seed) {
  static const char* kWords[] = {
      "BT ", "ET ",    "/F1 12 Tf ", "1 0 0 1 72 700 Tm ", "(Hello) Tj ", "q ",
      "Q ",  "0.5 g ", "re f\n",     "[(A) 120 (B)] TJ\n"};
  std::mt19937 rng(seed);
  Bytes out;
  while (out.size() < size) {
    const unsigned r = rng() % 100;
    if (r < 80) {
      const std::string w = kWords[rng() % 10];
      out.insert(out.end(), w.begin(), w.end());
    } else if (r < 95) {
      for (unsigned n = rng() % 60; n; --n) out.push_back(static_cast<uint8_t>(rng()));
    } else {
      out.insert(out.end(), rng() % 400, static_cast<uint8_t>(rng()));
    }
  }
  out.resize(size);
  return out;
}

Bytes Deflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Deflate data in pieces, each ended by a sync flush; odd pieces are stored (level 0), so
// stored blocks follow Huffman blocks at every bit position.
Bytes DeflateSynced(const Bytes& data, size_t piece) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 6), Z_OK);
  Bytes out(data.size() * 2 + 1024);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  for (size_t at = 0, i = 0; at < data.size(); at += piece, ++i) {
    deflateParams(&z, i % 2 ? 0 : 6, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(data.data() + at);
    z.avail_in = static_cast<uInt>(std::min(piece, data.size() - at));
    EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  }
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

TEST(FlateDecode, PythonZlibFixturesInEveryReadMode) {
  vxtest::CheckCases(
      "zlib", 25,
      [](const vxtest::FilterCase&, StreamRef src) { return MakeRef<TvxFlateStream>(src); }, 0);
}

TEST(FlateDecode, LargeRoundTripsAtEveryStrategy) {
  const Bytes data = Mixed(400000, 3);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
    for (int level : {0, 1, 6, 9}) {
      SCOPED_TRACE(testing::Message() << "strategy " << strategy << " level " << level);
      EXPECT_EQ(Inflate(Deflate(data, level, strategy), 1), data);
    }
  }
  EXPECT_EQ(Inflate(DeflateSynced(data, 7001), 1), data);
}

TEST(FlateDecode, ResetReadsTheSameBytesAgain) {
  const Bytes data = Mixed(100000, 4);
  TvxFlateStream s(BytesStream(Deflate(data, 6, Z_DEFAULT_STRATEGY)));
  for (int round = 0; round < 3; ++round) {
    s.Reset();
    EXPECT_EQ(ReadWith(s, round), data);
    EXPECT_EQ(s.GetChar(), -1);
    EXPECT_EQ(s.LookChar(), -1);
  }
  // Half a read, then a Reset.
  s.Reset();
  uint8_t half[5000];
  ASSERT_EQ(s.ReadBytes(half, 5000), 5000);
  s.Reset();
  EXPECT_EQ(ReadWith(s, 2), data);
}

TEST(FlateDecode, ReadingExactlyToTheEndLeavesTheStreamReadableAgain) {
  // An image reads its rows and stops at the last byte; the decoder then lets its window go,
  // and the stream still ends there and reads the same bytes after a Reset.
  const Bytes data = Mixed(150000, 9);
  TvxFlateStream s(BytesStream(Deflate(data, 6, Z_DEFAULT_STRATEGY)));
  for (size_t rowBytes : {data.size(), size_t{1000}, size_t{7}}) {
    SCOPED_TRACE(rowBytes);
    s.Reset();
    Bytes got(data.size());
    for (size_t at = 0; at < data.size(); at += rowBytes)
      ASSERT_EQ(s.ReadBytes(got.data() + at, int64_t(std::min(rowBytes, data.size() - at))),
                int64_t(std::min(rowBytes, data.size() - at)));
    EXPECT_EQ(got, data);
    uint8_t more[8];
    EXPECT_EQ(s.ReadBytes(more, 8), 0);
    EXPECT_EQ(s.GetChar(), -1);
    EXPECT_EQ(s.LookChar(), -1);
  }
  s.Reset();
  EXPECT_EQ(ReadWith(s, 0), data);
}

TEST(FlateDecode, EveryTruncationYieldsAPrefix) {
  const Bytes data = Mixed(3000, 5);
  const Bytes packed = DeflateSynced(data, 700);
  for (size_t cut = 0; cut <= packed.size(); ++cut) {
    const Bytes part(packed.begin(), packed.begin() + cut);
    const Bytes got = Inflate(part, static_cast<int>(cut % 2));
    ASSERT_LE(got.size(), data.size()) << cut;
    ASSERT_TRUE(std::equal(got.begin(), got.end(), data.begin())) << "cut at " << cut;
  }
  // Without its checksum the data is still complete: the last code decodes from the bits
  // that are left.
  EXPECT_EQ(Inflate(Bytes(packed.begin(), packed.end() - 4)), data);
  const Bytes fixed = Deflate(Text("abcabcabcabc"), 9, Z_FIXED);
  EXPECT_EQ(Inflate(Bytes(fixed.begin(), fixed.end() - 4)), Text("abcabcabcabc"));
}

// Reads only as far as the compressed data needs: whatever follows (the "EI" after an
// inline image) is left for the reader of the stage below.
TEST(FlateDecode, LeavesTheBytesAfterTheDataUnread) {
  const Bytes data = Mixed(20000, 6);
  Bytes packed = Deflate(data, 6, Z_DEFAULT_STRATEGY);
  const auto end = static_cast<int64_t>(packed.size());
  packed.insert(packed.end(), {'\n', 'E', 'I'});
  auto raw = BytesStream(packed);
  TvxFlateStream s(raw);
  s.Reset();
  EXPECT_EQ(ReadWith(s, 1), data);
  EXPECT_LE(raw->GetPos(), end);
}

// Memory lent out at most `chunk` bytes a view, as a file is lent block by block.
class ChunkedMemory final : public TStream {
 public:
  ChunkedMemory(Bytes bytes, int64_t chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t GetSize() const override { return static_cast<int64_t>(bytes_.size()); }
  ByteView View(int64_t offset) override {
    if (offset < 0 || offset >= GetSize()) return {};
    return {nullptr, bytes_.data() + offset, std::min(chunk_, GetSize() - offset)};
  }

 private:
  Bytes bytes_;
  int64_t chunk_;
};

// Another stream's bytes one GetChar at a time, with no window to take bytes from in bulk.
class OneByteAtATime final : public TvxStream {
 public:
  explicit OneByteAtATime(StreamRef inner) : inner_(std::move(inner)) {}
  int64_t Write(const uint8_t*, int64_t) override { return 0; }
  int LookChar() override { return inner_->LookChar(); }
  int GetChar() override { return inner_->GetChar(); }
  int64_t GetPos() override { return inner_->GetPos(); }
  TvxStream* GetBaseStream() override { return inner_->GetBaseStream(); }
  TvxStream* GetRawStream() override { return inner_->GetRawStream(); }
  int64_t GetSize() override { return inner_->GetSize(); }
  void Reset() override { inner_->Reset(); }
  void Seek(int64_t offset, int origin) override { inner_->Seek(offset, origin); }
  int GetKind() override { return inner_->GetKind(); }

 private:
  StreamRef inner_;
};

// Data in a window of the source is decoded in bulk, the rest one byte at a time. Both must
// give the same bytes and leave the source at the same place, at every point of the read and
// whatever the damage: an inline image's "EI" is looked for where the decoder stops.
TEST(FlateDecode, BulkAndOneByteReadingAgreeOnBytesAndWhereTheSourceStands) {
  std::mt19937 rng(11);
  Bytes noisy(60000);
  for (size_t i = 0; i < noisy.size(); ++i)
    noisy[i] = static_cast<uint8_t>(i / 7 + rng() % 24);  // deflate keeps it mostly literals
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"content", Deflate(Mixed(80000, 12), 6, Z_DEFAULT_STRATEGY)},
      {"noisy", Deflate(noisy, 9, Z_DEFAULT_STRATEGY)},
      {"fixed codes", Deflate(Mixed(30000, 13), 6, Z_FIXED)},
      {"stored and synced", DeflateSynced(Mixed(30000, 14), 3001)},
  };
  for (int i = 0; i < 24; ++i) {  // damaged: bytes changed, then cut at random
    Bytes b = inputs[i % 4].second;
    for (int n = 0; n < 1 + i % 3; ++n) b[2 + rng() % (b.size() - 2)] ^= uint8_t(1 + rng() % 255);
    b.resize(b.size() - rng() % (b.size() / 2));
    inputs.push_back({"damaged " + std::to_string(i), b});
  }
  // Random bytes after a dynamic block's header: incomplete and over-subscribed tables, codes
  // they do not hold.
  for (int i = 0; i < 300; ++i) {
    Bytes b = {0x78, 0x9C};
    for (size_t n = 40 + rng() % 1500; n; --n) b.push_back(uint8_t(rng()));
    b[2] = uint8_t((b[2] & ~7) | 0b101);  // final, dynamic
    inputs.push_back({"random tables " + std::to_string(i), b});
  }
  for (auto& [name, packed] : inputs) {
    packed.insert(packed.end(), {'\n', 'E', 'I', '\n', 'Q', ' ', 'q', ' ', '0', ' ', 'g', '\n'});
    for (int64_t chunk : {int64_t{1} << 30, int64_t{13}, int64_t{4096}}) {
      SCOPED_TRACE(name + ", windows of " + std::to_string(chunk));
      const auto size = static_cast<int64_t>(packed.size());
      auto memory = std::make_shared<ChunkedMemory>(packed, chunk);
      auto windowed = MakeRef<TvxFileStream>(memory, 0, size, true);
      auto oneByte = MakeRef<OneByteAtATime>(
          MakeRef<TvxFileStream>(std::make_shared<ChunkedMemory>(packed, chunk), 0, size, true));
      TvxFlateStream bulk{StreamRef(windowed)}, careful{StreamRef(oneByte)};
      bulk.Reset();
      careful.Reset();
      uint8_t a[7000], b[7000];
      for (int step = 0;; ++step) {
        const int64_t want = 1 + (step * 977) % 7000;
        const int64_t got = bulk.ReadBytes(a, want);
        ASSERT_EQ(careful.ReadBytes(b, want), got) << "step " << step;
        ASSERT_TRUE(std::equal(a, a + got, b)) << "step " << step;
        ASSERT_EQ(windowed->GetPos(), oneByte->GetPos()) << "step " << step;
        if (got < want) break;
      }
    }
  }
}

// A deflate writer for hand-made damage: bits least significant first, Huffman codes most
// significant first.
class BitWriter {
 public:
  BitWriter() : out_{0x78, 0x9C} {}
  BitWriter& Bits(uint32_t v, int n) {
    for (int i = 0; i < n; ++i) Bit((v >> i) & 1);
    return *this;
  }
  BitWriter& Code(uint32_t code, int len) {
    for (int i = len - 1; i >= 0; --i) Bit((code >> i) & 1);
    return *this;
  }
  // A symbol of the fixed literal/length code.
  BitWriter& Fixed(int sym) {
    if (sym < 144) return Code(0x30 + sym, 8);
    if (sym < 256) return Code(0x190 + sym - 144, 9);
    if (sym < 280) return Code(sym - 256, 7);
    return Code(0xC0 + sym - 280, 8);
  }
  BitWriter& Stored(const std::string& s, bool final, int nlen = -1) {
    Bits(final ? 1 : 0, 1).Bits(0, 2);
    Align();
    Bits(static_cast<uint32_t>(s.size()), 16);
    Bits(nlen < 0 ? static_cast<uint32_t>(~s.size()) & 0xFFFF : nlen, 16);
    for (char c : s) Bits(static_cast<uint8_t>(c), 8);
    return *this;
  }
  // A dynamic block header whose code-length code gives all 19 symbols 5 bits (symbol s is
  // written as the 5-bit code s); `symbols` are the code-length symbols with their extra bits.
  BitWriter& Dynamic(bool final, int hlit, int hdist,
                     const std::vector<std::pair<int, int>>& symbols) {
    Bits(final ? 1 : 0, 1).Bits(2, 2).Bits(hlit - 257, 5).Bits(hdist - 1, 5).Bits(15, 4);
    for (int i = 0; i < 19; ++i) Bits(5, 3);
    for (auto [sym, extra] : symbols) {
      Code(sym, 5);
      if (sym == 16) Bits(extra, 2);
      if (sym == 17) Bits(extra, 3);
      if (sym == 18) Bits(extra, 7);
    }
    return *this;
  }
  void Align() {
    while (count_) Bit(0);
  }
  Bytes Done() {
    Align();
    return out_;
  }

 private:
  void Bit(uint32_t b) {
    acc_ |= b << count_;
    if (++count_ == 8) {
      out_.push_back(static_cast<uint8_t>(acc_));
      acc_ = count_ = 0;
    }
  }
  Bytes out_;
  uint32_t acc_ = 0;
  int count_ = 0;
};

// Lengths for a dynamic block: symbol `sym` gets `len`, every other of `total` gets 0.
std::vector<std::pair<int, int>> Lengths(int total, std::vector<std::pair<int, int>> set) {
  std::vector<int> lengths(total, 0);
  for (auto [sym, len] : set) lengths[sym] = len;
  std::vector<std::pair<int, int>> out;
  for (int l : lengths) out.push_back({l, 0});
  return out;
}

struct DamageCase {
  const char* name;
  Bytes data;
  std::string expected;
};

TEST(FlateDecode, DamageTable) {
  const std::string abc = "abc";
  std::vector<DamageCase> cases = {
      {"empty input", {}, ""},
      {"one byte", {0x78}, ""},
      {"good header", BitWriter().Stored("ok", true).Done(), "ok"},
      {"header check fails", {0x78, 0x9D, 0x01, 0x00, 0x00, 0xFF, 0xFF}, ""},
      {"method 9", {0x79, 0x9C, 0x01, 0x00, 0x00, 0xFF, 0xFF}, ""},
      {"preset dictionary", {0x78, 0xBB, 0, 0, 0, 0, 0x01, 0x00, 0x00, 0xFF, 0xFF}, ""},
      {"stored final LEN 0", BitWriter().Stored("", true).Stored("zz", true).Done(), ""},
      {"NLEN not checked", BitWriter().Stored("abc", true, 0).Done(), "abc"},
      {"stored block cut short",
       [] {
         Bytes b = BitWriter().Stored("abcdef", true).Done();
         b.resize(b.size() - 2);
         return b;
       }(),
       "abcd"},
      {"BTYPE 3", BitWriter().Stored(abc, false).Bits(1, 1).Bits(3, 2).Done(), abc},
      {"HDIST 31",
       BitWriter()
           .Stored(abc, false)
           .Bits(1, 1)
           .Bits(2, 2)
           .Bits(0, 5)
           .Bits(30, 5)
           .Bits(0, 4)
           .Done(),
       abc},
      {"repeat past the lengths",
       BitWriter().Stored(abc, false).Dynamic(true, 257, 1, {{18, 127}, {18, 127}}).Done(), abc},
      {"repeat without previous length",
       BitWriter()
           .Dynamic(true, 257, 1,
                    [] {
                      // 16 first repeats 0; then 'x' and end-of-block get 1 bit each.
                      std::vector<std::pair<int, int>> s = {{16, 0}};
                      auto rest = Lengths(258 - 3, {{'x' - 3, 1}, {256 - 3, 1}});
                      s.insert(s.end(), rest.begin(), rest.end());
                      return s;
                    }())
           .Code(0, 1)
           .Code(0, 1)
           .Code(1, 1)
           .Done(),
       "xx"},
      // 'a', 'b', 'c' and 256 all 1 bit long: 'c' overwrites 'a' (bit 0), 256 overwrites 'b'.
      {"over-subscribed code",
       BitWriter()
           .Dynamic(true, 257, 1, Lengths(258, {{'a', 1}, {'b', 1}, {'c', 1}, {256, 1}}))
           .Code(0, 1)
           .Code(0, 1)
           .Code(1, 1)
           .Done(),
       "cc"},
      // Only 'a' (1 bit, code 0): code 1 is unfilled and ends the data.
      {"incomplete code",
       BitWriter()
           .Dynamic(true, 257, 1, Lengths(258, {{'a', 1}}))
           .Code(0, 1)
           .Code(0, 1)
           .Code(1, 1)
           .Code(0, 1)
           .Done(),
       "aa"},
      {"length 258 from symbol 285",
       BitWriter().Bits(1, 1).Bits(1, 2).Fixed('x').Fixed(285).Code(0, 5).Fixed(256).Done(),
       std::string(259, 'x')},
      {"symbols 286 and 287 repeat 258",
       BitWriter()
           .Bits(1, 1)
           .Bits(1, 2)
           .Fixed('y')
           .Fixed(286)
           .Code(0, 5)
           .Fixed(287)
           .Code(0, 5)
           .Fixed(256)
           .Done(),
       std::string(517, 'y')},
      {"distance code 30",
       BitWriter().Bits(1, 1).Bits(1, 2).Fixed('q').Fixed(257).Code(30, 5).Fixed(256).Done(), "q"},
      {"distance before the data reads zeros",
       BitWriter()
           .Bits(1, 1)
           .Bits(1, 2)
           .Fixed(258)
           .Code(4, 5)
           .Bits(0, 1)
           .Fixed('z')
           .Fixed(256)
           .Done(),
       std::string(4, '\0') + "z"},
      {"cut inside extra bits",
       [] {
         Bytes b = BitWriter().Bits(1, 1).Bits(1, 2).Fixed('k').Fixed(284).Done();
         return b;
       }(),
       "k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int mode = 0; mode < vxtest::kReadModes; ++mode)
      EXPECT_EQ(Inflate(c.data, mode), Text(c.expected));
    // Damage is final until the next Reset, which gives the same bytes again.
    TvxFlateStream s(BytesStream(c.data));
    s.Reset();
    ReadWith(s, 0);
    EXPECT_EQ(s.GetChar(), -1);
    s.Reset();
    EXPECT_EQ(ReadWith(s, 1), Text(c.expected));
  }
}

TEST(FlateDecode, ReadsThroughStagesWithoutPlatformStream) {
  // A Flate stage over another Flate stage.
  const Bytes data = Mixed(50000, 8);
  auto inner = MakeRef<TvxFlateStream>(BytesStream(Deflate(Deflate(data, 9, 0), 1, 0)));
  TvxFlateStream outer(StreamRef(std::move(inner)));
  outer.Reset();
  EXPECT_EQ(ReadWith(outer, 3), data);
  EXPECT_EQ(outer.GetKind(), skFlate);
  EXPECT_EQ(outer.GetSize(), 0);
}

TEST(FlateDecode, MissingSourceRaises) {
  TvxFlateStream s(nullptr, 1, 1, 1, 8);
  EXPECT_THROW(s.Reset(), StreamExceptions::ExInvalidStream);
  EXPECT_EQ(s.GetChar(), -1);
}

TEST(FlateEncode, WritesZlibDataThatBothInflatersRead) {
  const Bytes data = Mixed(70000, 9);
  const std::string text(data.begin(), data.end());

  // WriteEncoded: the compressed form goes into the source.
  auto platform = std::make_shared<TMemoryStream>();
  auto target = MakeRef<TvxMemoryStream>(platform, 0, 0, false);
  TvxFlateStream writer(StreamRef(target), 1, 1, 1, 8);
  EXPECT_GT(writer.WriteString(text), 0);
  const Bytes packed = platform->Bytes();
  Bytes check(data.size());
  uLongf size = static_cast<uLongf>(check.size());
  ASSERT_EQ(uncompress(check.data(), &size, packed.data(), packed.size()), Z_OK);
  EXPECT_EQ(check, data);
  EXPECT_EQ(Inflate(packed), data);

  // EncodeTo: the whole source, from its start, into the destination.
  TvxFlateStream encoder(BytesStream(data));
  auto destPlatform = std::make_shared<TMemoryStream>();
  auto dest = MakeRef<TvxMemoryStream>(destPlatform, 0, 0, false);
  const int64_t n = encoder.EncodeTo(dest.get(), 0);
  EXPECT_EQ(n, static_cast<int64_t>(destPlatform->Bytes().size()));
  EXPECT_EQ(Inflate(destPlatform->Bytes()), data);
  EXPECT_EQ(Inflate(TvxFlateEncode::Compress(nullptr, 0)), Bytes{});
}

}  // namespace
}  // namespace vx
