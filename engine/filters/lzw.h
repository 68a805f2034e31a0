/*
 * Declares the LZW decoder, an encoder that writes nothing, and the filter stream that pairs them.
 * The decoder is also a private raw-byte source, so its optional predictor can read the
 * undecoded-by-predictor bytes back from it. The dictionary and the current sequence live in fixed
 * arrays of 4096 entries inside the object. The stream's constructor defaults to no predictor and
 * EarlyChange 1.
 */
#pragma once

#include <cstdint>
#include <memory>

#include "engine/filters/filter_stream.h"
#include "engine/filters/stream_predictor.h"

namespace vx {

// LZWDecode: 9- to 12-bit codes, most significant bit first, with 256 clearing the table and
// 257 ending the data. EarlyChange 1 (the default) widens the codes one entry early.
class TvxLZWDecode final : public TvxDecode, private TvxRawByteSource {
 public:
  TvxLZWDecode(TvxStream* source, int predictor, int columns, int colors, int bitsPerComponent,
               int earlyChange);
  ~TvxLZWDecode() override;

  int LookChar() override;
  int GetChar() override;
  int GetRawChar() override;
  void Reset() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;

  // True only when the predictor argument was not 1 and the predictor accepted its parameters.
  bool HasPredictor() const { return predictor_ != nullptr; }

 private:
  // 4096 is the 12-bit code limit. Each entry is one byte longer than its prefix, so no sequence
  // can outgrow sequence_.
  static constexpr int kTableSize = 4096;
  struct Entry {
    // The number of bytes the code expands to.
    int32_t length;
    // The code of the sequence without its last byte; -1 for the 256 roots.
    int32_t prefix;
    uint8_t last;
  };

  int64_t ReadRawBytes(uint8_t* buffer, int64_t count) override;
  void ClearTable();
  int ReadCode();
  bool NextSequence();
  bool Available();

  TvxStream* source_;
  std::unique_ptr<TvxStreamPredictor> predictor_;
  int earlyChange_;
  // True until the first Reset, so reads before it return nothing.
  bool end_ = true;
  // Pending input bits; only the low inputCount_ of them are still unread.
  uint32_t inputBits_ = 0;
  int inputCount_ = 0;
  int nextCode_ = 258;
  int codeWidth_ = 9;
  int previousCode_ = -1;
  int firstByte_ = 0;
  int sequenceLength_ = 0;
  int sequenceIndex_ = 0;
  bool firstCode_ = true;
  Entry table_[kTableSize] = {};
  uint8_t sequence_[kTableSize] = {};
};

// Writes nothing: documents are never written with LZW.
class TvxLZWEncode final : public TvxEncode {
 public:
  // The source is ignored; this encoder adds nothing of its own.
  explicit TvxLZWEncode(TvxStream*) {}
};

class TvxLZWStream final : public TvxFilterStream {
 public:
  explicit TvxLZWStream(StreamRef source, int predictor = 1, int columns = 1, int colors = 1,
                        int bitsPerComponent = 8, int earlyChange = 1);

  int GetKind() override { return skLZW; }

 private:
  void MakeCoders(int predictor, int columns, int colors, int bitsPerComponent, int earlyChange);
};

}  // namespace vx
