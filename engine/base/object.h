#pragma once

namespace vx {

// Root of the engine's PDF classes (objects, streams, filters, elements, devices, fonts).
// It carries no state; its only job is a virtual destructor every engine class shares.
class TvxObject {
 public:
  TvxObject() = default;
  TvxObject(const TvxObject&) = default;
  TvxObject& operator=(const TvxObject&) = default;
  virtual ~TvxObject() = default;
};

}  // namespace vx
