#include "platform/graphics/bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/graphics/errors.h"

namespace vx::gfx {

Bitmap::Bitmap(int width, int height, Argb fill) : width_(width), height_(height), capacity_(0) {
  if (width <= 0 || height <= 0) throw EGraphicsError("Invalid bitmap size");
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  if (bytes > (uint64_t{1} << 40)) throw EGraphicsError("Bitmap too large");
  try {
    pixels_ = std::make_unique_for_overwrite<uint8_t[]>(bytes);
  } catch (const std::bad_alloc&) {
    throw EGraphicsError("Not enough memory for a bitmap of that size");
  }
  capacity_ = bytes;
  Fill(fill);
}

bool Bitmap::Reshape(int width, int height) {
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 4 > capacity_) return false;
  width_ = width;
  height_ = height;
  return true;
}

void Bitmap::Fill(Argb fill) {
  // Stored premultiplied.
  const uint32_t a = AlphaOf(fill);
  const uint32_t word = (a << 24) | ((RedOf(fill) * a / 255) << 16) |
                        ((GreenOf(fill) * a / 255) << 8) | (BlueOf(fill) * a / 255);
  const size_t pixels = size_t(width_) * size_t(height_);
  // White (or any word of four equal bytes) goes through memset, which writes a large bitmap
  // with streaming stores rather than reading every line into the cache first.
  if (word == (word & 0xFF) * 0x01010101u)
    std::memset(pixels_.get(), int(word & 0xFF), pixels * 4);
  else
    std::fill_n(reinterpret_cast<uint32_t*>(pixels_.get()), pixels, word);
}

}  // namespace vx::gfx
