/*
 * Builds matrices from document arrays and inverts them, falling back to the identity on bad
 * input.
 */
#include "engine/render/matrix.h"

#include "engine/model/typed_access.h"

namespace vx {

TvxPDMatrix TvxPDMatrix::CreateFromArray(const TvxPDBaseObject* array) {
  const TvxPDArray* a = AsArray(array);
  if (!a || a->GetCount() < 6) return Identity();
  double v[6];
  // Items that are not numbers read as 0.
  for (int32_t i = 0; i < 6; ++i) v[i] = AsNumber(a->GetItem(i)).value_or(0.0);
  return {v[0], v[1], v[2], v[3], v[4], v[5]};
}

TvxPDMatrix TvxPDMatrix::Inverse() const {
  const double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return Identity();
  const double k = 1.0 / det;
  // For example, a = d = 2 with e = 4 inverts to a = d = 0.5 with e = -2.
  return {d * k, -b * k, -c * k, a * k, k * (c * f - d * e), k * (b * e - a * f)};
}

}  // namespace vx
