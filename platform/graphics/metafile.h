#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/stream.h"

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

 private:
  Bytes bytes_;
  double frameWidth_, frameHeight_, dpiX_, dpiY_;
  MetafileType type_;
};

using MetafilePtr = std::shared_ptr<const Metafile>;

}  // namespace vx::gfx
