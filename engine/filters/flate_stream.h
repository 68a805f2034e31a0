#pragma once

#include "engine/filters/filter_stream.h"

namespace vx {

// FlateDecode: the engine's inflater with the optional row predictor; deflate for writing.
class TvxFlateStream final : public TvxFilterStream {
 public:
  TvxFlateStream(TvxStream* source, int predictor, int columns, int colors, int bitsPerComponent,
                 bool ownsSource);
  explicit TvxFlateStream(StreamRef source, int predictor = 1, int columns = 1, int colors = 1,
                          int bitsPerComponent = 8);

  int GetKind() override { return skFlate; }

 private:
  void MakeCoders(int predictor, int columns, int colors, int bitsPerComponent);
};

}  // namespace vx
