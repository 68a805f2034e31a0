#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/limits.h"
#include "engine/filters/ccitt_codes.h"
#include "engine/filters/filter_stream.h"

namespace vx {

// Decodes Group 3 (one- and two-dimensional) and Group 4 fax data into rows of 1-bit pixels,
// eight to a byte, each row starting on a byte boundary. White pixels are 1 bits unless
// BlackIs1 is set.
//
// A row is held as its changing elements: entry 0 is 0, entry i is the column where run i
// begins (even runs white, odd runs black) and the last entry is Columns. Decoding costs
// one step per colour change; the bytes of a row are then painted a run at a time.
class TvxCCITTDecode final : public TvxDecode {
 public:
  // Rows wider than this give no data rather than a huge allocation.
  static constexpr int32_t kMaxColumns = limits::kFaxColumns;

  // k < 0: two-dimensional only (Group 4); 0: one-dimensional only; > 0: a tag bit before
  // each row chooses. `rows` 0 means unknown. `source` is not owned.
  TvxCCITTDecode(TvxStream* source, int32_t k, bool endOfLine, bool encodedByteAlign,
                 int32_t columns, int32_t rows, bool endOfBlock, bool blackIs1);

  int LookChar() override;
  int GetChar() override;
  void Reset() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;

 private:
  // Bit input, first bit first. The next n bits (n <= 13) without consuming them; past the
  // end of the source the missing bits read as 0, and -1 means that no bit is left at all.
  int LookBits(int n) {
    if (bitCount_ >= n) return static_cast<int>((bitBuffer_ >> (bitCount_ - n)) & ((1u << n) - 1));
    return LookBitsRefill(n);
  }
  int LookBitsRefill(int n);
  void EatBits(int n) {
    if (n <= bitCount_) {
      bitCount_ -= n;
    } else {
      EatBitsPastBuffer(n);
    }
  }
  void EatBitsPastBuffer(int n);
  int SkipZeroBits();
  template <int Bits>
  int ReadCode(const ccitt::CodeTable<Bits>& table, std::span<const uint8_t> lengths);
  int32_t ReadRun(bool black);
  int ReadMode();

  // Row decoding.
  bool NextRow();
  bool DecodeRow();
  enum class RowEnd { kComplete, kAtEndOfLine, kNoData };
  RowEnd DecodeOneDimensional();
  RowEnd DecodeTwoDimensional();
  void AddChangingElement(int32_t position);
  void FinishRow(bool atEndOfLine);
  void SkipEndOfBlock();
  void PaintRow();

  TvxStream* source_;
  const int32_t k_;
  const bool endOfLine_;
  const bool encodedByteAlign_;
  const int32_t columns_;
  const int32_t rows_;
  const bool endOfBlock_;
  const bool blackIs1_;

  bool started_ = false;
  bool end_ = true;
  bool nextRowTwoDimensional_ = false;
  bool endOfLineSeen_ = false;
  int64_t row_ = 0;

  uint64_t bitBuffer_ = 0;
  int bitCount_ = 0;
  bool sourceEnded_ = false;
  bool overran_ = false;  // a code took bits the source never delivered

  // The previous row (reference line) and the row being decoded (coding line), swapped
  // before each two-dimensional row.
  std::vector<int32_t> referenceLine_;
  std::vector<int32_t> codingLine_;
  int32_t codingIndex_ = 0;  // last entry written to the coding line
  bool damaged_ = false;     // the row did not decode to exactly Columns pixels

  std::vector<uint8_t> rowBytes_;
  int32_t rowPos_ = 0;
  int32_t rowEnd_ = 0;  // 0 while no decoded row is waiting
};

// No encoder is offered for fax data.
class TvxCCITTEncode final : public TvxEncode {
 public:
  explicit TvxCCITTEncode(TvxStream*) {}
};

class TvxCCITTStream final : public TvxFilterStream {
 public:
  TvxCCITTStream(StreamRef source, int32_t k, bool endOfLine, bool encodedByteAlign,
                 int32_t columns, int32_t rows, bool endOfBlock, bool blackIs1);
  int GetKind() override { return skCCITTFax; }
};

}  // namespace vx
