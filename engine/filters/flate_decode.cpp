#include "engine/filters/flate_decode.h"

#include <algorithm>
#include <cstring>

#include "engine/base/exceptions.h"

namespace vx {

namespace {

constexpr int kHistory = 32768;  // the farthest a match reaches back
constexpr int kBatch = 65536;    // bytes decoded per refill, at most (plus one match)
constexpr int kSlack = 512;      // room for the last match and its 8-byte copy overshoot
constexpr int kBufferSize = kHistory + kBatch + kSlack;

struct LengthCode {
  uint16_t base;
  uint8_t extra;
};

// Literal/length symbols 257..287; 286 and 287 act like 285.
constexpr LengthCode kLengths[31] = {
    {3, 0},   {4, 0},   {5, 0},   {6, 0},   {7, 0},   {8, 0},   {9, 0},  {10, 0},
    {11, 1},  {13, 1},  {15, 1},  {17, 1},  {19, 2},  {23, 2},  {27, 2}, {31, 2},
    {35, 3},  {43, 3},  {51, 3},  {59, 3},  {67, 4},  {83, 4},  {99, 4}, {115, 4},
    {131, 5}, {163, 5}, {195, 5}, {227, 5}, {258, 0}, {258, 0}, {258, 0}};

constexpr LengthCode kDistances[30] = {
    {1, 0},     {2, 0},     {3, 0},     {4, 0},      {5, 1},      {7, 1},
    {9, 2},     {13, 2},    {17, 3},    {25, 3},     {33, 4},     {49, 4},
    {65, 5},    {97, 5},    {129, 6},   {193, 6},    {257, 7},    {385, 7},
    {513, 8},   {769, 8},   {1025, 9},  {1537, 9},   {2049, 10},  {3073, 10},
    {4097, 11}, {6145, 11}, {8193, 12}, {12289, 12}, {16385, 13}, {24577, 13}};

constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                          11, 4,  12, 3, 13, 2, 14, 1, 15};

struct FixedTables {
  TvxFlateHuffmanTable literals;
  TvxFlateHuffmanTable distances;
  FixedTables() {
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    literals.Build(lengths, 288);
    // Thirty 5-bit codes: codes 30 and 31 stay invalid.
    std::fill(lengths, lengths + 30, 5);
    distances.Build(lengths, 30);
  }
};

// Pulls source bytes into the bit buffer until it holds `n` bits; false when the data ends
// first (remembered in `ended`, so that the source is not asked again).
inline bool FillBits(TvxStream* src, uint64_t& bits, int& count, bool& ended, int n) {
  while (count < n) {
    if (ended) return false;
    const int c = src->Next();
    if (c < 0) {
      ended = true;
      return false;
    }
    bits |= static_cast<uint64_t>(c) << count;
    count += 8;
  }
  return true;
}

// A match: `length` bytes from `distance` back. The window holds at least kHistory bytes
// before `out` (zeros before the data).
inline void CopyMatch(uint8_t* out, int distance, int length) {
  const uint8_t* from = out - distance;
  if (distance >= 8) {
    // Chunks of 8 never read bytes this copy has yet to write; the overshoot lands in slack.
    for (int done = 0; done < length; done += 8, from += 8, out += 8) std::memcpy(out, from, 8);
  } else if (distance == 1) {
    std::memset(out, *from, static_cast<size_t>(length));
  } else {
    for (int i = 0; i < length; ++i) out[i] = from[i];
  }
}

enum class FastStop { SourceLow, OutputFull, EndOfBlock, Failed };

// The hot loop over source bytes already in memory: the bit buffer is topped up eight bytes
// at a time from the source's window. Alongside, `careful` follows the bit count the one-byte
// refill would hold; at the end the bytes it would not yet have read go back to the window,
// so the source, the bit buffer and the output stand exactly where the one-byte loop leaves
// them. Stops with fewer than eight bytes in the window, at the end of the block, when the
// output is full or at a code the tables do not hold.
FastStop DecodeFromWindow(TvxStream* src, const TvxFlateHuffmanTable& lit,
                          const TvxFlateHuffmanTable& dist, uint8_t*& outRef, uint8_t* const limit,
                          uint64_t& bitsRef, int& countRef) {
  const uint8_t* in = src->WindowBegin();
  const uint8_t* const inEnd = src->WindowEnd();
  const int litMax = lit.MaxLen();
  const int distMax = dist.MaxLen();
  uint8_t* out = outRef;
  uint64_t bits = bitsRef;
  int count = countRef;  // bits held: 56 or more before each code, and a match takes 48 at most
  int careful = countRef;
  // The one-byte refill's count for a read that looks at `n` bits and takes `len` of them.
  // Branch-free: whether it reads is as unforeseeable as the codes' lengths.
  const auto follow = [&careful](int n, int len) {
    careful += std::max(n - careful + 7, 0) & ~7;
    careful -= len;
  };
  // The entry of the code `table` holds next, followed and taken; 0 where it holds none.
  const auto code = [&](const TvxFlateHuffmanTable& table, int maxLen) -> uint32_t {
    const uint32_t e = table.Lookup(bits);
    const int len = static_cast<int>(e & 0xFF);
    follow(maxLen, len);
    bits >>= len;
    count -= len;
    return len ? e : 0;
  };
  // The next `n` bits as a number, followed and taken.
  const auto extra = [&](int n) {
    follow(n, n);
    const int v = static_cast<int>(bits & ((1u << n) - 1));
    bits >>= n;
    count -= n;
    return v;
  };
  FastStop end = FastStop::OutputFull;
  while (out < limit) {
    // Topped up every time, with no test of the count: cheaper than a mispredicted branch.
    if (inEnd - in < 8) {
      end = FastStop::SourceLow;
      break;
    }
    uint64_t word;
    std::memcpy(&word, in, 8);
    bits |= word << count;  // bytes beyond the whole ones taken are ORed again next time
    in += (63 - count) >> 3;
    count |= 56;
    uint32_t e = code(lit, litMax);
    if (!e) {
      end = FastStop::Failed;
      break;
    }
    int sym = static_cast<int>(e >> 16);
    if (sym < 256) {
      *out++ = static_cast<uint8_t>(sym);
      // Literals come in runs: a second one needs no top-up (41 bits or more are left).
      e = lit.Lookup(bits);
      const int len = static_cast<int>(e & 0xFF);
      if ((e >> 16) < 256 && len != 0 && out < limit) {
        follow(litMax, len);
        bits >>= len;
        count -= len;
        *out++ = static_cast<uint8_t>(e >> 16);
      }
      continue;
    }
    if (sym == 256) {
      end = FastStop::EndOfBlock;
      break;
    }
    const LengthCode lc = kLengths[sym - 257];
    const int length = lc.base + (lc.extra ? extra(lc.extra) : 0);
    e = code(dist, distMax);
    sym = static_cast<int>(e >> 16);
    if (!e || sym >= 30) {
      end = FastStop::Failed;
      break;
    }
    const LengthCode dc = kDistances[sym];
    const int distance = dc.base + (dc.extra ? extra(dc.extra) : 0);
    CopyMatch(out, distance, length);
    out += length;
  }
  // Whole bytes held beyond what the one-byte loop would have read go back.
  in -= (count - careful) >> 3;
  src->TakeWindowTo(in);
  bitsRef = careful ? bits & ((uint64_t{1} << careful) - 1) : 0;
  countRef = careful;
  outRef = out;
  return end;
}

const FixedTables& Fixed() {
  static const FixedTables tables;
  return tables;
}

}  // namespace

