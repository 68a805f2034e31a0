// The LZW decoder with its row predictor. Input (little-endian): int8 Predictor, int8 Colors,
// int8 BitsPerComponent, int16 Columns, int8 EarlyChange, then the coded data.
#include <cstddef>
#include <cstdint>

#include "engine/base/memory_stream.h"
#include "engine/filters/lzw.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::InputReader input(data, size);
  const auto p = vxfuzz::PredictorParams::Read(input);
  const int earlyChange = input.I8();
  vx::TvxLZWStream stage(vx::TvxMemoryStream::FromBytes(input.Rest()), p.predictor, p.columns,
                         p.colors, p.bitsPerComponent, earlyChange);
  vxfuzz::CheckStage(stage, 4 << 20);
  return 0;
}
