#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/base/bytes.h"
#include "engine/base/pixel_memory.h"

namespace vx::gfx {

// An immutable raster image: straight-alpha 0xAARRGGBB pixels, top row first. An image made from
// JPEG bytes keeps those bytes (a metafile stores them unchanged) and decodes on first use.
class Image {
 public:
  // 32-bit ARGB scan lines (blue, green, red, alpha bytes; straight alpha), `stride` bytes apart
  // in a buffer of `size` bytes; with `flipVertical` the last scan line becomes the top row.
  // Raises EGraphicsError when the lines would reach past the buffer.
  static std::shared_ptr<const Image> FromArgbScanlines(int width, int height, int64_t stride,
                                                        const uint8_t* data, size_t size,
                                                        bool flipVertical);
  static std::shared_ptr<const Image> FromPixels(int width, int height,
                                                 std::vector<uint32_t> pixels);
  // Pixels as FromPixels takes them, packed row after row in 4 * width * height bytes, which
  // the image takes over without a copy. With `premultiply`, an image with alpha is held
  // premultiplied as cairo draws it (each colour channel times alpha / 255, rounded, as
  // ConvertPixels makes it), for a recording that is only played: its player then draws from
  // the pixels in place. Pixels gives them so: nothing that needs the straight pixels back (a
  // saved file's image records, a faded copy) may be given such an image.
  static std::shared_ptr<const Image> FromPixelBytes(int width, int height, PixelBytes pixels,
                                                     bool premultiply = false);
  // Opaque gray levels, one byte a pixel, rows `stride` bytes apart (a multiple of 4, at least
  // `width`) in `stride * height` bytes, which the image takes over. Held so (a quarter of the
  // memory of 32-bit pixels) and drawn from so where the player can; 32-bit pixels are made
  // from them on first call of Pixels.
  static std::shared_ptr<const Image> FromGrayBytes(int width, int height, int stride,
                                                    PixelBytes gray);
  // An image mask: one bit a pixel, the first pixel in a byte's top bit, rows `stride` bytes
  // apart (a multiple of 4, at least (width + 7) / 8) in `stride * height` bytes, which the
  // image takes over. A set bit shows `paint` (0xFFRRGGBB, opaque), a clear one nothing (the
  // straight pixel kStencilClear). Held so, a thirty-second of the memory of 32-bit pixels, and
  // drawn from so where the player can; 32-bit pixels are made from them on first call of
  // Pixels.
  static std::shared_ptr<const Image> FromStencilBits(int width, int height, int stride,
                                                      PixelBytes bits, uint32_t paint);
  // BMP (any depth the BMP reader takes; alpha bytes of a 32-bit file are ignored, as for every
  // uncompressed BMP) or JPEG file bytes. Raises EGraphicsError for anything else.
  static std::shared_ptr<const Image> FromEncoded(Bytes bytes);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool IsJpeg() const { return !jpeg_.empty(); }
  const Bytes& JpegBytes() const { return jpeg_; }
  // Whether any pixel is less than opaque (false for JPEG images).
  bool HasAlpha() const { return hasAlpha_; }
  // The decoded pixels (decoding JPEG data, or spreading gray levels or stencil bits, on first
  // call; raises
  // EGraphicsError when it fails).
  std::span<const uint32_t> Pixels() const;
  bool IsPremultiplied() const { return premultiplied_; }
  // Whether the image is held as gray levels (FromGrayBytes), and those levels.
  bool IsGray() const { return grayStride_ > 0; }
  const uint8_t* GrayLevels() const { return gray_.data(); }
  int GrayStride() const { return grayStride_; }
  // Whether the image is held as stencil bits (FromStencilBits), those bits and their paint.
  bool IsStencil() const { return stencilStride_ > 0; }
  const uint8_t* StencilBits() const { return stencil_.data(); }
  int StencilStride() const { return stencilStride_; }
  uint32_t Paint() const { return paint_; }
  // The memory its pixels take as held (JPEG data: once decoded).
  size_t HeldBytes() const;

  // `pixels`: 4 * width * height bytes, or none with `jpeg`.
  Image(int width, int height, PixelBytes pixels, Bytes jpeg);

 private:
  int width_;
  int height_;
  mutable PixelBytes pixels_;
  mutable std::once_flag decoded_;  // JPEG data decoded, or gray levels spread, into pixels_
  Bytes jpeg_;
  PixelBytes gray_;
  int grayStride_ = 0;
  PixelBytes stencil_;
  int stencilStride_ = 0;
  uint32_t paint_ = 0;
  bool hasAlpha_ = false;
  bool premultiplied_ = false;
};

using ImagePtr = std::shared_ptr<const Image>;

// `count` gray levels as the opaque 32-bit pixels of those grays.
void SpreadGrays(const uint8_t* levels, size_t count, uint32_t* out);

// What a stencil's clear bits are as straight pixels: transparent white.
inline constexpr uint32_t kStencilClear = 0x00FFFFFFu;
// `count` pixels of a stencil row from pixel `first` on: `paint` for set bits, `clear` (0 for
// cairo's premultiplied pixels, kStencilClear for straight ones) for the others.
void SpreadStencil(const uint8_t* bits, size_t first, size_t count, uint32_t paint, uint32_t clear,
                   uint32_t* out);

// How an image is drawn: its alpha is multiplied by `alphaFactor` (0 to 1).
struct ImageAttributes {
  float alphaFactor = 1.0f;
};

}  // namespace vx::gfx
