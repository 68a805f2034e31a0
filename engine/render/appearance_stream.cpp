/*
 * Finds a widget's /Rect and its normal appearance form in the annotation dictionary, reading each
 * on the first request and keeping it for later calls.
 */
#include "engine/render/appearance_stream.h"

#include "engine/model/typed_access.h"
#include "engine/render/xobject.h"

namespace vx {

TvxPDAppearanceStream::TvxPDAppearanceStream(TvxPDDocument* doc, TvxPDDictionary* annotation,
                                             std::string_view stateName)
    : TvxPDElement(doc, annotation, nullptr), stateName_(stateName) {}

TvxPDAppearanceStream::~TvxPDAppearanceStream() = default;

const TvxPDRect* TvxPDAppearanceStream::GetRect() {
  if (!rectRead_) {
    rectRead_ = true;
    TvxPDDictionary* annot = GetObject();
    if (TvxPDArray* a = annot ? AsArray(annot->GetValue("Rect")) : nullptr)
      rect_ = TvxPDRect::CreateFromArray(a);
  }
  return rect_ ? &*rect_ : nullptr;
}

TvxPDXObject* TvxPDAppearanceStream::GetForm() {
  // formRead_ is set before the form is made, so later calls return the kept result without
  // reading /AP again, nullptr included.
  if (formRead_) return form_.get();
  formRead_ = true;
  TvxPDDictionary* annot = GetObject();
  TvxPDDictionary* ap = annot ? AsDictionary(annot->GetValue("AP")) : nullptr;
  TvxPDBaseObject* n = ap ? ap->GetValue("N") : nullptr;
  if (!n) return nullptr;
  if (TvxPDDictionary* states = AsDictionary(n)) {
    // An empty state name falls back to /AS, and a missing entry falls back to Off.
    if (stateName_.empty()) stateName_ = std::string(NameOr(annot, "AS", ""));
    TvxPDBaseObject* entry = states->GetValue(stateName_);
    if (!entry) entry = states->GetValue("Off");
    if (entry) form_ = TvxPDXObject::CreateXObject(GetDocument(), this, entry, "");
  } else {
    form_ = TvxPDXObject::CreateXObject(GetDocument(), this, n, "");
  }
  return form_.get();
}

}  // namespace vx
