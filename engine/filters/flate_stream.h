#pragma once

#include "engine/filters/filter_stream.h"
#include "engine/filters/flate_decode.h"

namespace vx {

// FlateDecode: the engine's inflater with the optional row predictor; deflate for writing.
//
// The stream serves the inflater's decoded bytes (or the predictor's rows) inline through
// Next/Peek, so read it through the stream, never through its decoder directly.
class TvxFlateStream final : public TvxFilterStream {
 public:
  explicit TvxFlateStream(StreamRef source, int predictor = 1, int columns = 1, int colors = 1,
                          int bitsPerComponent = 8);

  int GetKind() override { return skFlate; }
  int LookChar() override;
  int GetChar() override;
  int GetRawChar() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;
  void Reset() override;

 private:
  void MakeCoders(int predictor, int columns, int colors, int bitsPerComponent);
  // Hands the inline window's progress to the decoder, and takes its new pending bytes.
  void Sync();
  void Expose();

  TvxFlateDecode* inflater_ = nullptr;
};

}  // namespace vx
