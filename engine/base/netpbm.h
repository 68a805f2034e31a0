#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/bmp.h"
#include "engine/base/color_manager.h"
#include "engine/base/exceptions.h"

namespace vx {

class TStream;

// Raised by the graphic loaders when data is not an image they can read.
class EInvalidGraphic : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const noexcept override { return "EInvalidGraphic"; }
};

// What a loader found in the file's header.
struct TImageProperties {
  int32_t width = 0;
  int32_t height = 0;
  int samplesPerPixel = 0;
  int bitsPerSample = 0;
  int bitsPerPixel = 0;
};

// A bitmap filled by a file-format loader, with the colour manager that builds its palette.
class TGraphicExGraphic {
 public:
  virtual ~TGraphicExGraphic() = default;

  const BmpImage& Bitmap() const { return bitmap_; }
  BmpImage& Bitmap() { return bitmap_; }
  // False while the bitmap has no pixels (nothing loaded, or a kind the loader skips).
  bool HasPixels() const { return bitmap_.width > 0 && bitmap_.height > 0; }
  const TImageProperties& ImageProperties() const { return properties_; }
  TColorManager& ColorManager() { return colorManager_; }

 protected:
  BmpImage bitmap_;
  TImageProperties properties_;
  TColorManager colorManager_;
};

// Reads the netpbm formats P1 to P6 into a bitmap: bitmaps at 1 bit per pixel, grays at 8,
// colours at 24 (blue, green, red). The maximum sample value is read but never scales samples.
class TPPMGraphic : public TGraphicExGraphic {
 public:
  static constexpr const char* kStreamReadError = "Stream read error in PPM file.";
  static constexpr const char* kInvalidFormat =
      "Cannot load image. Invalid or unexpected PBM, PGM or PPM image format.";

  // Reads one image from the stream's position on; the stream is left just after it.
  // Raises EInvalidGraphic (kStreamReadError) when the data ends early and
  // (kInvalidFormat) when it does not start with "P". A kind other than 1 to 6 leaves the
  // bitmap empty. `minimumIsWhite` orders the palette of the 1-bit kinds and of P2.
  void LoadNetpbm(TStream& stream, bool minimumIsWhite);

 private:
  static constexpr size_t kBufferSize = 4096;

  int ReadByte() {
    if (bufferPos_ == bufferLen_) Refill();
    return buffer_[bufferPos_++];
  }
  void Refill();
  void ReadRaw(uint8_t* dest, size_t count);
  uint32_t ReadNumber();
  // Raises the read error now when fewer than `rowBytes` x height bytes remain, before a
  // header that promises more than the data holds can size a huge bitmap.
  void RequireBytes(int64_t rowBytes, int32_t height);
  void StartBitmap(int bitsPerPixel);

  TStream* stream_ = nullptr;
  uint8_t buffer_[kBufferSize];
  size_t bufferPos_ = 0;
  size_t bufferLen_ = 0;
};

}  // namespace vx
