/*
 * Maps an action dictionary's /S name to a kind number and a concrete class through one table,
 * where an entry's position gives its kind. CreateAction reads /S, finds the kind and calls that
 * entry's factory. GetKind falls back to the same lookup for an action made without a kind.
 * GetDestination reads /D once and caches the result, including a null one.
 */
#include "engine/model/action.h"

#include <array>

#include "engine/base/exceptions.h"
#include "engine/model/containers.h"
#include "engine/model/destination.h"
#include "engine/model/typed_access.h"

namespace vx {

namespace {

using ActionFactory = std::unique_ptr<TvxPDAction> (*)(TvxPDDocument*, TvxPDDictionary*,
                                                       TvxPDElement*);

template <class T>
std::unique_ptr<TvxPDAction> Make(TvxPDDocument* doc, TvxPDDictionary* dict, TvxPDElement* parent) {
  return std::make_unique<T>(doc, dict, parent);
}

// The table order must match TvxPDActionKind, because position i holds kind i + 1, and both
// ActionKindFromName and CreateAction rely on that.
struct ActionType {
  std::string_view name;
  ActionFactory make;  // nullptr: the kind has no class
};

// Indexed by kind - 1.
constexpr std::array<ActionType, 18> kActionTypes = {{
    {"GoTo", &Make<TvxPDGoToAction>},
    {"GoToR", &Make<TvxPDGoToRemoteAction>},
    {"GoToE", &Make<TvxPDGoToEmbeddedAction>},
    {"Launch", &Make<TvxPDLaunchAction>},
    {"Thread", &Make<TvxPDThreadAction>},
    {"URI", &Make<TvxPDURIAction>},
    {"Sound", &Make<TvxPDSoundAction>},
    {"Movie", &Make<TvxPDMovieAction>},
    {"Hide", &Make<TvxPDHideAction>},
    {"Named", &Make<TvxPDNamedAction>},
    {"SubmitForm", &Make<TvxPDSubmitFormAction>},
    {"ResetForm", &Make<TvxPDResetFormAction>},
    {"ImportData", nullptr},
    {"JavaScript", &Make<TvxPDJavaScriptAction>},
    {"SetOCGState", nullptr},
    {"Rendition", &Make<TvxPDRenditionAction>},
    {"Trans", &Make<TvxPDTransitionAction>},
    {"GoTo3DView", &Make<TvxPDGoTo3DViewAction>},
}};

const TvxPDName* TypeName(const TvxPDDictionary& dict) {
  return AsName(dict.GetValue("S"));
}

}  // namespace

uint8_t ActionKindFromName(std::string_view name) {
  for (size_t i = 0; i < kActionTypes.size(); ++i)
    if (kActionTypes[i].name == name) return static_cast<uint8_t>(i + 1);
  return akNone;
}

TvxPDAction::TvxPDAction(TvxPDDocument* doc, TvxPDDictionary* dict, TvxPDElement* parent,
                         uint8_t kind)
    : TvxPDElement(doc, dict, parent), kind_(kind) {}

TvxPDAction::~TvxPDAction() = default;

std::unique_ptr<TvxPDAction> TvxPDAction::CreateAction(TvxPDDocument* doc, TvxPDElement* parent,
                                                       TvxPDDictionary* dict) {
  const TvxPDName* name = dict ? TypeName(*dict) : nullptr;
  const uint8_t kind = name ? ActionKindFromName(name->GetValue()) : uint8_t{akNone};
  if (kind == akNone) return nullptr;
  // kind lies in 1..18 here, so kind - 1 stays inside the table.
  const ActionFactory make = kActionTypes[kind - 1].make;
  // ImportData and SetOCGState have no factory and give nullptr, just as an unknown /S does.
  return make ? make(doc, dict, parent) : nullptr;
}

uint8_t TvxPDAction::GetKind() {
  // Only an action with akNone and a dictionary reads /S; a bare action has no dictionary and
  // keeps 0. An /S that is a name but no action type leaves akNone, so it is read again on every
  // call.
  if (kind_ == akNone && GetObject()) {
    const TvxPDName* name = TypeName(*GetObject());
    // When TypeName finds no name, this throws rather than returning akNone.
    if (!name) throw ExBadAction();
    kind_ = ActionKindFromName(name->GetValue());
  }
  return kind_;
}

TvxPDDestination* TvxPDAction::GetDestination() {
  // The flag marks the cache, not the pointer, so a /D that is missing or of another type is not
  // looked up again.
  if (destinationRead_) return destination_.get();
  destinationRead_ = true;
  TvxPDBaseObject* d = GetObject() ? GetObject()->GetValue("D") : nullptr;
  if (!d) return nullptr;
  // An array goes to ReadArray and a name to FromViewName. Any other /D leaves destination_ null.
  if (const TvxPDArray* array = AsArray(d)) {
    destination_ = TvxPDDestination::ReadArray(GetDocument(), array, this);
  } else if (const TvxPDName* view = AsName(d)) {
    destination_ = TvxPDDestination::FromViewName(GetDocument(), view->GetValue(), this);
  }
  return destination_.get();
}

}  // namespace vx
