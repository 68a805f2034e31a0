#include "engine/filters/ccitt_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "engine/base/exceptions.h"

namespace vx {
namespace {

// The code lengths that occur in each table, shortest first.
constexpr uint8_t kWhiteLengths[] = {4, 5, 6, 7, 8, 9, 11, 12};
constexpr uint8_t kBlackLengths[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
constexpr uint8_t kModeLengths[] = {1, 3, 4, 6, 7};

// ReadCode results besides a code's value.
constexpr int kNoCode = -3;  // the bits begin no code word
constexpr int kNoBits = -4;  // the input is used up

// ReadRun results besides a run length.
constexpr int32_t kRunEndOfLine = ccitt::kEndOfLine;
constexpr int32_t kRunNoData = kNoBits;
// Longer runs are cut here, so that a flood of make-up codes cannot overflow a position.
constexpr int32_t kRunLimit = 2 * TvxCCITTDecode::kMaxColumns;

// Sets (ones) or clears the pixels [from, to) of a packed row, most significant bit first.
void PaintRun(uint8_t* row, int32_t from, int32_t to, bool ones) {
  if (from >= to) return;
  const int32_t first = from >> 3;
  const int32_t last = (to - 1) >> 3;
  const auto apply = [&](int32_t i, unsigned mask) {
    row[i] = static_cast<uint8_t>(ones ? (row[i] | mask) : (row[i] & ~mask));
  };
  const unsigned head = 0xFFu >> (from & 7);
  const unsigned tail = (0xFFu << (7 - ((to - 1) & 7))) & 0xFFu;
  if (first == last) {
    apply(first, head & tail);
    return;
  }
  apply(first, head);
  if (last > first + 1) std::memset(row + first + 1, ones ? 0xFF : 0x00, last - first - 1);
  apply(last, tail);
}

}  // namespace

TvxCCITTDecode::TvxCCITTDecode(TvxStream* source, int32_t k, bool endOfLine, bool encodedByteAlign,
                               int32_t columns, int32_t rows, bool endOfBlock, bool blackIs1)
    : source_(source),
      k_(k),
      endOfLine_(endOfLine),
      encodedByteAlign_(encodedByteAlign),
      columns_(std::max(columns, 1)),
      rows_(rows),
      endOfBlock_(endOfBlock),
      blackIs1_(blackIs1) {}

// ---- bit input ----

int TvxCCITTDecode::LookBitsRefill(int n) {
  while (bitCount_ < n && !sourceEnded_) {
    const int c = source_->Next();
    if (c < 0) {
      sourceEnded_ = true;
      break;
    }
    bitBuffer_ = (bitBuffer_ << 8) | static_cast<uint8_t>(c);
    bitCount_ += 8;
  }
  if (bitCount_ == 0) return -1;
  const uint64_t mask = (uint64_t{1} << n) - 1;
  if (bitCount_ >= n) return static_cast<int>((bitBuffer_ >> (bitCount_ - n)) & mask);
  return static_cast<int>((bitBuffer_ << (n - bitCount_)) & mask);
}

void TvxCCITTDecode::EatBitsPastBuffer(int n) {
  LookBits(std::min(n, 13));
  if (n > bitCount_) {
    overran_ = true;
    bitCount_ = 0;
  } else {
    bitCount_ -= n;
  }
}

// Skips zero bits while the next 12 bits are all zero (fill before an end-of-line code) and
// returns the next 12 bits, -1 at the end. Whole runs of zeros go at once.
int TvxCCITTDecode::SkipZeroBits() {
  for (;;) {
    const int window = LookBits(12);
    if (window != 0) return window;
    const uint64_t valid = bitBuffer_ & ((uint64_t{1} << bitCount_) - 1);
    if (valid == 0) {
      EatBits(sourceEnded_ ? bitCount_ : bitCount_ - 11);
    } else {
      EatBits(bitCount_ - static_cast<int>(std::bit_width(valid)) - 11);
    }
  }
}

// Reads one code word. With EndOfBlock the longest code's worth of bits is looked at once;
// otherwise no more bits are fetched than the code needs, since the data may end right
// behind it. The end-of-line code is reported but left in the input.
template <int Bits>
int TvxCCITTDecode::ReadCode(const ccitt::CodeTable<Bits>& table,
                             std::span<const uint8_t> lengths) {
  if (endOfBlock_ || bitCount_ >= Bits || sourceEnded_) {
    const int window = LookBits(Bits);
    if (window < 0) return kNoBits;
    const ccitt::TableEntry& e = table[static_cast<size_t>(window)];
    if (e.bits == 0) return kNoCode;
    if (e.value != ccitt::kEndOfLine) EatBits(e.bits);
    return e.value;
  }
  for (const uint8_t length : lengths) {
    const int bits = LookBits(length);
    if (bits < 0) return kNoBits;
    const ccitt::TableEntry& e = table[static_cast<size_t>(bits) << (Bits - length)];
    if (e.bits == length) {
      if (e.value != ccitt::kEndOfLine) EatBits(length);
      return e.value;
    }
  }
  return kNoCode;
}

// A whole run: make-up codes and the terminating code that ends it.
int32_t TvxCCITTDecode::ReadRun(bool black) {
  int32_t run = 0;
  for (;;) {
    int code = black ? ReadCode<ccitt::kBlackBits>(ccitt::kBlackTable, kBlackLengths)
                     : ReadCode<ccitt::kWhiteBits>(ccitt::kWhiteTable, kWhiteLengths);
    if (code == kNoBits) return kRunNoData;
    if (code == ccitt::kEndOfLine) return kRunEndOfLine;
    if (code == kNoCode) {
      // Damaged data: one bit is spent as a run of one pixel, which keeps the row moving.
      EatBits(1);
      code = 1;
    }
    run = std::min(run + code, kRunLimit);
    if (code < 64) return run;
  }
}

int TvxCCITTDecode::ReadMode() {
  return ReadCode<ccitt::kModeBits>(ccitt::kModeTable, kModeLengths);
}

// ---- rows ----

void TvxCCITTDecode::Reset() {
  if (!source_) throw StreamExceptions::ExInvalidStream();
  source_->Reset();
  started_ = true;
  end_ = true;
  bitBuffer_ = 0;
  bitCount_ = 0;
  sourceEnded_ = false;
  overran_ = false;
  row_ = 0;
  rowPos_ = rowEnd_ = 0;
  damaged_ = false;
  endOfLineSeen_ = false;
  nextRowTwoDimensional_ = k_ < 0;
  if (columns_ > kMaxColumns) return;

  if (codingLine_.empty()) {
    try {
      // One entry per colour change at most, plus the row's start and two closing entries.
      codingLine_.assign(static_cast<size_t>(columns_) + 3, 0);
      referenceLine_.assign(static_cast<size_t>(columns_) + 3, 0);
      rowBytes_.assign((static_cast<size_t>(columns_) + 7) / 8, 0);
    } catch (const std::bad_alloc&) {
      codingLine_.clear();
      throw ExOutofMemory();
    }
  }
  // The row before the first is all white.
  codingLine_[0] = 0;
  codingLine_[1] = columns_;
  codingIndex_ = 1;
  end_ = false;

  if (SkipZeroBits() == 1) {
    EatBits(12);
    endOfLineSeen_ = true;
  }
  if (k_ > 0) {
    nextRowTwoDimensional_ = LookBits(1) == 0;
    EatBits(1);
  }
}

bool TvxCCITTDecode::NextRow() {
  if (!started_) Reset();
  rowPos_ = rowEnd_ = 0;
  if (end_) return false;
  return DecodeRow();
}

bool TvxCCITTDecode::DecodeRow() {
  overran_ = false;
  damaged_ = false;
  const RowEnd how = nextRowTwoDimensional_ ? DecodeTwoDimensional() : DecodeOneDimensional();
  // A row that the input does not hold to its end, or that took bits the source never
  // delivered, is not handed out: the data ends before it.
  if (how == RowEnd::kNoData || overran_) {
    end_ = true;
    return false;
  }
  FinishRow(how == RowEnd::kAtEndOfLine);
  return true;
}

// Appends a changing element; a row that would need more entries than it has pixels is
// damaged, and its last entry closes it.
void TvxCCITTDecode::AddChangingElement(int32_t position) {
  if (codingIndex_ >= columns_) {
    position = columns_;
    damaged_ = true;
  }
  codingLine_[++codingIndex_] = position;
}

TvxCCITTDecode::RowEnd TvxCCITTDecode::DecodeOneDimensional() {
  codingLine_[0] = 0;
  codingIndex_ = 0;
  int32_t pos = 0;
  for (bool black = false; pos < columns_; black = !black) {
    const int32_t run = ReadRun(black);
    if (run == kRunNoData) return RowEnd::kNoData;
    if (run == kRunEndOfLine) return RowEnd::kAtEndOfLine;
    pos += run;
    if (pos > columns_) {
      pos = columns_;
      damaged_ = true;
    }
    AddChangingElement(pos);
    pos = codingLine_[codingIndex_];
  }
  return RowEnd::kComplete;
}

TvxCCITTDecode::RowEnd TvxCCITTDecode::DecodeTwoDimensional() {
  // The previous row becomes the reference line, closed by Columns twice.
  std::swap(referenceLine_, codingLine_);
  const int32_t* ref = referenceLine_.data();
  referenceLine_[codingIndex_ + 1] = columns_;
  const int32_t* line = codingLine_.data();
  const int32_t columns = columns_;

  codingLine_[0] = 0;
  codingIndex_ = 0;
  int32_t a0 = 0;  // the current position
  int32_t b1 = 1;  // the reference line's next changing element of the opposite colour
  const auto advanceB1 = [&] {
    while (ref[b1] <= a0 && ref[b1] < columns) b1 += 2;
  };

  while (line[codingIndex_] < columns) {
    const int mode = ReadMode();
    switch (mode) {
      case ccitt::kPass:
        if (ref[b1] < columns) {
          a0 = ref[b1 + 1];
          b1 += 2;
        }
        break;
      case ccitt::kHorizontal: {
        const bool black = (codingIndex_ & 1) != 0;
        const int32_t first = ReadRun(black);
        if (first == kRunNoData) return RowEnd::kNoData;
        if (first == kRunEndOfLine) return RowEnd::kAtEndOfLine;
        const int32_t second = ReadRun(!black);
        if (second == kRunNoData) return RowEnd::kNoData;
        if (second == kRunEndOfLine) return RowEnd::kAtEndOfLine;
        if (first > 0 || second > 0) {
          AddChangingElement(std::min(a0 + first, columns));
          a0 = line[codingIndex_];
          if (a0 < columns) {
            AddChangingElement(std::min(a0 + second, columns));
            a0 = line[codingIndex_];
          }
          advanceB1();
        }
        break;
      }
      case ccitt::kVertical0:
      case ccitt::kVerticalR1:
      case ccitt::kVerticalR2:
      case ccitt::kVerticalR3: {
        const int32_t target = ref[b1] + (mode - ccitt::kVertical0);
        if (target < columns) {
          AddChangingElement(std::max(target, a0));
          a0 = line[codingIndex_];
          ++b1;
          advanceB1();
        } else {
          AddChangingElement(columns);
          a0 = columns;
        }
        break;
      }
      case ccitt::kVerticalL1:
      case ccitt::kVerticalL2:
      case ccitt::kVerticalL3: {
        const int32_t offset = mode - ccitt::kVerticalL1 + 1;
        const int32_t target = ref[b1] - offset;
        if (target > a0 || (codingIndex_ == 0 && target == 0)) {
          AddChangingElement(std::clamp(target, a0, columns));
          a0 = line[codingIndex_];
          if (b1 > 0) --b1;
          advanceB1();
        }
        break;
      }
      default:
        // The end of the input, an end-of-line code or a code this decoder does not know.
        return RowEnd::kNoData;
    }
  }
  return RowEnd::kComplete;
}

// Closes the row, paints its bytes and reads what stands between it and the next row.
void TvxCCITTDecode::FinishRow(bool atEndOfLine) {
  if (codingLine_[codingIndex_] < columns_) {
    codingLine_[++codingIndex_] = columns_;
    damaged_ = true;
  }
  PaintRow();

  // Fill bits up to the next byte boundary.
  int fill = 0;
  bool fillIsZero = true;
  if (encodedByteAlign_ && !atEndOfLine) {
    fill = bitCount_ & 7;
    if (fill > 0) {
      fillIsZero = LookBits(fill) == 0;
      EatBits(fill);
    }
  }

  bool gotEndOfLine = false;
  if (!endOfBlock_ && rows_ > 0 && row_ + 1 == rows_) {
    end_ = true;
  } else {
    const int code = SkipZeroBits();
    if (code == 1) {
      EatBits(12);
      gotEndOfLine = true;
    } else if (code < 0) {
      end_ = true;
    } else if (fill >= 4 && fillIsZero && k_ >= 0 && (endOfLine_ || endOfLineSeen_) &&
               LookBits(8) == 0x01) {
      // An end-of-line code that ends on this byte boundary began among the fill bits just
      // dropped: the usual layout of byte-aligned Group 3 data.
      EatBits(8);
      gotEndOfLine = true;
    }
  }
  if (gotEndOfLine) endOfLineSeen_ = true;

  if (!end_ && k_ > 0) {
    nextRowTwoDimensional_ = LookBits(1) == 0;
    EatBits(1);
  }

  if (endOfBlock_ && gotEndOfLine) {
    if (SkipZeroBits() == 1) SkipEndOfBlock();
  } else if (damaged_ && endOfLine_ && !gotEndOfLine && !end_) {
    // Go on at the next end-of-line code; the tag bit behind it describes the next row.
    for (;;) {
      const int code = LookBits(13);
      if (code < 0) {
        end_ = true;
        break;
      }
      if ((code >> 1) == 1) {
        EatBits(12);
        if (k_ > 0) {
          nextRowTwoDimensional_ = LookBits(1) == 0;
          EatBits(1);
        }
        break;
      }
      EatBits(1);
    }
  }

  ++row_;
  rowPos_ = 0;
  rowEnd_ = static_cast<int32_t>(rowBytes_.size());
}

// A second end-of-line code in a row: the end of the block. For Group 3 the rest of the
// six codes of the return-to-control sequence follow (each with its tag bit).
void TvxCCITTDecode::SkipEndOfBlock() {
  EatBits(12);
  if (k_ > 0) EatBits(1);
  if (k_ >= 0) {
    for (int i = 0; i < 4; ++i) {
      EatBits(12);
      if (k_ > 0) EatBits(1);
    }
  }
  end_ = true;
}

// White pixels are 1 bits and bits past Columns are 0, all inverted with BlackIs1.
void TvxCCITTDecode::PaintRow() {
  uint8_t* out = rowBytes_.data();
  const int32_t byteCount = static_cast<int32_t>(rowBytes_.size());
  std::memset(out, blackIs1_ ? 0x00 : 0xFF, static_cast<size_t>(byteCount));
  const int32_t* line = codingLine_.data();
  for (int32_t i = 1; i < codingIndex_; i += 2) PaintRun(out, line[i], line[i + 1], blackIs1_);
  PaintRun(out, columns_, byteCount * 8, blackIs1_);
}

// ---- bytes ----

int TvxCCITTDecode::LookChar() {
  if (rowPos_ < rowEnd_ || NextRow()) return rowBytes_[rowPos_];
  return -1;
}

int TvxCCITTDecode::GetChar() {
  if (rowPos_ < rowEnd_ || NextRow()) return rowBytes_[rowPos_++];
  return -1;
}

int64_t TvxCCITTDecode::ReadBytes(uint8_t* buffer, int64_t count) {
  int64_t n = 0;
  while (n < count) {
    if (rowPos_ == rowEnd_ && !NextRow()) break;
    const int64_t chunk = std::min<int64_t>(rowEnd_ - rowPos_, count - n);
    std::memcpy(buffer + n, rowBytes_.data() + rowPos_, static_cast<size_t>(chunk));
    rowPos_ += static_cast<int32_t>(chunk);
    n += chunk;
  }
  return n;
}

TvxCCITTStream::TvxCCITTStream(StreamRef source, int32_t k, bool endOfLine, bool encodedByteAlign,
                               int32_t columns, int32_t rows, bool endOfBlock, bool blackIs1)
    : TvxFilterStream(std::move(source)) {
  SetDecoder(std::make_unique<TvxCCITTDecode>(Source(), k, endOfLine, encodedByteAlign, columns,
                                              rows, endOfBlock, blackIs1));
  SetEncoder(std::make_unique<TvxCCITTEncode>(Source()));
}

}  // namespace vx
