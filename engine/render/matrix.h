#pragma once

#include <cmath>

namespace vx {

class TvxPDBaseObject;

// An affine map (x, y) -> (a*x + c*y + e, b*x + d*y + f). A value type: the interpreter
// builds one per cm without touching the heap.
struct TvxPDMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static constexpr TvxPDMatrix Identity() { return {}; }
  // Items 0..5 of an array of at least six numbers; identity for anything else.
  static TvxPDMatrix CreateFromArray(const TvxPDBaseObject* array);
  static constexpr TvxPDMatrix CreateFromValues(double a, double b, double c, double d, double e,
                                                double f) {
    return {a, b, c, d, e, f};
  }
  void SetValues(double na, double nb, double nc, double nd, double ne, double nf) {
    *this = {na, nb, nc, nd, ne, nf};
  }

  // This matrix applied first, then `m`: the product this x m.
  TvxPDMatrix Then(const TvxPDMatrix& m) const {
    return {a * m.a + b * m.c, a * m.b + b * m.d,       c * m.a + d * m.c,
            c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
  }
  void Apply(double x, double y, double& ox, double& oy) const {
    ox = a * x + c * y + e;
    oy = b * x + d * y + f;
  }
  // The inverse; a singular matrix gives the identity (nothing drawn through it is visible).
  TvxPDMatrix Inverse() const;

  bool operator==(const TvxPDMatrix&) const = default;
};

}  // namespace vx
