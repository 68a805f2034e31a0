#pragma once

#include <cairo.h>

#include <array>
#include <climits>
#include <vector>

#include "platform/graphics/path_clipping.h"

namespace vx::gfx {

// A scaled image drawn through a path, as `cairo_fill` draws it onto the whole of `target`,
// with the image's sampling and the compositing split into strips of rows on `threads`
// threads (or those of the rows asked for).
//
// The pixels are those of the single cairo call: cairo fits pixman's transform so that the
// centre of the area it composites maps exactly, so strips drawn by cairo each sample a little
// differently. Here that transform and the filter are set up once as cairo sets them up for the
// whole area, each strip samples the image into rows of its own (through pixman, or for the box
// filter through `ConvolutionSampler`, which gives pixman's bytes), and cairo then
// lays those rows through the same path onto the strip's rows of the target, moved by whole
// rows only.
//
// `ctm` is the context's matrix; `userPath` the drawing's path in its user space, straight
// lines only; `pattern` the image pattern's matrix. The target must be a 32-bit image surface
// without device offset, the image a 32-bit image surface (or gray levels, or stencil bits),
// drawn with OVER, the winding rule and EXTEND_PAD. The context's clip is `clipBoxes`, each a
// rectangle along the axes in device space (left, top, right, bottom), applied one after the
// other; where it may cut the drawing (`clipTouches`) each must lie on whole pixels, or cairo
// would cut the drawing differently on each strip. False, drawing nothing, where the drawing is
// not one of those handled (the caller then draws it with cairo).
struct StripImage {
  cairo_surface_t* target = nullptr;
  cairo_surface_t* image = nullptr;
  // Without `image`: opaque gray levels, drawn as the 32-bit surface of the same grays would be.
  struct Gray {
    const uint8_t* levels = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // a multiple of 4
  } gray;
  // Without `image` or `gray`: an image mask's bits (the first pixel in a byte's top bit), drawn
  // as the surface of `paint` (0xFFRRGGBB) where a bit is set and of nothing elsewhere would be.
  struct Stencil {
    const uint8_t* bits = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // a multiple of 4
    uint32_t paint = 0;
    bool hasAlpha = true;  // false only when every bit is set (the surface is then RGB24)
  } stencil;
  cairo_matrix_t ctm{};
  cairo_matrix_t pattern{};
  cairo_filter_t filter = CAIRO_FILTER_GOOD;
  bool antialias = true;
  std::vector<std::array<double, 4>> clipBoxes;
  bool clipTouches = false;
  // Only the target's rows [rowsTop, rowsBottom) are drawn, and only they need be memory: a band
  // of the page on a thread of its own, its target a view of the whole page over the band's rows.
  int rowsTop = INT_MIN, rowsBottom = INT_MAX;
};
bool DrawImageInStrips(const StripImage& draw, const DevicePath& userPath, int threads);

}  // namespace vx::gfx
