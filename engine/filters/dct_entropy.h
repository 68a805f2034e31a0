#pragma once

#include <array>
#include <cstdint>

#include "engine/base/stream.h"

namespace vx {

// Reader of the JPEG bytes. It takes exactly the bytes the decoder consumes, never more: an
// inline image's data is followed by the rest of its content stream, which must stay unread.
// Streams that expose their buffer serve it inline.
class JpegInput {
 public:
  void Attach(TvxStream* source) { source_ = source; }
  int Byte() { return source_->Next(); }
  // Skips `count` bytes; false when the data ends first.
  bool Skip(int64_t count);

 private:
  TvxStream* source_ = nullptr;
};

// A Huffman table in canonical form with a 9-bit look-up for the short codes.
class JpegHuffmanTable {
 public:
  static constexpr int kLookBits = 9;

  // Builds from the 16 code counts and their symbols. False for a table whose codes do not fit
  // their lengths (an over-full code space).
  bool Build(const uint8_t counts[16], const uint8_t* symbols, int symbolCount);
  void Clear() { *this = JpegHuffmanTable(); }

 private:
  friend class JpegBitReader;
  // Short codes: length in the high byte, symbol in the low byte; 0 for a longer code.
  std::array<uint16_t, 1 << kLookBits> look_{};
  std::array<int32_t, 18> maxCode_{};    // largest code of each length, -1 when none
  std::array<int32_t, 17> valOffset_{};  // symbol index minus code, per length
  std::array<uint8_t, 256> symbols_{};
  // Short AC codes together with their value bits: value << 16 | symbol << 8 | total length;
  // 0 when code and value do not fit the look-up.
  std::array<int32_t, 1 << kLookBits> fastAc_{};
};

// The entropy-coded bits of a scan. Bytes are taken from the input until a marker; bits asked
// for beyond the marker (or the end of the data) make the reader fail. Failure is sticky until
// the next Restart so that a block's decoder can test it once at the end.
class JpegBitReader {
 public:
  void Attach(JpegInput* input) { input_ = input; }
  // Drops the buffered bits and any marker met: the state at the start of a scan or interval.
  void Restart() {
    acc_ = 0;
    nbits_ = 0;
    stopped_ = false;
    failed_ = false;
    marker_ = -1;
  }
  bool Failed() const { return failed_; }
  // The marker code that stopped the bits, or -1 when none was met yet.
  int TakeMarker() {
    const int m = marker_;
    marker_ = -1;
    return m;
  }

  // The next Huffman symbol; 0 when the reader fails.
  int Decode(const JpegHuffmanTable& table) {
    if (nbits_ < 16) Fill();
    const unsigned entry = table.look_[acc_ >> (64 - JpegHuffmanTable::kLookBits)];
    const int len = static_cast<int>(entry >> 8);
    if (len != 0 && len <= nbits_) {
      Consume(len);
      return static_cast<int>(entry & 0xFF);
    }
    return DecodeSlow(table);
  }

  // An AC symbol (run << 4 | size) and, for a nonzero size, its signed value, in one look-up
  // when the code and the value bits are short.
  int DecodeAc(const JpegHuffmanTable& table, int& value) {
    if (nbits_ < 32) Fill();
    const int32_t entry = table.fastAc_[acc_ >> (64 - JpegHuffmanTable::kLookBits)];
    const int len = entry & 0xFF;
    if (len != 0 && len <= nbits_) {
      Consume(len);
      value = entry >> 16;
      return (entry >> 8) & 0xFF;
    }
    const int rs = Decode(table);
    value = Receive(rs & 15);
    return rs;
  }

  // `count` (0..16) bits as an unsigned value; 0 when the reader fails.
  int Bits(int count) {
    if (count == 0) return 0;
    if (nbits_ < count) {
      Fill();
      if (nbits_ < count) return Fail();
    }
    const int v = static_cast<int>(acc_ >> (64 - count));
    Consume(count);
    return v;
  }
  int Bit() { return Bits(1); }

  // `size` bits read as a signed difference (the receive-and-extend of the coding).
  int Receive(int size) {
    const int v = Bits(size);
    return size == 0 || v >= (1 << (size - 1)) ? v : v - (1 << size) + 1;
  }

 private:
  void Fill();
  int DecodeSlow(const JpegHuffmanTable& table);
  void Consume(int n) {
    acc_ <<= n;
    nbits_ -= n;
  }
  int Fail() {
    failed_ = true;
    return 0;
  }

  JpegInput* input_ = nullptr;
  uint64_t acc_ = 0;  // unread bits, left-aligned; zeros below them
  int nbits_ = 0;
  bool stopped_ = false;
  bool failed_ = false;
  int marker_ = -1;
};

}  // namespace vx