// Decoded bytes: [0, out) with the last kHistory bytes before `out` as the window, and
// [read, out) not yet handed out.
struct TvxFlateDecode::Buffer {
  int64_t read;
  int64_t out;
  uint8_t data[kBufferSize];  // only the window before the first byte is cleared
};

struct TvxFlateDecode::DynamicTables {
  TvxFlateHuffmanTable literals;
  TvxFlateHuffmanTable distances;
  TvxFlateHuffmanTable codeLengths;
};

TvxFlateDecode::TvxFlateDecode(TvxStream* source, int predictor, int columns, int colors,
                               int bitsPerComponent)
    : source_(source) {
  if (predictor != 1) {
    predictor_ = std::make_unique<TvxStreamPredictor>(static_cast<TvxRawByteSource*>(this),
                                                      predictor, colors, columns, bitsPerComponent);
    if (!predictor_->IsValid()) predictor_.reset();
  }
}

TvxFlateDecode::~TvxFlateDecode() = default;

void TvxFlateDecode::Reset() {
  if (!source_) throw StreamExceptions::ExInvalidStream();
  // A zeroed window each time: a match reaching back before the first byte copies zeros, so
  // every read of the stream gives the same bytes.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<Buffer>();
  std::memset(buffer_->data, 0, kHistory);
  buffer_->read = buffer_->out = kHistory;
  bits_ = 0;
  bitCount_ = 0;
  storedRemaining_ = 0;
  huffmanBlock_ = false;
  needHeader_ = true;
  end_ = true;
  sourceEnded_ = false;
  if (predictor_) predictor_->Reset();

  source_->Reset();
  const int cmf = source_->Next();
  const int flg = cmf < 0 ? -1 : source_->Next();
  if (flg < 0) return;
  if ((cmf & 0x0F) != 8 || (cmf * 256 + flg) % 31 != 0 || (flg & 0x20)) return;
  end_ = false;
}

