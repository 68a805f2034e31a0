#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/limits.h"

namespace vx {

// Where a predictor takes its input from: the decoder's bytes before prediction is undone.
class TvxRawByteSource {
 public:
  // Up to `count` raw bytes; fewer only at the end of the data.
  virtual int64_t ReadRawBytes(uint8_t* buffer, int64_t count) = 0;

 protected:
  ~TvxRawByteSource() = default;
};

// Undoes row prediction: PNG filters (Predictor 10 and above: a tag byte per row chooses
// None, Sub, Up, Average or Paeth) and TIFF horizontal differencing (Predictor 2). Shared by
// the Flate and LZW decoders, which own one each and feed it their raw bytes.
class TvxStreamPredictor {
 public:
  // Row bytes above this fail like a failed allocation.
  static constexpr int64_t kMaxRowSize = limits::kPredictorRowBytes;

  TvxStreamPredictor(TvxRawByteSource* raw, int predictor, int colors, int columns,
                     int bitsPerComponent);

  // False when the sizes cannot describe a row: the data is then delivered as it is.
  bool IsValid() const { return valid_; }
  // Back to the first row. Allocates the row buffers (released again at the end of the data);
  // raises ExOutofMemory when they are too large or cannot be allocated.
  void Reset();
  int GetChar();
  int LookChar();
  // Exactly what `count` GetChar calls deliver.
  int64_t ReadBytes(uint8_t* buffer, int64_t count);
  // The rest of the current row, for a reader that takes bytes inline, and how far it got.
  void PendingBytes(const uint8_t*& begin, const uint8_t*& end) const;
  void ConsumeTo(const uint8_t* upTo);

 private:
  // Fills the row buffer with the next undone row; false when no row could be started.
  bool ReadRow();
  void UndoPng(int type);
  void UndoTiff();
  bool HaveByte();

  TvxRawByteSource* raw_;
  int predictor_;
  int colors_;
  int columns_;
  int bitsPerComponent_;
  int64_t pixelBytes_ = 0;
  int64_t rowSize_ = 0;  // pixelBytes_ leading zeros, then the row's bytes
  int64_t position_ = 0;
  bool valid_ = false;
  bool atEnd_ = true;  // no row until Reset; set again when the data ends
  std::vector<uint8_t> row_;
  std::vector<uint8_t> previous_;
};

}  // namespace vx
