/*
 * Sets up the DCT filter stage with a placeholder encoder and a JPEG decoder on its source.
 */
#include "engine/filters/dct_stream.h"

#include <memory>

namespace vx {

TvxDCTStream::TvxDCTStream(StreamRef source, int colorTransform)
    : TvxFilterStream(std::move(source)) {
  SetEncoder(std::make_unique<TvxDCTEncode>(Source()));
  SetDecoder(std::make_unique<TvxDCTDecode>(Source(), colorTransform));
}

}  // namespace vx
