/*
 * Validates the sample layout a colour manager describes and builds grayscale palettes from it.
 * The setters throw and keep the previous value when given an out-of-range argument.
 */
#include "engine/base/color_manager.h"

#include <algorithm>

namespace vx {

void TColorManager::SetSamplesPerPixel(int samples) {
  if (samples < 1 || samples > 4) throw EColorConversionError(kSamplesPerPixelMessage);
  samplesPerPixel_ = samples;
}

void TColorManager::SetBitsPerSample(int bits) {
  if (bits < 1 || bits > 16) throw EColorConversionError(kBitsPerSampleMessage);
  bitsPerSample_ = bits;
}

std::vector<uint32_t> TColorManager::MakeGrayPalette(bool minimumIsWhite) const {
  // The size is capped at 256 entries. Two bits with one sample gives 4 entries and step 85, so
  // the levels are 0, 85, 170 and 255.
  const int count = 1 << std::min(bitsPerSample_ * samplesPerPixel_, 8);
  const uint32_t step = 255 / static_cast<uint32_t>(count - 1);
  std::vector<uint32_t> palette(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const uint32_t level = static_cast<uint32_t>(minimumIsWhite ? count - 1 - i : i) * step;
    // Multiplying by 0x010101 repeats the level in red, green and blue.
    palette[static_cast<size_t>(i)] = level * 0x010101u;
  }
  return palette;
}

}  // namespace vx
