#pragma once

#include <cmath>
#include <cstdint>

namespace vx::gfx {

struct PointF {
  float x = 0;
  float y = 0;
};

struct RectF {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

struct RectI {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Whether a multiplication puts the new matrix before (prepend: it acts first on the points)
// or after the current one.
enum class MatrixOrder { Prepend = 0, Append = 1 };

// An affine transform mapping (x, y) to (m11·x + m21·y + dx, m12·x + m22·y + dy).
struct Matrix {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;

  static Matrix Translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix Scaling(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
  // Degrees, clockwise on a y-down page.
  static Matrix Rotation(double degrees);

  // first·then: the transform that applies `first`, then `then`.
  static Matrix Concat(const Matrix& first, const Matrix& then) {
    return {first.m11 * then.m11 + first.m12 * then.m21,
            first.m11 * then.m12 + first.m12 * then.m22,
            first.m21 * then.m11 + first.m22 * then.m21,
            first.m21 * then.m12 + first.m22 * then.m22,
            first.dx * then.m11 + first.dy * then.m21 + then.dx,
            first.dx * then.m12 + first.dy * then.m22 + then.dy};
  }
  void Multiply(const Matrix& other, MatrixOrder order) {
    *this = order == MatrixOrder::Prepend ? Concat(other, *this) : Concat(*this, other);
  }
  double Determinant() const { return m11 * m22 - m12 * m21; }
  bool IsFinite() const {
    return std::isfinite(m11) && std::isfinite(m12) && std::isfinite(m21) && std::isfinite(m22) &&
           std::isfinite(dx) && std::isfinite(dy);
  }
  bool IsInvertible() const {
    const double det = Determinant();
    return IsFinite() && std::isfinite(det) && std::fabs(det) > 1e-12;
  }
  void Apply(double& x, double& y) const {
    const double nx = m11 * x + m21 * y + dx;
    y = m12 * x + m22 * y + dy;
    x = nx;
  }
  bool operator==(const Matrix&) const = default;
};

inline Matrix Matrix::Rotation(double degrees) {
  const double r = degrees * M_PI / 180.0;
  double c = std::cos(r), s = std::sin(r);
  // Exact quarter turns keep integer pixel grids exact.
  if (std::fmod(degrees, 90.0) == 0) {
    c = std::round(c);
    s = std::round(s);
  }
  return {c, s, -s, c, 0, 0};
}

}  // namespace vx::gfx