bool TvxFlateDecode::Pending() const {
  return buffer_ && buffer_->read < buffer_->out;
}

void TvxFlateDecode::PendingBytes(const uint8_t*& begin, const uint8_t*& end) const {
  if (predictor_) return predictor_->PendingBytes(begin, end);
  if (!Pending()) {
    begin = end = nullptr;
    return;
  }
  begin = buffer_->data + buffer_->read;
  end = buffer_->data + buffer_->out;
}

void TvxFlateDecode::ConsumeTo(const uint8_t* upTo) {
  if (predictor_) return predictor_->ConsumeTo(upTo);
  if (buffer_ && upTo) buffer_->read = upTo - buffer_->data;
}

int TvxFlateDecode::GetRawChar() {
  if (!Pending() && !Refill()) return -1;
  return buffer_->data[buffer_->read++];
}

int TvxFlateDecode::GetChar() {
  return predictor_ ? predictor_->GetChar() : GetRawChar();
}

int TvxFlateDecode::LookChar() {
  if (predictor_) return predictor_->LookChar();
  if (!Pending() && !Refill()) return -1;
  return buffer_->data[buffer_->read];
}

int64_t TvxFlateDecode::ReadBytes(uint8_t* buffer, int64_t count) {
  return predictor_ ? predictor_->ReadBytes(buffer, count) : ReadRawBytes(buffer, count);
}

int64_t TvxFlateDecode::ReadRawBytes(uint8_t* buffer, int64_t count) {
  int64_t n = 0;
  while (n < count && (Pending() || Refill())) {
    const int64_t chunk = std::min(buffer_->out - buffer_->read, count - n);
    std::memcpy(buffer + n, buffer_->data + buffer_->read, static_cast<size_t>(chunk));
    buffer_->read += chunk;
    n += chunk;
  }
  // A reader that takes exactly the last byte (an image's last row) never asks again, and the
  // stream may live as long as the document: the memory goes back as soon as all is handed out.
  if (buffer_ && !Pending() && needHeader_ && end_) {
    buffer_.reset();
    dynamic_.reset();
  }
  return n;
}

void TvxFlateDecode::Fail() {
  end_ = true;
  needHeader_ = true;
}

