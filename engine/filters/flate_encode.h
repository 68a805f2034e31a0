#pragma once

#include <cstdint>
#include <string>

#include "engine/filters/filter_stream.h"

namespace vx {

// Deflate through zlib, used only when documents are written. Compresses at the fastest
// level; zlib failures raise ExCompressionError with zlib's own message.
class TvxFlateEncode final : public TvxEncode {
 public:
  explicit TvxFlateEncode(TvxStream* source) : source_(source) {}

  // Compresses everything the platform stream under the source holds, from its start, into
  // `dest`; `count` is not used. Returns the size of dest's platform stream afterwards (or the
  // bytes written when dest has none).
  int64_t EncodeTo(TvxStream* dest, int64_t count) override;
  // Compresses the first `count` bytes of `data` and writes the result into the source.
  int64_t WriteEncoded(const std::string& data, int64_t count) override;

  // zlib-wrapped deflate of `size` bytes at `level`.
  static Bytes Compress(const uint8_t* data, size_t size, int level = 1);

 private:
  TvxStream* source_;
};

}  // namespace vx
