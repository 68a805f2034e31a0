#include "platform/graphics/image_surfaces.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "platform/graphics/banded_playback.h"
#include "platform/graphics/drawing.h"
#include "platform/graphics/emf_records.h"

namespace vx::gfx {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};

SurfacePtr MakeSurface(cairo_surface_t* s) {
  return SurfacePtr(s, SurfaceDeleter{});
}

}  // namespace

void ConvertPixels(const uint8_t* src, size_t count, uint32_t* dst, bool hasAlpha) {
  for (size_t i = 0; i < count; ++i) {
    uint32_t p;
    std::memcpy(&p, src + i * 4, 4);
    if (!hasAlpha) p |= 0xFF000000u;
    const uint32_t a = p >> 24;
    if (a == 255) {
      dst[i] = p;
    } else {
      dst[i] = (a << 24) | ((RedOf(p) * a + 127) / 255 << 16) |
               ((GreenOf(p) * a + 127) / 255 << 8) | ((BlueOf(p) * a + 127) / 255);
    }
  }
}

namespace {

// ConvertPixels over a large run in parts on all cores: a page-sized image's first touch of
// fresh memory costs as much as the conversion.
void ConvertPixelsOnThreads(const uint8_t* src, size_t count, uint32_t* dst, bool hasAlpha) {
  constexpr size_t kPart = size_t{1} << 18;
  const int parts = int((count + kPart - 1) / kPart);
  OnThreads(parts, PlaybackThreads(), [&](int part) {
    const size_t from = size_t(part) * kPart;
    ConvertPixels(src + from * 4, std::min(kPart, count - from), dst + from, hasAlpha);
  });
}

// A surface over `width` x `height` pixels at `data`, which `keep` keeps as long as the surface
// lives; null when cairo cannot make it.
SurfacePtr SurfaceOver(void* data, cairo_format_t format, int width, int height,
                       std::shared_ptr<const void> keep) {
  cairo_surface_t* s = cairo_image_surface_create_for_data(static_cast<unsigned char*>(data),
                                                           format, width, height, width * 4);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  return SurfacePtr(s, [keep](cairo_surface_t* surface) { cairo_surface_destroy(surface); });
}

// A surface of pixels of its own, each written by `fill` (given the pixels), so not cleared
// first; null beyond cairo's 32767 pixels a side or without memory.
SurfacePtr SurfaceFilled(int width, int height, cairo_format_t format,
                         const std::function<void(uint32_t*)>& fill) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  std::shared_ptr<uint32_t[]> data;
  try {
    data = std::make_shared_for_overwrite<uint32_t[]>(size_t(width) * height);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  fill(data.get());
  return SurfaceOver(data.get(), format, width, height, data);
}

}  // namespace

void PremultiplyPixels(uint32_t* pixels, size_t count) {
  ConvertPixelsOnThreads(reinterpret_cast<const uint8_t*>(pixels), count, pixels, true);
}

SurfacePtr NewImageSurface(int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_stride(s) != width * 4) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_surface_flush(s);
  return MakeSurface(s);
}

SurfacePtr SurfaceFromPixels(const uint8_t* pixels, int width, int height, bool hasAlpha) {
  return SurfaceFilled(width, height, CAIRO_FORMAT_ARGB32, [&](uint32_t* data) {
    ConvertPixelsOnThreads(pixels, size_t(width) * height, data, hasAlpha);
  });
}

namespace {

// A gray image's levels spread into opaque 32-bit pixels of a surface of its own: cairo draws
// from 32-bit pixels only, and the image keeps its levels alone.
SurfacePtr SurfaceFromGray(const Image& image) {
  const int width = image.Width(), height = image.Height();
  return SurfaceFilled(width, height, CAIRO_FORMAT_RGB24, [&](uint32_t* data) {
    constexpr int kRowsAPart = 64;
    OnThreads((height + kRowsAPart - 1) / kRowsAPart, PlaybackThreads(), [&](int part) {
      for (int y = part * kRowsAPart; y < std::min(height, (part + 1) * kRowsAPart); ++y)
        SpreadGrays(image.GrayLevels() + size_t(image.GrayStride()) * y, size_t(width),
                    data + size_t(width) * y);
    });
  });
}

// A stencil's bits spread into cairo's pixels of its paint and of nothing.
SurfacePtr SurfaceFromStencil(const Image& image) {
  const int width = image.Width(), height = image.Height();
  const cairo_format_t format = image.HasAlpha() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  return SurfaceFilled(width, height, format, [&](uint32_t* data) {
    constexpr int kRowsAPart = 64;
    OnThreads((height + kRowsAPart - 1) / kRowsAPart, PlaybackThreads(), [&](int part) {
      for (int y = part * kRowsAPart; y < std::min(height, (part + 1) * kRowsAPart); ++y)
        SpreadStencil(image.StencilBits() + size_t(image.StencilStride()) * y, 0, size_t(width),
                      image.Paint(), 0, data + size_t(width) * y);
    });
  });
}

}  // namespace

SurfacePtr SurfaceFromImage(const ImagePtr& image) {
  if (image->IsGray()) return SurfaceFromGray(*image);
  if (image->IsStencil()) return SurfaceFromStencil(*image);
  const std::span<const uint32_t> pixels = image->Pixels();
  const bool inPlace = !image->HasAlpha() || image->IsPremultiplied();
  if (!inPlace)
    return SurfaceFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), image->Width(),
                             image->Height(), true);
  if (image->Width() > 32767 || image->Height() > 32767) return nullptr;
  // The surface keeps the image alive.
  return SurfaceOver(const_cast<uint32_t*>(pixels.data()),
                     image->HasAlpha() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, image->Width(),
                     image->Height(), image);
}

bool StartStreamedImage(uint32_t total, const uint8_t* data, size_t size, StreamedImage& out) {
  if (size < 28) return false;
  emf::ByteReader r(data, size);
  r.U32();
  const uint32_t type = r.U32();
  const int32_t w = r.I32(), h = r.I32(), stride = r.I32();
  const uint32_t format = r.U32(), raw = r.U32();
  if (type != 1 || raw != 0 || w <= 0 || h <= 0 || int64_t{stride} != int64_t{w} * 4 ||
      (format != emf::kPixelFormat32bppArgb && format != emf::kPixelFormat32bppRgb) ||
      uint64_t(total) != 28 + uint64_t(stride) * uint64_t(h))
    return false;
  StreamedImage streamed;
  streamed.surface = NewImageSurface(w, h);
  if (!streamed.surface) return false;
  streamed.hasAlpha = format == emf::kPixelFormat32bppArgb;
  streamed.total = total - 28;
  out = std::move(streamed);
  return true;
}

void ContinueStreamedImage(StreamedImage& s, const uint8_t* data, size_t size) {
  auto* dst = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s.surface.get()));
  size = std::min(size, s.total - s.written - s.carried);
  if (s.carried > 0) {  // complete a pixel cut by the previous part
    const size_t k = std::min(size, 4 - s.carried);
    std::memcpy(s.carry + s.carried, data, k);
    s.carried += k;
    data += k;
    size -= k;
    if (s.carried < 4) return;
    ConvertPixels(s.carry, 1, dst + s.written / 4, s.hasAlpha);
    s.written += 4;
    s.carried = 0;
  }
  const size_t whole = size / 4;
  ConvertPixels(data, whole, dst + s.written / 4, s.hasAlpha);
  s.written += whole * 4;
  s.carried = size - whole * 4;  // fewer than four bytes
  std::memcpy(s.carry, data + whole * 4, s.carried);
}

}  // namespace vx::gfx
