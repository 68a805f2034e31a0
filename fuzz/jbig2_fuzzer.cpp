// The JBIG2 filter on its own. Input (little-endian): uint16 length of the global segments,
// uint8 flags (1 the decode flag), the global segments (none when the length is 0), then the
// page data. What it hands out must be a BMP file that the engine's BMP reader takes.
#include <cstddef>
#include <cstdint>

#include "engine/base/bmp.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/jbig2_stream.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::InputReader input(data, size);
  const uint16_t globalsLength = input.U16();
  const bool decodeFlag = input.U8() & 1;
  vx::StreamRef globals;
  if (globalsLength > 0) globals = vx::TvxMemoryStream::FromBytes(input.Take(globalsLength));
  const vx::StreamRef source = vx::TvxMemoryStream::FromBytes(input.Rest());
  vx::TvxJBIG2Stream stage(source, globals, decodeFlag);
  // A page may legitimately be 2^28 pixels: the check reads a stretch of it both ways, and
  // takes a large file apart only as far as its header.
  vxfuzz::CheckStage(stage, 8 << 20);
  if (vx::TMemoryStream* file = stage.GetBitmapStream()) {
    const vx::ByteView bytes = file->View(0);
    if (bytes.size < 54 || bytes.data[0] != 'B' || bytes.data[1] != 'M') __builtin_trap();
    const uint32_t declared = bytes.data[2] | bytes.data[3] << 8 | bytes.data[4] << 16 |
                              static_cast<uint32_t>(bytes.data[5]) << 24;
    if (declared != static_cast<uint64_t>(bytes.size)) __builtin_trap();
    if (bytes.size <= (16 << 20) && !vx::DecodeBmp(bytes.data, static_cast<size_t>(bytes.size)))
      __builtin_trap();
  }
  return 0;
}
