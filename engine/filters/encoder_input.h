#pragma once

#include <cstdint>

#include "engine/base/stream.h"

namespace vx {

// The bytes an encoder compresses: up to `limit` bytes of the platform stream under `source`
// from its start, or, for a stream without one, what it delivers after a Reset.
Bytes ReadEncoderInput(TvxStream* source, int64_t limit = INT64_MAX);

// PDF white space: NUL, TAB, LF, FF, CR and space.
inline bool IsPdfWhiteSpace(int c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

}  // namespace vx
