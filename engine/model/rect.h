#pragma once

#include "engine/base/object.h"

namespace vx {

class TvxPDArray;

// A rectangle in PDF user space (points), optionally bound to the array it came from so that
// changes are written back into it. Corners are kept as given: Left may exceed Right.
class TvxPDRect : public TvxObject {
 public:
  TvxPDRect() = default;
  TvxPDRect(double left, double bottom, double right, double top) {
    SetCoords(left, bottom, right, top);
  }
  // Bound to `array` (not owned); items 0..3 that are numbers give the corners, others 0.
  static TvxPDRect CreateFromArray(TvxPDArray* array);

  double GetLeft() const { return left_; }
  double GetBottom() const { return bottom_; }
  double GetRight() const { return right_; }
  double GetTop() const { return top_; }
  double Width() const;   // |Right - Left|
  double Height() const;  // |Top - Bottom|

  void SetLeft(double v);
  void SetBottom(double v);
  void SetRight(double v);
  void SetTop(double v);
  void SetCoords(double left, double bottom, double right, double top);
  void Assign(const TvxPDRect* other);

  bool IsChanged() const { return changed_; }
  TvxPDArray* GetArray() const { return array_; }

 private:
  void Store(int index, double v);

  TvxPDArray* array_ = nullptr;
  bool changed_ = false;
  double left_ = -1.0, bottom_ = -1.0, right_ = -1.0, top_ = -1.0;
};

}  // namespace vx
