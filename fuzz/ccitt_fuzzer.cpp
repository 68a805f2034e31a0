// The fax decoder on its own. Input (little-endian): int8 K, uint8 flags (1 EndOfLine,
// 2 EncodedByteAlign, 4 EndOfBlock, 8 BlackIs1), int16 Columns, int16 Rows, then the data.
#include <cstddef>
#include <cstdint>

#include "engine/base/memory_stream.h"
#include "engine/filters/ccitt_stream.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::InputReader input(data, size);
  const int32_t k = input.I8();
  const uint8_t flags = input.U8();
  const int32_t columns = input.I16();
  const int32_t rows = input.I16();
  const vx::StreamRef source = vx::TvxMemoryStream::FromBytes(input.Rest());
  vx::TvxCCITTStream stage(source, k, flags & 1, flags & 2, columns, rows, flags & 4, flags & 8);
  vxfuzz::CheckStage(stage, 512 << 10, 128 << 10);
  return 0;
}
