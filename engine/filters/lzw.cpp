/*
 * Decodes LZW data read byte by byte from a source stream, optionally passing the result through a
 * stream predictor. ReadCode builds variable-width codes from a bit buffer. NextSequence expands
 * each code into sequence_, adds one dictionary entry and widens the codes. Available, GetRawChar
 * and ReadRawBytes hand out the buffered sequence. The predictor reads those raw bytes back
 * through this object's private raw-byte side. end_ starts true, so Reset must run before anything
 * decodes. TvxLZWStream builds the decoder and encoder on its filter stream's source.
 */
#include "engine/filters/lzw.h"

#include <algorithm>
#include <cstring>

#include "engine/base/exceptions.h"

namespace vx {

TvxLZWDecode::TvxLZWDecode(TvxStream* source, int predictor, int columns, int colors,
                           int bitsPerComponent, int earlyChange)
    : source_(source), earlyChange_(earlyChange) {
  if (predictor != 1) {
    // The predictor pulls decoded bytes back through this object as a TvxRawByteSource, so
    // predicted reads run GetChar, then the predictor, then ReadRawBytes, then NextSequence.
    predictor_ = std::make_unique<TvxStreamPredictor>(static_cast<TvxRawByteSource*>(this),
                                                      predictor, colors, columns, bitsPerComponent);
    // A predictor whose parameters are rejected is dropped, and the stream then returns raw
    // decoded bytes instead of failing.
    if (!predictor_->IsValid()) predictor_.reset();
  }
  // Codes 0 to 255 are one-byte roots with no prefix. ClearTable never touches them, so they are
  // set only here.
  for (int i = 0; i < 256; ++i) table_[i] = {1, -1, static_cast<uint8_t>(i)};
  ClearTable();
}

TvxLZWDecode::~TvxLZWDecode() = default;

void TvxLZWDecode::ClearTable() {
  // 256 and 257 are the clear and end codes, so the first added entry is 258.
  nextCode_ = 258;
  codeWidth_ = 9;
  sequenceLength_ = 0;
  sequenceIndex_ = 0;
  // With no previous code, the first code after a clear adds no entry.
  firstCode_ = true;
}

void TvxLZWDecode::Reset() {
  if (!source_) throw StreamExceptions::ExInvalidStream();
  source_->Reset();
  end_ = false;
  inputBits_ = 0;
  inputCount_ = 0;
  ClearTable();
  if (predictor_) predictor_->Reset();
}

int TvxLZWDecode::ReadCode() {
  // Bytes enter most significant first. Example at width 9: bytes 0x80 0x40 give inputBits_ 0x8040
  // and a count of 16. The count drops to 7, and 0x8040 >> 7 masked to 9 bits is 256, a clear.
  while (inputCount_ < codeWidth_) {
    const int c = source_->Next();
    // If the source ends in the middle of a code, the partial bits are dropped and the call
    // reports the end.
    if (c < 0) return -1;
    inputBits_ = (inputBits_ << 8) | static_cast<uint32_t>(c);
    inputCount_ += 8;
  }
  inputCount_ -= codeWidth_;
  // At most 11 + 8 bits are pending here, so the 32-bit buffer never loses unread bits.
  return static_cast<int>((inputBits_ >> inputCount_) & ((1u << codeWidth_) - 1));
}

bool TvxLZWDecode::NextSequence() {
  if (end_) return false;
  if (!source_) throw StreamExceptions::ExInvalidStream();
  int code;
  for (;;) {
    // Several clear codes in a row each reset the table.
    code = ReadCode();
    if (code != 256) break;
    ClearTable();
  }
  // Running out of data or reading code 257 latches the end until Reset.
  if (code < 0 || code == 257) {
    end_ = true;
    return false;
  }
  if (code < 256) {
    sequence_[0] = static_cast<uint8_t>(code);
    sequenceLength_ = 1;
  } else if (code < nextCode_) {
    // The prefix chain is walked backwards, filling the buffer from the known length down.
    // Example: entry 258 of length 2, with prefix 65 and last byte 66, writes 66 at index 1 and 65
    // at index 0.
    const int length = table_[code].length;
    int c = code;
    for (int i = length - 1; i > 0; --i) {
      sequence_[i] = table_[c].last;
      c = table_[c].prefix;
    }
    sequence_[0] = static_cast<uint8_t>(c);
    sequenceLength_ = length;
  } else if (code == nextCode_ && !firstCode_ && sequenceLength_ < kTableSize) {
    // The previous sequence, still in the buffer, followed by its own first byte.
    sequence_[sequenceLength_] = static_cast<uint8_t>(firstByte_);
    ++sequenceLength_;
  } else {
    // A code that cannot occur yet (also the next code straight after a clear).
    end_ = true;
    return false;
  }
  // The new sequence's first byte completes the entry for the previous code: the previous sequence
  // plus this byte.
  firstByte_ = sequence_[0];
  if (firstCode_) {
    firstCode_ = false;
  } else if (nextCode_ < kTableSize) {
    Entry& e = table_[nextCode_];
    e.length = table_[previousCode_].length + 1;
    e.prefix = previousCode_;
    e.last = static_cast<uint8_t>(firstByte_);
    ++nextCode_;
    // With EarlyChange 1, adding entry 510 makes nextCode_ 511, and 511 + 1 = 512 switches to 10
    // bits one code earlier. With EarlyChange 0 the switch waits for nextCode_ to reach 512.
    if (nextCode_ + earlyChange_ == 512)
      codeWidth_ = 10;
    else if (nextCode_ + earlyChange_ == 1024)
      codeWidth_ = 11;
    else if (nextCode_ + earlyChange_ == 2048)
      codeWidth_ = 12;
  }
  // The next call needs this code to build its dictionary entry.
  previousCode_ = code;
  sequenceIndex_ = 0;
  return true;
}

bool TvxLZWDecode::Available() {
  // A new code is decoded only once the current sequence is used up.
  return sequenceIndex_ < sequenceLength_ || NextSequence();
}

int TvxLZWDecode::GetRawChar() {
  return Available() ? sequence_[sequenceIndex_++] : -1;
}

int TvxLZWDecode::GetChar() {
  return predictor_ ? predictor_->GetChar() : GetRawChar();
}

int TvxLZWDecode::LookChar() {
  if (predictor_) return predictor_->LookChar();
  return Available() ? sequence_[sequenceIndex_] : -1;
}

int64_t TvxLZWDecode::ReadBytes(uint8_t* buffer, int64_t count) {
  return predictor_ ? predictor_->ReadBytes(buffer, count) : ReadRawBytes(buffer, count);
}

int64_t TvxLZWDecode::ReadRawBytes(uint8_t* buffer, int64_t count) {
  int64_t n = 0;
  while (n < count && Available()) {
    // Copies as much of the current sequence as fits in one step.
    const int64_t chunk = std::min<int64_t>(sequenceLength_ - sequenceIndex_, count - n);
    std::memcpy(buffer + n, sequence_ + sequenceIndex_, static_cast<size_t>(chunk));
    sequenceIndex_ += static_cast<int>(chunk);
    n += chunk;
  }
  return n;
}

TvxLZWStream::TvxLZWStream(StreamRef source, int predictor, int columns, int colors,
                           int bitsPerComponent, int earlyChange)
    : TvxFilterStream(std::move(source)) {
  MakeCoders(predictor, columns, colors, bitsPerComponent, earlyChange);
}

void TvxLZWStream::MakeCoders(int predictor, int columns, int colors, int bitsPerComponent,
                              int earlyChange) {
  // The decoder and the encoder share the filter stream's source.
  SetDecoder(std::make_unique<TvxLZWDecode>(Source(), predictor, columns, colors, bitsPerComponent,
                                            earlyChange));
  SetEncoder(std::make_unique<TvxLZWEncode>(Source()));
}

}  // namespace vx