bool TvxFlateDecode::Refill() {
  if (!buffer_) return false;  // never reset, or finished
  if (!source_) throw StreamExceptions::ExInvalidStream();
  Buffer& b = *buffer_;
  if (b.out > kHistory + kBatch / 2) {
    // Everything is handed out: keep only the window.
    std::memmove(b.data, b.data + b.out - kHistory, kHistory);
    b.read = b.out = kHistory;
  }
  while (b.out < kHistory + kBatch) {
    if (needHeader_) {
      if (end_ || !ReadBlockHeader()) break;
    }
    if (huffmanBlock_)
      DecodeHuffman();
    else
      CopyStored();
  }
  if (b.read < b.out) return true;
  if (needHeader_ && end_) {
    // The end is final until the next Reset: give the memory back now.
    buffer_.reset();
    dynamic_.reset();
  }
  return false;
}

bool TvxFlateDecode::NeedBits(int n) {
  return FillBits(source_, bits_, bitCount_, sourceEnded_, n);
}

int TvxFlateDecode::TakeBits(int n) {
  if (!NeedBits(n)) return -1;
  const int v = static_cast<int>(bits_ & ((uint64_t{1} << n) - 1));
  bits_ >>= n;
  bitCount_ -= n;
  return v;
}

int TvxFlateDecode::DecodeSymbol(const TvxFlateHuffmanTable& table) {
  // At the end of the data a last code shorter than the table's longest still decodes.
  NeedBits(table.MaxLen());
  if (bitCount_ == 0) return -1;
  const uint32_t e = table.Lookup(bits_);
  const int len = static_cast<int>(e & 0xFF);
  if (len == 0 || len > bitCount_) return -1;
  bits_ >>= len;
  bitCount_ -= len;
  return static_cast<int>(e >> 16);
}

bool TvxFlateDecode::ReadBlockHeader() {
  const int header = TakeBits(3);
  if (header < 0) {
    Fail();
    return false;
  }
  if (header & 1) end_ = true;  // the final block: the end once it is used up
  switch (header >> 1) {
    case 0: {
      // Stored: starts at the next byte boundary, first from whole bytes still buffered.
      const int drop = bitCount_ & 7;
      bits_ >>= drop;
      bitCount_ -= drop;
      const int len = TakeBits(16);
      if (len < 0 || TakeBits(16) < 0) break;  // the one's complement is not checked
      storedRemaining_ = len;
      huffmanBlock_ = false;
      needHeader_ = false;
      return true;
    }
    case 1:
      literals_ = &Fixed().literals;
      distances_ = &Fixed().distances;
      huffmanBlock_ = true;
      needHeader_ = false;
      return true;
    case 2:
      if (!ReadDynamicTables()) break;
      huffmanBlock_ = true;
      needHeader_ = false;
      return true;
    default:
      break;
  }
  Fail();
  return false;
}

bool TvxFlateDecode::ReadDynamicTables() {
  const int hlit = TakeBits(5);
  const int hdist = TakeBits(5);
  const int hclen = TakeBits(4);
  if (hlit < 0 || hdist < 0 || hclen < 0) return false;
  const int literalCount = hlit + 257;
  const int distanceCount = hdist + 1;
  if (distanceCount > 30) return false;
  if (!dynamic_) dynamic_ = std::make_unique<DynamicTables>();

  uint8_t codeLengthLengths[19] = {};
  for (int i = 0; i < hclen + 4; ++i) {
    const int v = TakeBits(3);
    if (v < 0) return false;
    codeLengthLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(v);
  }
  dynamic_->codeLengths.Build(codeLengthLengths, 19);

  uint8_t lengths[288 + 30] = {};
  const int total = literalCount + distanceCount;
  int previous = 0;
  for (int i = 0; i < total;) {
    const int sym = DecodeSymbol(dynamic_->codeLengths);
    if (sym < 0) return false;
    if (sym < 16) {
      lengths[i++] = static_cast<uint8_t>(sym);
      previous = sym;
      continue;
    }
    int repeat;
    int value = 0;
    if (sym == 16) {
      const int extra = TakeBits(2);
      if (extra < 0) return false;
      repeat = 3 + extra;
      value = previous;
    } else {
      const int extra = sym == 17 ? TakeBits(3) : TakeBits(7);
      if (extra < 0) return false;
      repeat = (sym == 17 ? 3 : 11) + extra;
      previous = 0;
    }
    if (i + repeat > total) return false;
    std::fill(lengths + i, lengths + i + repeat, static_cast<uint8_t>(value));
    i += repeat;
  }
  dynamic_->literals.Build(lengths, literalCount);
  dynamic_->distances.Build(lengths + literalCount, distanceCount);
  literals_ = &dynamic_->literals;
  distances_ = &dynamic_->distances;
  return true;
}

