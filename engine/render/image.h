#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/bmp.h"
#include "engine/base/limits.h"
#include "engine/base/object.h"
#include "engine/base/scope_exit.h"
#include "engine/render/color_space.h"
#include "engine/render/xobject.h"

namespace vx {

class TMemoryStream;
class TvxPDDocument;
class TvxPDElement;
class TvxPDState;
class TvxPDImageColorMap;
class TvxPDImageStream;
class TvxPDStream;
class TvxStream;

// What the device draws: the JPEG file itself, or 32-bit pixels (blue, green, red, alpha;
// straight alpha, top row first), or for images that show opaque grays only (one-bit scans,
// gray samples, JBIG2 pages) 8-bit gray levels (rows padded to 4 bytes), a quarter of the
// memory, or for image masks one bit a pixel (set where `paint` shows, rows padded to 4
// bytes), a thirty-second of it.
struct TvxDeviceImage {
  Bytes jpeg;
  BmpImage pixels;
  bool gray = false;     // `pixels` holds 8-bit gray levels
  bool stencil = false;  // `pixels` holds an image mask's bits, painted in `paint`
  uint32_t paint = 0;    // 0xFFRRGGBB
  bool IsJpeg() const { return !jpeg.empty(); }
};

// What SaveImageData wrote.
enum class TvxImageFormat : uint8_t { Bmp = 0, Pbm = 2, Jpeg = 3 };

// The largest bitmap an image may decode to, and the longest row of samples it may read:
// beyond them the image is skipped (and noted in the document's diagnostics) rather than
// exhausting memory; the page is still drawn.
constexpr int64_t kMaxImagePixels = limits::kImagePixels;
constexpr int64_t kMaxImageRowSamples = limits::kImageRowSamples;

// One image: an image XObject or an inline image. The dictionary is read lazily (with the
// abbreviated keys of inline images) and the samples decode into bitmaps held in memory:
// 32-bit blue, green, red, alpha pixels for the device, or BMP files. JPEG data can be handed
// on still encoded and JBIG2 data arrives as the filter's bitmap file.
class TvxPDImage : public TvxPDXObject {
 public:
  // `object` (the image's stream object) and `owner` (the resources, page or form the image
  // was found in, whose colour spaces it may name) are not owned; `doc` (may be null)
  // receives the diagnostics.
  TvxPDImage(TvxPDDocument* doc, TvxPDElement* owner, TvxPDBaseObject* object);
  ~TvxPDImage() override;

  // /Width (/W): 0 when absent or not an integer; -1 reads as 0.
  int32_t GetWidth();
  // /Height (/H): -1 when absent or not an integer.
  int32_t GetHeight();
  // /BitsPerComponent (/BPC); absent: 1 for an image mask, else -1.
  int32_t GetBitsPerComponent();
  // /ImageMask (/IM) true, or a colour key has been applied (the bitmap then carries alpha).
  bool IsImageMask();
  // /ColorSpace (/CS), a name being resolved through the lookup when it is no device space.
  const TvxPDColorSpace* GetColorSpace();
  TvxPDImageColorMap* GetColorMap();
  // The /Mask stream as an image; a /Mask array sets the colour key instead and gives null.
  TvxPDImage* GetMask();
  bool HasColorKeyMask() const { return hasColorKeyMask_; }
  // The /SMask image.
  TvxPDImage* GetSoftMask();
  // The kind of the last filter stage (skDCT, skJBIG2, ...); skEOF without a stream.
  int GetStreamKind();
  // Whether the image has a /Mask (stream or array) or an /SMask entry.
  bool HasMaskEntry();

  void SetInline(bool isInline = true) { inline_ = isInline; }
  bool IsInline() const { return inline_; }
  // The state whose fill colour paints image masks (read here, not kept).
  void SetState(const TvxPDState* state);
  // The fill colour (16.16 RGB) that paints image masks.
  void SetFillColor(const TvxRGB& rgb) { fill_ = rgb; }

  // The decoded image. `argb` gives 32-bit pixels whatever the image (what the device
  // draws); otherwise the depth of the bitmap file: 8-bit gray levels for one-bit gray
  // images, 32 bits with alpha for masked images and 24 bits for the rest. JBIG2 data gives
  // the filter's bitmap. False when the image cannot be decoded (no usable size, depth or
  // colour space, or too large): nothing is drawn then.
  bool DecodeToBitmap(BmpImage& bitmap, bool argb);
  // The decoded image as a BMP file (JBIG2 data: the filter's file byte for byte). False, with
  // nothing written, when the image cannot be decoded.
  bool DecodeToStream(TMemoryStream& stream);
  // What the device draws: a JPEG image XObject in RGB colours without masks or /Decode
  // stays encoded; everything else becomes pixels. False when the image cannot be decoded.
  bool PrepareForDevice(TvxDeviceImage& out);
  // The same two for a device, image masks painted in `fill` (16.16 RGB): the colour is this
  // call's alone, the image keeps nothing of the draw.
  bool PrepareForDevice(TvxDeviceImage& out, const TvxRGB& fill) {
    return WithFill(fill, [&] { return PrepareForDevice(out); });
  }
  bool DecodeToBitmap(BmpImage& bitmap, bool argb, const TvxRGB& fill) {
    return WithFill(fill, [&] { return DecodeToBitmap(bitmap, argb); });
  }
  // The image stream's object number: 0 for an inline image or a direct stream.
  int32_t ObjectNumber() const;
  // Whether a colour space of the image or its masks was found through the resources of the
  // place the image is drawn in (so that the same stream may decode otherwise elsewhere).
  bool ReadResources() const;
  // The image as JPEG bytes (a three-component JPEG XObject with `keepDCT`), a PBM file
  // (one-bit single-component images) or a 24-bit BMP file; the stream is left at position 0.
  // False when the image cannot be decoded.
  bool SaveImageData(TMemoryStream& stream, bool keepDCT, TvxImageFormat& format);

