#include "engine/render/gstate.h"

#include "engine/model/typed_access.h"
#include "engine/render/resource.h"

namespace vx {

TvxPDGState::TvxPDGState(TvxPDDocument* doc, TvxPDResource* resource, TvxPDDictionary* dict,
                         std::string_view name)
    : TvxPDElement(doc, dict, resource), name_(name) {}

namespace {
// Read again while absent, kept once found.
double ReadOpacity(const TvxPDDictionary* dict, std::string_view key, double& cached) {
  if (cached == -1) {
    if (std::optional<double> v = dict ? AsNumber(dict->GetValue(key)) : std::nullopt) cached = *v;
  }
  return cached;
}
}  // namespace

double TvxPDGState::GetStrokeOpacity() {
  return ReadOpacity(GetObject(), "CA", strokeOpacity_);
}
double TvxPDGState::GetFillOpacity() {
  return ReadOpacity(GetObject(), "ca", fillOpacity_);
}

}  // namespace vx
