// The Flate decoder with its row predictor. Input (little-endian): int8 Predictor, int8 Colors,
// int8 BitsPerComponent, int16 Columns, then the compressed data. Without a predictor, data
// that zlib inflates completely must decode to exactly zlib's bytes.
#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "engine/base/memory_stream.h"
#include "engine/filters/flate_stream.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kLimit = 4 << 20;

// zlib's output when the data is one complete zlib stream within the limit.
bool Inflate(const vx::Bytes& in, vx::Bytes& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  out.resize(kLimit);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::InputReader input(data, size);
  const auto p = vxfuzz::PredictorParams::Read(input);
  const vx::Bytes compressed = input.Rest();
  vx::TvxFlateStream stage(vx::TvxMemoryStream::FromBytes(compressed), p.predictor, p.columns,
                           p.colors, p.bitsPerComponent);
  vxfuzz::CheckStage(stage, kLimit);
  vx::Bytes expected;
  if (p.predictor == 1 && Inflate(compressed, expected)) {
    try {
      stage.Reset();
      if (vxfuzz::ReadBulk(stage, kLimit) != expected) __builtin_trap();
    } catch (const vx::Exception&) {
      __builtin_trap();  // zlib read it whole: so must the engine
    }
  }
  return 0;
}
