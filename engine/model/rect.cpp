/*
 * Reads a rectangle's four corners from a PDF array and writes each setter's value back into the
 * matching array item. Each setter updates its cached corner first; Store then marks the rectangle
 * changed and, when it is bound, converts the value to the item's existing kind, real or integer.
 */
#include "engine/model/rect.h"

#include <cmath>

#include "engine/model/containers.h"
#include "engine/model/typed_access.h"

namespace vx {

namespace {
double NumberOr0(const TvxPDBaseObject* o) {
  return AsNumber(o).value_or(0.0);
}
}  // namespace

// Items that are missing or not numbers read as 0, so [0 0 612] gives top 0. An unbound rectangle
// gets zeros instead of the default -1 corners.
TvxPDRect TvxPDRect::CreateFromArray(TvxPDArray* array) {
  TvxPDRect r;
  r.array_ = array;
  if (array) {
    r.left_ = NumberOr0(array->GetItem(0));
    r.bottom_ = NumberOr0(array->GetItem(1));
    r.right_ = NumberOr0(array->GetItem(2));
    r.top_ = NumberOr0(array->GetItem(3));
  } else {
    r.left_ = r.bottom_ = r.right_ = r.top_ = 0.0;
  }
  return r;
}

double TvxPDRect::Width() const {
  return std::fabs(right_ - left_);
}
double TvxPDRect::Height() const {
  return std::fabs(top_ - bottom_);
}

// Marks the rectangle changed even when it is unbound or the item is missing. Items that are
// neither real nor integer keep their value.
void TvxPDRect::Store(int index, double v) {
  changed_ = true;
  if (!array_) return;
  TvxPDBaseObject* item = array_->GetItem(index);
  if (!item) return;
  if (TvxPDReal* real = AsReal(item)) {
    real->SetValue(v);
  } else if (TvxPDInteger* integer = AsInteger(item)) {
    // Nearest integer, halves to the even neighbour; values beyond 32 bits saturate.
    const double r = std::nearbyint(v);
    // For example, 2.5 stores 2, 3e10 stores 2147483647 and NaN stores 0.
    const double clamped = std::fmax(-2147483648.0, std::fmin(2147483647.0, std::isnan(r) ? 0 : r));
    integer->SetValue(static_cast<int32_t>(clamped));
  }
}

void TvxPDRect::SetLeft(double v) {
  left_ = v;
  Store(0, v);
}
void TvxPDRect::SetBottom(double v) {
  bottom_ = v;
  Store(1, v);
}
void TvxPDRect::SetRight(double v) {
  right_ = v;
  Store(2, v);
}
void TvxPDRect::SetTop(double v) {
  top_ = v;
  Store(3, v);
}

void TvxPDRect::SetCoords(double left, double bottom, double right, double top) {
  SetLeft(left);
  SetBottom(bottom);
  SetRight(right);
  SetTop(top);
}

// A null `other` leaves the rectangle as it was and does not mark it changed.
void TvxPDRect::Assign(const TvxPDRect* other) {
  if (other) SetCoords(other->left_, other->bottom_, other->right_, other->top_);
}

}  // namespace vx
