// Decodes the input as a BMP file; what decodes must survive a round trip through the encoder.
#include <cstddef>
#include <cstdint>

#include "engine/base/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::optional<vx::BmpImage> image = vx::DecodeBmp(data, size);
  if (!image) return 0;
  if (image->pixels.size() != static_cast<size_t>(image->Stride() * image->height))
    __builtin_trap();
  const vx::Bytes encoded = vx::EncodeBmp(*image);
  const std::optional<vx::BmpImage> again = vx::DecodeBmp(encoded.data(), encoded.size());
  if (!again || again->width != image->width || again->height != image->height ||
      again->bitsPerPixel != image->bitsPerPixel || again->palette != image->palette ||
      again->pixels != image->pixels)
    __builtin_trap();
  return 0;
}
