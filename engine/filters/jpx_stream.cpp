/*
 * Resets the pass-through JPX decoder and builds the JPXDecode stage over its source.
 */
#include "engine/filters/jpx_stream.h"

#include <memory>

#include "engine/base/exceptions.h"

namespace vx {

void TvxJPXDecode::Reset() {
  // Reads without a source report end of data, but Reset throws.
  if (!source_) throw StreamExceptions::ExInvalidStream();
  source_->Reset();
}

TvxJPXStream::TvxJPXStream(StreamRef source) : TvxFilterStream(std::move(source)) {
  SetDecoder(std::make_unique<TvxJPXDecode>(Source()));
}

}  // namespace vx
