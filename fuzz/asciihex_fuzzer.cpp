// The ASCIIHex decoder on its own: the whole input is its encoded data.
#include <cstddef>
#include <cstdint>

#include "engine/base/memory_stream.h"
#include "engine/filters/ascii_hex.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::TvxASCIIHexStream stage(vx::TvxMemoryStream::FromBytes(vx::Bytes(data, data + size)));
  vxfuzz::CheckStage(stage, 4 << 20);
  return 0;
}
