#pragma once

#include <cstdint>
#include <vector>

namespace vx::gfx {

// Colours are straight (not premultiplied) 0xAARRGGBB values.
using Argb = uint32_t;
constexpr Argb MakeArgb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (Argb{a} << 24) | (Argb{r} << 16) | (Argb{g} << 8) | b;
}
constexpr uint8_t AlphaOf(Argb c) {
  return c >> 24;
}
constexpr uint8_t RedOf(Argb c) {
  return (c >> 16) & 0xFF;
}
constexpr uint8_t GreenOf(Argb c) {
  return (c >> 8) & 0xFF;
}
constexpr uint8_t BlueOf(Argb c) {
  return c & 0xFF;
}

// The numeric values are those the metafile records carry.
enum class FillMode : uint8_t { Alternate = 0, Winding = 1 };
enum class LineCap : uint8_t { Flat = 0, Square = 1, Round = 2, Triangle = 3 };
enum class DashCap : uint8_t { Flat = 0, Round = 2, Triangle = 3 };
enum class LineJoin : uint8_t { Miter = 0, Bevel = 1, Round = 2, MiterClipped = 3 };
enum class DashStyle : uint8_t {
  Solid = 0,
  Dash = 1,
  Dot = 2,
  DashDot = 3,
  DashDotDot = 4,
  Custom = 5
};
enum class CombineMode : uint8_t { Replace = 0, Intersect = 1 };

enum class SmoothingMode : uint8_t {
  Default = 0,
  HighSpeed = 1,
  HighQuality = 2,
  None = 3,
  AntiAlias = 4
};
enum class TextRenderingHint : uint8_t {
  SystemDefault = 0,
  SingleBitPerPixelGridFit = 1,
  SingleBitPerPixel = 2,
  AntiAliasGridFit = 3,
  AntiAlias = 4,
  ClearTypeGridFit = 5
};
enum class InterpolationMode : uint8_t {
  Default = 0,
  LowQuality = 1,
  HighQuality = 2,
  Bilinear = 3,
  Bicubic = 4,
  NearestNeighbor = 5,
  HighQualityBilinear = 6,
  HighQualityBicubic = 7
};
enum class PixelOffsetMode : uint8_t {
  Default = 0,
  HighSpeed = 1,
  HighQuality = 2,
  None = 3,
  Half = 4
};
enum class PageUnit : uint8_t {
  World = 0,
  Display = 1,
  Pixel = 2,
  Point = 3,
  Inch = 4,
  Document = 5,
  Millimeter = 6
};

// A solid brush of one colour.
struct SolidBrush {
  Argb color = 0xFF000000;
};

// A stroking pen. Width 0 draws one device pixel wide; dash lengths and the dash offset are in
// units of the pen width (of one unit when the width is below 1).
struct Pen {
  Argb color = 0xFF000000;
  float width = 1.0f;
  float miterLimit = 10.0f;
  LineCap startCap = LineCap::Flat;
  LineCap endCap = LineCap::Flat;
  DashCap dashCap = DashCap::Flat;
  LineJoin join = LineJoin::Miter;
  DashStyle dashStyle = DashStyle::Solid;
  std::vector<float> dashes;  // for DashStyle::Custom
  float dashOffset = 0;

  // Sets start, end and dash caps in one call.
  void SetLineCap(LineCap start, LineCap end, DashCap dash) {
    startCap = start;
    endCap = end;
    dashCap = dash;
  }
  void SetDashPattern(std::vector<float> lengths) {
    dashes = std::move(lengths);
    dashStyle = DashStyle::Custom;
  }
  // The dash lengths a style stands for, in pen widths.
  std::vector<float> DashLengths() const;
  bool operator==(const Pen&) const = default;
};

}  // namespace vx::gfx
