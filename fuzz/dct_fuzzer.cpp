// The JPEG (DCT) decoder on its own. Input: int8 ColorTransform (-1 when absent), then the
// JPEG data.
#include <cstddef>
#include <cstdint>

#include "engine/base/memory_stream.h"
#include "engine/filters/dct_stream.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::InputReader input(data, size);
  const int colorTransform = input.I8();
  vx::TvxDCTStream stage(vx::TvxMemoryStream::FromBytes(input.Rest()), colorTransform);
  vxfuzz::CheckStage(stage, 4 << 20);
  return 0;
}
