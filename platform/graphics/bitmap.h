#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/drawing.h"

namespace vx::gfx {

// Gives a bitmap's pixels back as they were had (AllocatePixelMemory of `bytes`).
struct BitmapMemoryRelease {
  size_t bytes = 0;
  void operator()(uint8_t* data) const noexcept;
};

// A 32-bit bitmap in memory: rows top-down, each pixel a native-endian 0xAARRGGBB word with
// premultiplied alpha (blue, green, red, alpha bytes on this machine), as cairo draws it. Any
// size that fits in memory; drawing splits it into bands cairo can address.
class Bitmap {
 public:
  // Raises EGraphicsError for a non-positive size or one the memory cannot hold.
  Bitmap(int width, int height, Argb fill = 0xFFFFFFFF);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int64_t Stride() const { return int64_t{width_} * 4; }
  uint8_t* Data() { return pixels_.get(); }
  const uint8_t* Data() const { return pixels_.get(); }
  const uint8_t* Row(int y) const { return pixels_.get() + Stride() * y; }
  // Sets every pixel to `fill`, so that one bitmap serves page after page without the cost of
  // mapping fresh memory for each.
  void Fill(Argb fill);
  // Takes another size whose pixels fit in the memory held (a page turned the other way), the
  // content left as it was; false when they do not fit.
  bool Reshape(int width, int height);
  uint32_t Pixel(int x, int y) const { return reinterpret_cast<const uint32_t*>(Row(y))[x]; }

 private:
  // `fresh`: memory never written yet, whose page faults a large bitmap takes on all cores.
  void FillWith(Argb fill, bool fresh);

  int width_;
  int height_;
  uint64_t capacity_;  // bytes held
  // Filled once with the initial colour, never zeroed first: a page-sized bitmap is large.
  std::unique_ptr<uint8_t[], BitmapMemoryRelease> pixels_;
};

}  // namespace vx::gfx
