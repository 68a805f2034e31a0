#include "engine/filters/flate_stream.h"

#include <memory>

#include "engine/filters/flate_decode.h"
#include "engine/filters/flate_encode.h"

namespace vx {

TvxFlateStream::TvxFlateStream(TvxStream* source, int predictor, int columns, int colors,
                               int bitsPerComponent, bool ownsSource)
    : TvxFilterStream(source, ownsSource) {
  MakeCoders(predictor, columns, colors, bitsPerComponent);
}

TvxFlateStream::TvxFlateStream(StreamRef source, int predictor, int columns, int colors,
                               int bitsPerComponent)
    : TvxFilterStream(std::move(source)) {
  MakeCoders(predictor, columns, colors, bitsPerComponent);
}

void TvxFlateStream::MakeCoders(int predictor, int columns, int colors, int bitsPerComponent) {
  SetDecoder(
      std::make_unique<TvxFlateDecode>(Source(), predictor, columns, colors, bitsPerComponent));
  SetEncoder(std::make_unique<TvxFlateEncode>(Source()));
}

}  // namespace vx
