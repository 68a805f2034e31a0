#pragma once

#include "engine/filters/dct_decode.h"
#include "engine/filters/filter_stream.h"

namespace vx {

// JPEG has no encoder here: the stage only keeps its source.
class TvxDCTEncode : public TvxEncode {
 public:
  explicit TvxDCTEncode(TvxStream* source) : source_(source) {}
  TvxStream* Source() const { return source_; }

 private:
  TvxStream* source_;
};

// The DCTDecode filter stage: reading it yields the decoded samples.
class TvxDCTStream : public TvxFilterStream {
 public:
  // `colorTransform` is the filter's ColorTransform parameter (-1 when absent).
  explicit TvxDCTStream(StreamRef source, int colorTransform = -1);

  int GetKind() override { return skDCT; }
  // The undecoded JPEG data entering this stage, for consumers that take JPEG files whole.
  TvxStream* GetSourceStream() const { return Source(); }
  TvxDCTDecode* DCTDecoder() const { return static_cast<TvxDCTDecode*>(Decoder()); }
};

}  // namespace vx
