#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/exceptions.h"

namespace vx {

// Raised when a colour manager is given a depth or a sample count it cannot describe.
class EColorConversionError : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EColorConversionError"; }
};

// Target sample layout of a graphic being loaded, and the grayscale palettes built for it.
class TColorManager {
 public:
  static constexpr const char* kBitsPerSampleMessage =
      "Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16.";
  static constexpr const char* kSamplesPerPixelMessage =
      "Sample count per pixel does not correspond to the given color scheme.";

  // 1..4; anything else raises EColorConversionError.
  void SetSamplesPerPixel(int samples);
  // 1..16; anything else raises EColorConversionError.
  void SetBitsPerSample(int bits);
  int SamplesPerPixel() const { return samplesPerPixel_; }
  int BitsPerSample() const { return bitsPerSample_; }

  // 2^min(bits x samples, 8) evenly spaced grays (0x00RRGGBB), black first; white first
  // when `minimumIsWhite` is set.
  std::vector<uint32_t> MakeGrayPalette(bool minimumIsWhite) const;

 private:
  int bitsPerSample_ = 8;
  int samplesPerPixel_ = 3;
};

}  // namespace vx
