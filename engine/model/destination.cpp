/*
 * Turns an explicit destination array [page /Kind numbers], or a bare view name, into a page, a
 * view kind and a rectangle of view numbers. Helpers in the anonymous namespace each read one part
 * from the array. ReadArray applies all of them at once. A destination built over an array instead
 * defers each part to its getter, and a per-part flag makes sure the array is read only once. The
 * setters raise that flag too, so a value given by the maker is never overwritten by a later read.
 */
#include "engine/model/destination.h"

#include <array>
#include <memory>

#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/model/typed_access.h"

namespace vx {

namespace {

// Each name's index plus one is its TvxPDDestinationKind value: "XYZ" at index 0 gives dkXYZ (1)
// and "FitBV" at 7 gives dkFitBV (8), so this order must match the enum.
constexpr std::array<std::string_view, 8> kViewNames = {"XYZ",  "Fit",  "FitH",  "FitV",
                                                        "FitR", "FitB", "FitBH", "FitBV"};

// Item `index` as a number: its value when it is one, 0 when it is missing, null or anything
// else.
double NumberAt(const TvxPDArray& array, int32_t index) {
  // GetItem resolves an indirect reference first, so a number stored as a separate object is read
  // as well.
  return AsNumber(array.GetItem(index)).value_or(0.0);
}

uint8_t KindOfArray(const TvxPDArray& array) {
  // Item 1 holds the view name; a missing item, a non-name or an unknown name all give dkNone.
  const TvxPDName* name = AsName(array.GetItem(1));
  return name ? DestinationKindFromName(name->GetValue()) : uint8_t{dkNone};
}

TvxPDPage* PageOfArray(TvxPDDocument* doc, const TvxPDArray& array) {
  // The page is named by reference; the page tree knows its pages by object number.
  const TvxPDBaseObject* ref = array.GetItemRaw(0);
  // GetItemRaw is used so the reference itself is seen rather than the page it points to; a
  // missing item or a direct page dictionary gives nullptr.
  if (!doc || !ref || !ref->IsIndirectRef()) return nullptr;
  return doc->FindPage(ref->GetObjNum());
}

// The view's numbers from items 2.. into `rect`; untouched for an unknown view.
void ReadViewNumbers(uint8_t kind, const TvxPDArray& array, TvxPDRect& rect) {
  const auto n = [&](int32_t i) { return NumberAt(array, i); };
  switch (kind) {
    case dkXYZ:
      // For example, [3 0 R /XYZ 72 720 1.5] gives Left 72, Bottom 720, Right 1.5 and Top 0.
      rect.SetCoords(n(2), n(3), n(4), 0);
      break;
    case dkFit:
    case dkFitB:
      rect.SetCoords(0, 0, 0, 0);
      break;
    case dkFitH:
    case dkFitBH:
      // For example, [3 0 R /FitH 500] puts 500 in Bottom.
      rect.SetCoords(0, n(2), 0, 0);
      break;
    case dkFitV:
    case dkFitBV:
      rect.SetCoords(n(2), 0, 0, 0);
      break;
    case dkFitR:
      rect.SetCoords(n(2), n(3), n(4), n(5));
      break;
    // An unknown kind leaves `rect` as it was, which is all -1 for a fresh destination.
    default:
      break;
  }
}

}  // namespace

uint8_t DestinationKindFromName(std::string_view name) {
  // Comparison is exact and byte-wise, so "fit" or "XYZ " gives dkNone.
  for (size_t i = 0; i < kViewNames.size(); ++i)
    if (kViewNames[i] == name) return static_cast<uint8_t>(i + 1);
  return dkNone;
}

TvxPDDestination::TvxPDDestination(TvxPDDocument* doc, TvxPDArray* array, TvxPDElement* parent)
    : TvxPDElement(doc, nullptr, parent), array_(array) {}

// All three flags start true, so the getters never look for an array and return what the maker
// sets.
TvxPDDestination::TvxPDDestination(TvxPDDocument* doc, TvxPDElement* parent)
    : TvxPDElement(doc, nullptr, parent), pageRead_(true), kindRead_(true), rectRead_(true) {}

std::unique_ptr<TvxPDDestination> TvxPDDestination::ReadArray(TvxPDDocument* doc,
                                                              const TvxPDArray* array,
                                                              TvxPDElement* parent) {
  // The array-less constructor keeps no array, so `array` need not outlive the result.
  auto dest = std::make_unique<TvxPDDestination>(doc, parent);
  // A null array gives no page, kind dkNone and a rectangle of all -1.
  if (!array) return dest;
  dest->page_ = PageOfArray(doc, *array);
  dest->kind_ = KindOfArray(*array);
  ReadViewNumbers(dest->kind_, *array, dest->rect_);
  return dest;
}

std::unique_ptr<TvxPDDestination> TvxPDDestination::FromViewName(TvxPDDocument* doc,
                                                                 std::string_view name,
                                                                 TvxPDElement* parent) {
  auto dest = std::make_unique<TvxPDDestination>(doc, parent);
  dest->kind_ = DestinationKindFromName(name);
  // Unlike ReadArray, the rectangle becomes all 0, not all -1.
  dest->rect_.SetCoords(0, 0, 0, 0);
  return dest;
}

uint8_t TvxPDDestination::GetKind() {
  if (!kindRead_) {
    kindRead_ = true;
    // The flag is raised first, so a result of dkNone is cached too and the array is not read
    // again.
    kind_ = array_ ? KindOfArray(*array_) : uint8_t{dkNone};
  }
  return kind_;
}

TvxPDPage* TvxPDDestination::GetPage() {
  if (!pageRead_) {
    pageRead_ = true;
    page_ = array_ ? PageOfArray(GetDocument(), *array_) : nullptr;
  }
  return page_;
}

const TvxPDRect& TvxPDDestination::GetRect() {
  if (!rectRead_) {
    rectRead_ = true;
    // GetKind is used instead of kind_ so a kind not read yet is read first, and one given through
    // SetKind wins.
    if (array_) ReadViewNumbers(GetKind(), *array_, rect_);
  }
  return rect_;
}

void TvxPDDestination::SetKind(uint8_t kind) {
  kind_ = kind;
  // Without the flag, a later GetKind over an array would replace this value with the array's.
  kindRead_ = true;
}

void TvxPDDestination::SetPage(TvxPDPage* page) {
  page_ = page;
  pageRead_ = true;
}

}  // namespace vx
