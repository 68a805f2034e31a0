#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/model/element.h"
#include "engine/model/rect.h"

namespace vx {

class TvxPDArray;
class TvxPDPage;

// The view of a destination, as stored in `TvxPDDestination::GetKind`.
enum TvxPDDestinationKind : uint8_t {
  dkNone = 0,
  dkXYZ = 1,
  dkFit = 2,
  dkFitH = 3,
  dkFitV = 4,
  dkFitR = 5,
  dkFitB = 6,
  dkFitBH = 7,
  dkFitBV = 8,
};

// The kind of a view name ("XYZ" .. "FitBV", exact case); dkNone for any other name.
uint8_t DestinationKindFromName(std::string_view name);

// A destination: a page and a view. Over an explicit destination array [page /Kind numbers]
// everything is read from the array on first use; a destination made without an array (from
// a name, or from an action's /D) is given its values by its maker.
//
// The rectangle carries the view's numbers: XYZ left, top and zoom in Left, Bottom and
// Right; FitH and FitBH the top in Bottom; FitV and FitBV the left in Left; FitR its four
// sides; Fit and FitB nothing (all 0). A missing or null number, or anything else that is not
// a number, reads as 0. Without a known view the rectangle stays as created (all -1).
class TvxPDDestination : public TvxPDElement {
 public:
  // Over `array` (the document's, not owned), read lazily.
  TvxPDDestination(TvxPDDocument* doc, TvxPDArray* array, TvxPDElement* parent);
  // Without an array: no page, kind dkNone, rectangle all -1.
  TvxPDDestination(TvxPDDocument* doc, TvxPDElement* parent);
  // Reads [page /Kind numbers] at once into a destination that keeps no array.
  static std::unique_ptr<TvxPDDestination> ReadArray(TvxPDDocument* doc, const TvxPDArray* array,
                                                     TvxPDElement* parent);
  // A destination for the view name (no page, rectangle all 0).
  static std::unique_ptr<TvxPDDestination> FromViewName(TvxPDDocument* doc, std::string_view name,
                                                        TvxPDElement* parent);

  uint8_t GetKind();
  // The page of item 0 (a reference to a page of this document); nullptr when none.
  TvxPDPage* GetPage();
  const TvxPDRect& GetRect();
  void SetKind(uint8_t kind);
  void SetPage(TvxPDPage* page);
  TvxPDArray* GetArray() const { return array_; }

 private:
  TvxPDArray* array_ = nullptr;
  TvxPDPage* page_ = nullptr;
  uint8_t kind_ = dkNone;
  TvxPDRect rect_;
  bool pageRead_ = false;
  bool kindRead_ = false;
  bool rectRead_ = false;
};

}  // namespace vx
