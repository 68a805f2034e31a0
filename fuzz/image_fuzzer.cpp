// An image XObject from PDF text: the input's numbered objects ("N G obj") make a small
// document, and the first of them (the object whose header opens the input) is the image
// stream, its dictionary and data as stored. Other objects answer its references (colour
// spaces, /SMask and /Mask images, /DecodeParms, lookup strings). The image is decoded to a
// BMP file through DecodeToStream, and again as the image device asks for it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/render/image.h"
#include "fuzz_doc.h"

namespace {

// Larger images only take time under the instrumentation, not new paths; the engine's own
// bound on decoded pixels is far above this.
constexpr int64_t kMaxFuzzPixels = int64_t{4} << 20;

bool SmallEnough(vx::TvxPDImage& image) {
  return int64_t{image.GetWidth()} * image.GetHeight() <= kMaxFuzzPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 20)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const long number = std::strtol(text.c_str(), nullptr, 10);
  if (number <= 0 || number >= 1 << 20) return 0;
  vxfuzz::FuzzDoc doc(text);
  try {
    vx::TvxPDBaseObject* object = doc.GetObject(static_cast<int32_t>(number));
    if (!object) return 0;
    {
      vx::TvxPDImage image(nullptr, nullptr, object);
      if (!SmallEnough(image)) return 0;
      vx::TMemoryStream file;
      if (image.DecodeToStream(file) && file.GetSize() <= 0) __builtin_trap();
    }
    {
      vx::TvxPDImage image(nullptr, nullptr, object);
      vx::TvxDeviceImage out;
      if (image.PrepareForDevice(out) && !out.IsJpeg() &&
          static_cast<int64_t>(out.pixels.pixels.size()) < out.pixels.Stride() * out.pixels.height)
        __builtin_trap();
    }
  } catch (const vx::Exception&) {
    // Damaged data under a filter, a colour space that cannot be built: an answer.
  }
  return 0;
}
