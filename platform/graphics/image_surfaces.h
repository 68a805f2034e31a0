#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>

#include "platform/graphics/image.h"

// cairo image surfaces for the images of a metafile: converted from stored pixels, streamed in
// from an object split over several records, or shown in place from a known image.
namespace vx::gfx {

using SurfacePtr = std::shared_ptr<cairo_surface_t>;

// Straight 0xAARRGGBB pixels (read byte-wise, at any alignment) into cairo's premultiplied form.
void ConvertPixels(const uint8_t* src, size_t count, uint32_t* dst, bool hasAlpha);

// `count` straight-alpha pixels premultiplied in place as ConvertPixels makes them; a large
// run in parts on all cores.
void PremultiplyPixels(uint32_t* pixels, size_t count);

// A new 32-bit surface of that size; null beyond cairo's 32767 pixels a side or on failure.
SurfacePtr NewImageSurface(int width, int height);
SurfacePtr SurfaceFromPixels(const uint8_t* pixels, int width, int height, bool hasAlpha);
// A surface showing a known image: opaque pixels are used in place (cairo's 24-bit format
// ignores the alpha byte), the surface keeping the image alive, and so are premultiplied ones;
// others are converted, and gray levels and stencil bits spread into a surface of their own.
SurfacePtr SurfaceFromImage(const ImagePtr& image);

// A raw-pixel image arriving in several parts, converted straight into its surface.
struct StreamedImage {
  SurfacePtr surface;
  bool hasAlpha = false;
  size_t written = 0;  // bytes of pixel data converted so far
  size_t total = 0;
  uint8_t carry[4] = {};  // a pixel cut between two parts
  size_t carried = 0;
};

// Starts converting a raw-pixel image object whose first part (`data`) carries its header and
// whose whole size is `total`; false for any other object, which is then gathered whole.
bool StartStreamedImage(uint32_t total, const uint8_t* data, size_t size, StreamedImage& out);
// Converts the next part's pixel bytes; bytes beyond the promised size are ignored.
void ContinueStreamedImage(StreamedImage& s, const uint8_t* data, size_t size);

}  // namespace vx::gfx
