#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/model/element.h"

namespace vx {

class TvxPDDestination;

// The action kinds, numbered as `TvxPDAction::GetKind` reports them (by the action's /S).
enum TvxPDActionKind : uint8_t {
  akNone = 0,
  akGoTo = 1,
  akGoToR = 2,
  akGoToE = 3,
  akLaunch = 4,
  akThread = 5,
  akURI = 6,
  akSound = 7,
  akMovie = 8,
  akHide = 9,
  akNamed = 10,
  akSubmitForm = 11,
  akResetForm = 12,
  akImportData = 13,
  akJavaScript = 14,
  akSetOCGState = 15,
  akRendition = 16,
  akTrans = 17,
  akGoTo3DView = 18,
};

// The kind of an /S name; akNone for a name that is not an action type.
uint8_t ActionKindFromName(std::string_view name);

// An action dictionary, read only: the engine never opens, launches, submits or runs what an
// action names; it only tells the kind and, for a GoTo, where it goes.
class TvxPDAction : public TvxPDElement {
 public:
  TvxPDAction(TvxPDDocument* doc, TvxPDDictionary* dict, TvxPDElement* parent,
              uint8_t kind = akNone);
  ~TvxPDAction() override;

  // The object of the kind /S names, or nullptr: no dictionary, an /S that is not a name or
  // not an action type, and the kinds without a class (ImportData, SetOCGState).
  static std::unique_ptr<TvxPDAction> CreateAction(TvxPDDocument* doc, TvxPDElement* parent,
                                                   TvxPDDictionary* dict);

  // The kind; an action made without one takes it from its dictionary's /S (ExBadAction when
  // that is not a name).
  uint8_t GetKind();
  // /D read as a destination (cached): an array [page /View numbers], or a view name; nullptr
  // without /D, for anything else, and for an action without a dictionary.
  TvxPDDestination* GetDestination();

 private:
  uint8_t kind_;
  bool destinationRead_ = false;
  std::unique_ptr<TvxPDDestination> destination_;
};

// An action of one kind that keeps its dictionary.
template <uint8_t Kind>
class TvxPDActionOfKind : public TvxPDAction {
 public:
  TvxPDActionOfKind(TvxPDDocument* doc, TvxPDDictionary* dict, TvxPDElement* parent)
      : TvxPDAction(doc, dict, parent, Kind) {}
};

// The kinds the engine has nothing to read from: their objects keep no dictionary, so they
// report kind 0 and no destination.
class TvxPDBareAction : public TvxPDAction {
 public:
  TvxPDBareAction(TvxPDDocument*, TvxPDDictionary*, TvxPDElement*)
      : TvxPDAction(nullptr, nullptr, nullptr) {}
};

class TvxPDGoToAction final : public TvxPDActionOfKind<akGoTo> {
  using TvxPDActionOfKind::TvxPDActionOfKind;
};
class TvxPDGoToRemoteAction final : public TvxPDActionOfKind<akGoToR> {
  using TvxPDActionOfKind::TvxPDActionOfKind;
};
class TvxPDGoToEmbeddedAction final : public TvxPDActionOfKind<akGoToE> {
  using TvxPDActionOfKind::TvxPDActionOfKind;
};
class TvxPDLaunchAction final : public TvxPDActionOfKind<akLaunch> {
  using TvxPDActionOfKind::TvxPDActionOfKind;
};
class TvxPDURIAction final : public TvxPDActionOfKind<akURI> {
  using TvxPDActionOfKind::TvxPDActionOfKind;
};
class TvxPDSubmitFormAction final : public TvxPDActionOfKind<akSubmitForm> {
  using TvxPDActionOfKind::TvxPDActionOfKind;
};
class TvxPDResetFormAction final : public TvxPDActionOfKind<akResetForm> {
  using TvxPDActionOfKind::TvxPDActionOfKind;
};
class TvxPDJavaScriptAction final : public TvxPDActionOfKind<akJavaScript> {
  using TvxPDActionOfKind::TvxPDActionOfKind;
};

class TvxPDThreadAction final : public TvxPDBareAction {
  using TvxPDBareAction::TvxPDBareAction;
};
class TvxPDSoundAction final : public TvxPDBareAction {
  using TvxPDBareAction::TvxPDBareAction;
};
class TvxPDMovieAction final : public TvxPDBareAction {
  using TvxPDBareAction::TvxPDBareAction;
};
class TvxPDHideAction final : public TvxPDBareAction {
  using TvxPDBareAction::TvxPDBareAction;
};
class TvxPDNamedAction final : public TvxPDBareAction {
  using TvxPDBareAction::TvxPDBareAction;
};
class TvxPDRenditionAction final : public TvxPDBareAction {
  using TvxPDBareAction::TvxPDBareAction;
};
class TvxPDTransitionAction final : public TvxPDBareAction {
  using TvxPDBareAction::TvxPDBareAction;
};
class TvxPDGoTo3DViewAction final : public TvxPDBareAction {
  using TvxPDBareAction::TvxPDBareAction;
};

}  // namespace vx
