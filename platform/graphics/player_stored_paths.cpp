#include "platform/graphics/player_stored_paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/emf_records.h"

namespace vx::gfx {
namespace {

using emf::ByteReader;

// Calls `point(x, y)` for each point of a stored path object; false when they cannot be read.
template <typename PointFn>
bool ForStoredPoints(const uint8_t* data, size_t size, PointFn&& point) {
  ByteReader r(data, size);
  r.U32();  // version
  const uint32_t count = r.U32();
  const uint32_t flags = r.U32();
  if (r.Failed() || count == 0 || count > r.Remaining() / 9 || (flags & emf::kPathFlagRunLength))
    return false;
  const uint8_t* at = r.Here();
  if (flags & emf::kPathFlagIntPoints) {
    for (uint32_t i = 0; i < count; ++i) {
      int16_t v[2];
      std::memcpy(v, at + size_t(i) * 4, 4);
      point(float(v[0]), float(v[1]));
    }
  } else {
    for (uint32_t i = 0; i < count; ++i) {
      float v[2];
      std::memcpy(v, at + size_t(i) * 8, 8);
      point(v[0], v[1]);
    }
  }
  return true;
}

// The least and greatest device row of the stored path object's points under `m`; false when
// they cannot be read.
bool StoredPathRows(const uint8_t* data, size_t size, const Matrix& m, double& minY, double& maxY) {
  double lo = HUGE_VAL, hi = -HUGE_VAL;  // held in registers, not through the references
  if (!ForStoredPoints(data, size, [&](float x, float y) {
        const double dy = m.m12 * x + m.m22 * y + m.dy;
        lo = std::min(lo, dy);
        hi = std::max(hi, dy);
      }))
    return false;
  minY = lo, maxY = hi;
  return true;
}

}  // namespace

bool StoredPathBox(const uint8_t* data, size_t size, const Matrix& m, DeviceBox& box) {
  DeviceBox b;
  if (!ForStoredPoints(data, size, [&](float x, float y) {
        const double dx = m.m11 * x + m.m21 * y + m.dx, dy = m.m12 * x + m.m22 * y + m.dy;
        b.minX = std::min(b.minX, dx), b.maxX = std::max(b.maxX, dx);
        b.minY = std::min(b.minY, dy), b.maxY = std::max(b.maxY, dy);
      }))
    return false;
  box = b;
  return true;
}

bool StoredPathOutsideRows(const uint8_t* data, size_t size, const Matrix& m, int top, int bottom) {
  double minY, maxY;
  return StoredPathRows(data, size, m, minY, maxY) && RowsOutside(minY, maxY, top, bottom);
}

}  // namespace vx::gfx
