#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/bytes.h"
#include "platform/graphics/image.h"

namespace vx::gfx {

enum class MetafileType : uint8_t { EmfPlusOnly = 4, EmfPlusDual = 5 };

// A finished recording: the bytes of an EMF file carrying EMF+ records (with EMF fallback
// records in a dual file). What is saved as an EMF file is exactly what playback rasterises.
class Metafile {
 public:
  // Checks the EMF header and reads the frame; raises EGraphicsError when the bytes are not an
  // EMF file.
  static std::shared_ptr<const Metafile> FromBytes(Bytes bytes);

  const Bytes& Data() const { return bytes_; }
  // The frame in pixels of the reference resolution.
  double FrameWidth() const { return frameWidth_; }
  double FrameHeight() const { return frameHeight_; }
  double DpiX() const { return dpiX_; }
  double DpiY() const { return dpiY_; }
  MetafileType Type() const { return type_; }
  void SaveToFile(const std::string& path) const;

  Metafile(Bytes bytes, double frameWidth, double frameHeight, double dpiX, double dpiY,
           MetafileType type);

  // A recording made in this process remembers the images it stored, by the offset of each
  // image's object record, so playback can draw them without decoding the stored bytes again.
  // Only speed depends on it: the stored bytes hold the same pixels.
  struct KnownImage {
    size_t recordOffset;
    ImagePtr image;
  };
  void SetKnownImages(std::vector<KnownImage> images) { knownImages_ = std::move(images); }
  ImagePtr KnownImageAt(size_t recordOffset) const;

 private:
  std::vector<KnownImage> knownImages_;
  Bytes bytes_;
  double frameWidth_, frameHeight_, dpiX_, dpiY_;
  MetafileType type_;
};

using MetafilePtr = std::shared_ptr<const Metafile>;

}  // namespace vx::gfx
