#pragma once

// The decoded bytes of a PDF stream that a font keeps (a font program, a /ToUnicode map, an
// embedded CMap), read in bulk and bounded: a few bytes of Flate data may expand without end.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/base/stream.h"

namespace vx {

class TvxPDStream;

// Nothing when the stream is null, its data cannot be decoded, or they pass `cap` bytes;
// `error` (optional) then says why.
std::optional<Bytes> ReadStreamData(TvxPDStream* stream, int64_t cap, std::string* error = nullptr);

}  // namespace vx
