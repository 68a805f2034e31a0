#include "platform/graphics/bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/base/pixel_memory.h"
#include "platform/graphics/errors.h"

namespace vx::gfx {

namespace {

// `fill` as the premultiplied word stored.
uint32_t StoredWord(Argb fill) {
  const uint32_t a = AlphaOf(fill);
  return (a << 24) | ((RedOf(fill) * a / 255) << 16) | ((GreenOf(fill) * a / 255) << 8) |
         (BlueOf(fill) * a / 255);
}

// Fresh memory costs a page fault, the system clearing the page, on its first write: a large
// bitmap's first fill is split over the cores, so that those come side by side (a page at
// 300 dpi: 28 ms on one core, 7 ms on eight).
void FirstFill(uint8_t* data, size_t bytes, int value) {
  constexpr size_t kPerThread = size_t{4} << 20;
  const size_t cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const size_t parts = std::min(cores, bytes / kPerThread);
  if (parts < 2) {
    std::memset(data, value, bytes);
    return;
  }
  const size_t chunk = (bytes / parts + 4095) & ~size_t{4095};
  size_t handed = chunk;  // the first part is this thread's
  std::vector<std::jthread> helpers;
  for (; handed < bytes; handed += chunk) {
    try {
      helpers.emplace_back(
          [=] { std::memset(data + handed, value, std::min(chunk, bytes - handed)); });
    } catch (const std::system_error&) {
      break;  // what no thread took is filled here
    }
  }
  std::memset(data, value, std::min(chunk, bytes));
  if (handed < bytes) std::memset(data + handed, value, bytes - handed);
}

}  // namespace

void BitmapMemoryRelease::operator()(uint8_t* data) const noexcept {
  FreePixelMemory(data, bytes);
}

Bitmap::Bitmap(int width, int height, Argb fill) : width_(width), height_(height), capacity_(0) {
  if (width <= 0 || height <= 0) throw EGraphicsError("Invalid bitmap size");
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  if (bytes > (uint64_t{1} << 40)) throw EGraphicsError("Bitmap too large");
  try {
    pixels_ = std::unique_ptr<uint8_t[], BitmapMemoryRelease>(
        static_cast<uint8_t*>(AllocatePixelMemory(size_t(bytes))),
        BitmapMemoryRelease{size_t(bytes)});
  } catch (const std::bad_alloc&) {
    throw EGraphicsError("Not enough memory for a bitmap of that size");
  }
  capacity_ = bytes;
  FillWith(fill, /*fresh=*/true);
}

bool Bitmap::Reshape(int width, int height) {
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 4 > capacity_) return false;
  width_ = width;
  height_ = height;
  return true;
}

void Bitmap::Fill(Argb fill) {
  FillWith(fill, /*fresh=*/false);
}

void Bitmap::FillWith(Argb fill, bool fresh) {
  const uint32_t word = StoredWord(fill);
  const size_t bytes = size_t(width_) * size_t(height_) * 4;
  // White (or any word of four equal bytes) goes through memset, which writes a large bitmap
  // with streaming stores rather than reading every line into the cache first.
  if (word != (word & 0xFF) * 0x01010101u)
    std::fill_n(reinterpret_cast<uint32_t*>(pixels_.get()), bytes / 4, word);
  else if (fresh)
    FirstFill(pixels_.get(), bytes, int(word & 0xFF));
  else
    std::memset(pixels_.get(), int(word & 0xFF), bytes);
}

}  // namespace vx::gfx
