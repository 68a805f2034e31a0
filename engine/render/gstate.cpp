/*
 * Holds an ExtGState's resource name and reads its /CA and /ca as plain numbers, with -1 when an
 * entry is absent or not a number.
 */
#include "engine/render/gstate.h"

#include "engine/model/typed_access.h"
#include "engine/render/resource.h"

namespace vx {

TvxPDGState::TvxPDGState(TvxPDDocument* doc, TvxPDResource* resource, TvxPDDictionary* dict,
                         std::string_view name)
    : TvxPDElement(doc, dict, resource), name_(name) {}

double TvxPDGState::GetStrokeOpacity() {
  return NumberOr(GetObject(), "CA", -1);
}
double TvxPDGState::GetFillOpacity() {
  return NumberOr(GetObject(), "ca", -1);
}

}  // namespace vx
