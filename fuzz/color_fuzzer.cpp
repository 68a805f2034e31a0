// Colour spaces and functions from PDF text: the input's numbered objects ("N G obj") make a
// small document; object 1 becomes a colour space and a function, object 2 answers every
// resource name a space looks up. Each result converts or evaluates a few values taken from
// the input's first bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/render/color_space.h"
#include "fuzz_doc.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vxfuzz::FuzzDoc doc(text);
  vxfuzz::InputReader values(data, size);
  try {
    const vx::TvxColorSpaceLookup lookup = [&doc](std::string_view) { return doc.GetObject(2); };
    if (vx::TvxColorSpaceRef space =
            vx::TvxPDColorSpace::CreateColorSpace(doc.GetObject(1), "CS", lookup)) {
      vx::TvxColorComponents color{};
      space->GetDefaultColor(color);
      for (int round = 0; round < 4; ++round) {
        vx::TvxRGB rgb;
        vx::TvxCMYK cmyk;
        int32_t gray;
        try {
          space->GetRGB(color, rgb);
          space->GetGray(color, gray);
          space->GetCMYK(color, cmyk);
        } catch (const vx::EScrivlet&) {
        }
        for (int32_t& c : color) c = values.I16() * 4;
      }
      vx::TvxDecodeValues low{}, range{};
      space->GetDefaultRanges(low, range, 255);
      space->Copy();
    }
    if (auto fn = vx::TvxPDFunction::CreateFunction(doc.GetObject(1))) {
      vx::TvxFunctionValues in{}, out{};
      for (int round = 0; round < 4; ++round) {
        for (double& x : in) x = values.I16() / 8192.0;
        try {
          fn->Transform(in, out);
        } catch (const vx::EScrivlet&) {
        }
      }
    }
  } catch (const vx::Exception&) {
    // damaged stream data under a sampled function or a lookup table
  }
  return 0;
}