void TvxFlateDecode::CopyStored() {
  Buffer& b = *buffer_;
  const int64_t want = std::min<int64_t>(storedRemaining_, kHistory + kBatch - b.out);
  int64_t got = 0;
  while (got < want && bitCount_ >= 8) {
    b.data[b.out + got++] = static_cast<uint8_t>(bits_);
    bits_ >>= 8;
    bitCount_ -= 8;
  }
  if (got < want && !sourceEnded_) got += source_->Drain(b.data + b.out + got, want - got);
  b.out += got;
  storedRemaining_ -= want;
  if (got < want) {
    sourceEnded_ = true;
    Fail();
  } else if (storedRemaining_ == 0) {
    needHeader_ = true;
  }
}

// The hot loop: bit buffer and output position live in locals, refilled byte by byte only as
// far as the next code needs.
void TvxFlateDecode::DecodeHuffman() {
  Buffer& b = *buffer_;
  uint8_t* out = b.data + b.out;
  uint8_t* const limit = b.data + kHistory + kBatch;
  const TvxFlateHuffmanTable& lit = *literals_;
  const TvxFlateHuffmanTable& dist = *distances_;
  const int litMax = lit.MaxLen();
  const int distMax = dist.MaxLen();
  uint64_t bits = bits_;
  int count = bitCount_;
  TvxStream* const src = source_;
  bool ended = sourceEnded_;
  bool failed = false;

  auto need = [&](int n) { return FillBits(src, bits, count, ended, n); };
  auto symbol = [&](const TvxFlateHuffmanTable& t, int maxLen) -> int {
    if (count < maxLen) need(maxLen);
    const uint32_t e = t.Lookup(bits);
    const int len = static_cast<int>(e & 0xFF);
    if (len == 0 || len > count) return -1;
    bits >>= len;
    count -= len;
    return static_cast<int>(e >> 16);
  };

  while (out < limit) {
    if (!ended && src->WindowEnd() - src->WindowBegin() >= 8) {
      const FastStop end = DecodeFromWindow(src, lit, dist, out, limit, bits, count);
      if (end == FastStop::Failed) {
        failed = true;
        break;
      }
      if (end == FastStop::EndOfBlock) {
        needHeader_ = true;
        break;
      }
      if (end == FastStop::OutputFull) break;
    }
    int sym = symbol(lit, litMax);
    if (sym < 256) {
      if (sym < 0) {
        failed = true;
        break;
      }
      *out++ = static_cast<uint8_t>(sym);
      continue;
    }
    if (sym == 256) {
      needHeader_ = true;
      break;
    }
    const LengthCode lc = kLengths[sym - 257];
    int length = lc.base;
    if (lc.extra) {
      if (!need(lc.extra)) {
        failed = true;
        break;
      }
      length += static_cast<int>(bits & ((1u << lc.extra) - 1));
      bits >>= lc.extra;
      count -= lc.extra;
    }
    sym = symbol(dist, distMax);
    if (sym < 0 || sym >= 30) {
      failed = true;
      break;
    }
    const LengthCode dc = kDistances[sym];
    int distance = dc.base;
    if (dc.extra) {
      if (!need(dc.extra)) {
        failed = true;
        break;
      }
      distance += static_cast<int>(bits & ((1u << dc.extra) - 1));
      bits >>= dc.extra;
      count -= dc.extra;
    }
    CopyMatch(out, distance, length);
    out += length;
  }
  b.out = out - b.data;
  bits_ = bits;
  bitCount_ = count;
  sourceEnded_ = ended;
  if (failed) Fail();
}

}  // namespace vx
