#pragma once

#include <string>
#include <string_view>

#include "engine/model/element.h"

namespace vx {

class TvxPDResource;

// An ExtGState resource: only its opacities are read, each on first request.
class TvxPDGState : public TvxPDElement {
 public:
  TvxPDGState(TvxPDDocument* doc, TvxPDResource* resource, TvxPDDictionary* dict,
              std::string_view name);

  const std::string& GetName() const { return name_; }
  // /CA and /ca as written (not clamped); -1 when absent or not a number.
  double GetStrokeOpacity();
  double GetFillOpacity();

 private:
  std::string name_;
  double strokeOpacity_ = -1;
  double fillOpacity_ = -1;
};

}  // namespace vx
