#pragma once

#include <cstdint>

#include "engine/base/stream.h"

namespace vx {

// The bytes an encoder compresses: up to `limit` bytes of the platform stream under `source`
// from its start, or, for a stream without one, what it delivers after a Reset.
Bytes ReadEncoderInput(TvxStream* source, int64_t limit = INT64_MAX);

}  // namespace vx
