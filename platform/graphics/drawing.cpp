/*
 * Maps each dash style to its dash and gap lengths in pen widths; Custom returns the pen's own
 * list.
 */
#include "platform/graphics/drawing.h"

namespace vx::gfx {

std::vector<float> Pen::DashLengths() const {
  switch (dashStyle) {
    case DashStyle::Solid:
      return {};
    case DashStyle::Dash:
      return {3, 1};
    case DashStyle::Dot:
      return {1, 1};
    case DashStyle::DashDot:
      return {3, 1, 1, 1};
    case DashStyle::DashDotDot:
      return {3, 1, 1, 1, 1, 1};
    case DashStyle::Custom:
      return dashes;
  }
  // Values outside the enum get solid.
  return {};
}

}  // namespace vx::gfx
