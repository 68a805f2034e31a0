#pragma once

#include <string>
#include <string_view>

#include "engine/model/element.h"

namespace vx {

class TvxPDResource;

// An ExtGState resource: only its opacities are read.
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
};

}  // namespace vx
