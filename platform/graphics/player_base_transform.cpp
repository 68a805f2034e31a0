/*
 * Builds the frame-to-bitmap matrix: a turn by a multiple of 90 degrees that keeps the frame in
 * positive coordinates, then a scale of the turned frame onto width × height. Fails for an empty
 * frame or any other angle.
 */
#include "platform/graphics/player_base_transform.h"

namespace vx::gfx {

bool BaseTransform(double frameW, double frameH, int width, int height, int rotation,
                   Matrix& base) {
  if (frameW <= 0 || frameH <= 0) return false;
  if (rotation % 90 != 0) return false;
  // Negative turns wrap, so -90 becomes 270.
  const int turn = ((rotation % 360) + 360) % 360;
  switch (turn) {
    case 0:
      base = Matrix{};
      break;
    case 90:
      base = {0, 1, -1, 0, frameH, 0};
      break;
    case 180:
      base = {-1, 0, 0, -1, frameW, frameH};
      break;
    default:
      base = {0, -1, 1, 0, 0, frameW};
      break;
  }
  const bool swapped = turn == 90 || turn == 270;
  // A 100×200 frame turned 90 degrees spans 200 across, so x scales by width/200.
  const double w = swapped ? frameH : frameW, h = swapped ? frameW : frameH;
  base.Multiply(Matrix::Scaling(width / w, height / h), MatrixOrder::Append);
  return true;
}

}  // namespace vx::gfx