 private:
  template <class Decode>
  bool WithFill(const TvxRGB& fill, Decode decode) {
    const TvxRGB kept = fill_;
    fill_ = fill;
    TvxScopeExit restore([&] { fill_ = kept; });
    return decode();
  }
  struct Layout;
  const TvxPDDictionary* Dict() const;
  TvxPDBaseObject* Value(const char* key, const char* abbreviation) const;
  void Skip(const std::string& why);
  // Whether a bitmap of that size is within the pixel limit; one beyond it is noted.
  bool WithinPixelLimit(int64_t width, int64_t height);
  // DecodeToBitmap without the reduction to what the graphics layer holds.
  bool DecodeRows(BmpImage& bitmap, bool argb);
  // The same, the layout planned.
  bool DecodePlanned(const Layout& l, BmpImage& bitmap, bool argb);
  // Checks the size, depth and colour space; false (noted) when the image cannot decode.
  bool Plan(Layout& layout);
  int JpegComponentCount();
  // The JPEG file as stored, before the DCT stage (the data must be DCT).
  Bytes StoredJpeg();
  // The image decoded to 24-bit RGB and saved as a BMP file.
  bool SaveRgbBmp(TMemoryStream& stream, TvxImageFormat& format);
  // Whether the stored JPEG shows the image as it is: an RGB-family space without /Decode.
  bool JpegShowsItself();
  // `forDevice`: the gray levels are for the device, which converts them alongside as it
  // does 32-bit pixels.
  bool DecodeGrayRows(const Layout& l, BmpImage& out, bool argb, bool forDevice = false);
  bool DecodeImageMaskRows(const Layout& l, BmpImage& out);
  // An image mask as its bits, set where it paints; false, with nothing decoded or noted, where
  // its samples would not give only painted and transparent white pixels.
  bool DecodeStencilBits(const Layout& l, BmpImage& out);
  // The fill colour as an opaque 32-bit pixel.
  uint32_t PaintPixel() const;
  bool DecodeColorRows(const Layout& l, BmpImage& out, bool argb);
  // An image whose colour map gives grays only, as its levels (see GivesGrays).
  bool DecodeLevelRows(const Layout& l, BmpImage& out);
  bool DecodeColorKeyRows(const Layout& l, BmpImage& out);
  // An image with a stencil or soft mask, on the finer grid of the two.
  bool DecodeMaskedRows(const Layout& l, BmpImage& out, bool soft);
  // The alpha of every pixel of a `width` x `height` bitmap from this image used as a soft
  // mask (`soft`) or a stencil; false when it cannot decode.
  bool DecodeAlpha(int32_t width, int32_t height, bool soft, PixelBytes& alpha);
  // The JBIG2 filter's page as a bitmap; nothing when the filter has none.
  std::optional<BmpImage> Jbig2Page();
  bool DecodeJbig2(BmpImage& out, bool argb);
  // A JBIG2 image mask's page as its bits, set where it paints; false, with nothing noted,
  // where the page cannot be held so.
  bool DecodeJbig2Stencil(BmpImage& out);
  // A JBIG2 page for the device as opaque gray levels.
  enum class GrayDecode : uint8_t { Done, Failed, NotGray };
  // NotGray (nothing decoded, nothing noted) for an image mask, a page showing colours or one
  // the graphics layer must have reduced; Failed (noted) for one beyond the pixel limit.
  GrayDecode DecodeJbig2Gray(BmpImage& out);

  TvxPDStream* stream_;
  int32_t width_ = -1;
  int32_t height_ = -1;
  int32_t bits_ = -1;
  int imageMaskRead_ = -1;
  bool maskFlag_ = false;
  bool inline_ = false;
  int jpegComponents_ = -1;  // read from the JPEG header once; -1 until then
  TvxColorSpaceRef colorSpace_;
  std::unique_ptr<TvxPDImageColorMap> colorMap_;
  TvxRGB fill_{0, 0, 0};
  std::unique_ptr<TvxPDImage> softMask_;
  std::unique_ptr<TvxPDImage> mask_;
  // What this image is to another one; a mask never reads masks of its own.
  enum class Role : uint8_t { Image, Stencil, SoftMask };
  Role role_ = Role::Image;
  bool hasColorKeyMask_ = false;
  bool readResources_ = false;
  std::vector<double> colorKeyMin_;
  std::vector<double> colorKeyMax_;
};

}  // namespace vx
