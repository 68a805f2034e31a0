#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/graphics/drawing.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/graphics/path.h"

namespace vx::gfx {

// Writes the EMF records of a dual metafile: the same drawing as the EMF+ records, for programs
// that read only EMF. Paths arrive in device pixels and are stored in sixteenths of a pixel under
// a world transform of 1/16, so they keep sub-pixel precision.
class EmfFallbackWriter {
 public:
  EmfFallbackWriter(Bytes& out, uint32_t& recordCount) : out_(out), records_(recordCount) {}
  void Begin();
  void FillPath(const Path& devicePath, Argb color);
  // `deviceWidth` is the pen's width in pixels (0 for a one-pixel pen); `dashUnit` the length in
  // pixels of one unit of the pen's dash pattern.
  void StrokePath(const Path& devicePath, const Pen& pen, double deviceWidth, double dashUnit);
  void SetClip(const Path& devicePath, CombineMode mode);
  void ResetClip();
  void Save();
  void Restore(int levels);
  // Draws the image's `source` rectangle where `placement` maps it: from pixels of the rectangle
  // (its top left corner at the origin) to device pixels, turned and sheared as it may be.
  void DrawImage(const Image& image, float alphaFactor, const RectF& source,
                 const Matrix& placement);
  uint16_t HandleCount() const { return 3; }

 private:
  // One record: the body, then `tailSize` bytes that `fillTail` writes in place (bulk data such
  // as bitmap bits, so they are not copied twice).
  void Record(uint32_t type, const Bytes& body, size_t tailSize = 0,
              const std::function<void(uint8_t*)>& fillTail = {});
  static void BottomUpBits(std::span<const uint32_t> pixels, int w, int h, float alphaFactor,
                           bool blend, uint8_t* out);
  void PathRecords(const Path& devicePath);
  void SetTransform(const Matrix& m);
  // A record of one 32-bit value.
  void ValueRecord(uint32_t type, uint32_t value);
  void PaintPath(uint32_t type, const Path& devicePath);

  Bytes& out_;
  uint32_t& records_;
};

}  // namespace vx::gfx
