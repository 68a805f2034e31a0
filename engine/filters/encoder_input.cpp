/*
 * Gathers the bytes an encoder compresses, reading the platform stream directly when one exists
 * and otherwise using the stream's Reset and ReadAll.
 */
#include "engine/filters/encoder_input.h"

#include <algorithm>

#include "engine/base/platform_stream.h"

namespace vx {

Bytes ReadEncoderInput(TvxStream* source, int64_t limit) {
  if (!source || limit <= 0) return {};
  TStream* platform = source->GetStream();
  if (!platform) {
    source->Reset();
    return source->ReadAll(limit);
  }
  Bytes out;
  const int64_t size = std::min(platform->GetSize(), limit);
  out.resize(static_cast<size_t>(std::max<int64_t>(size, 0)));
  platform->SetPosition(0);
  // The buffer shrinks to what Read returned when it delivers fewer bytes than requested.
  out.resize(static_cast<size_t>(platform->Read(out.data(), static_cast<int64_t>(out.size()))));
  return out;
}

}  // namespace vx
