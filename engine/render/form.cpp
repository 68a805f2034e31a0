/*
 * Reads a form's /BBox and /Resources once each and keeps what it found, while /Matrix is parsed
 * again on every call. GetClipBox builds on GetBBox and also requires four numeric entries.
 * FormKey gives the key a recursion guard uses to recognise a form.
 */
#include "engine/render/form.h"

#include "engine/model/typed_access.h"
#include "engine/render/resource.h"

namespace vx {

TvxPDForm::TvxPDForm(TvxPDDocument* doc, TvxPDElement* owner, TvxPDBaseObject* object)
    : TvxPDXObject(doc, owner, object) {
  SetKind(kForm);
}

TvxPDForm::~TvxPDForm() = default;

const TvxPDRect* TvxPDForm::GetBBox() {
  // The flag is set before the lookup, so a missing or non-array /BBox is searched for only once;
  // later calls answer nullptr from the empty optional.
  if (!bboxRead_) {
    bboxRead_ = true;
    TvxPDDictionary* dict = AsStream(GetBaseObject()) ? GetObject() : nullptr;
    if (TvxPDArray* a = dict ? AsArray(dict->GetValue("BBox")) : nullptr)
      bbox_ = TvxPDRect::CreateFromArray(a);
  }
  return bbox_ ? &*bbox_ : nullptr;
}

std::optional<TvxPDRect> TvxPDForm::GetClipBox() {
  const TvxPDRect* box = GetBBox();
  TvxPDArray* a = box ? box->GetArray() : nullptr;
  // For example, [0 0 612] fails the count and [0 0 /A 792] fails on its third item; both give no
  // clip box.
  if (!a || a->GetCount() != 4) return std::nullopt;
  for (int32_t i = 0; i < 4; ++i)
    if (!AsNumber(a->GetItem(i))) return std::nullopt;
  return *box;
}

std::optional<TvxPDMatrix> TvxPDForm::GetMatrix() {
  const TvxPDDictionary* dict = GetObject();
  const TvxPDBaseObject* m = dict ? dict->GetValue("Matrix") : nullptr;
  if (!AsArray(m)) return std::nullopt;
  return TvxPDMatrix::CreateFromArray(m);
}

TvxPDResource* TvxPDForm::GetResources() {
  if (!resourcesRead_) {
    // Set before the lookup, so a form without a /Resources dictionary answers nullptr on every
    // later call without searching again; the form owns what it builds.
    resourcesRead_ = true;
    const TvxPDDictionary* dict = GetObject();
    if (TvxPDDictionary* r = dict ? AsDictionary(dict->GetValue("Resources")) : nullptr)
      resources_ = std::make_unique<TvxPDResource>(GetDocument(), r, this);
  }
  return resources_.get();
}

TvxRecursionKey FormKey(const TvxPDXObject* form) {
  const TvxPDBaseObject* o = form->GetBaseObject();
  // Indirect objects are keyed by object number, so every form read from the same number counts as
  // one form; a direct object is keyed by its own identity.
  if (o && o->IsIndirect()) return TvxRecursionKey::ObjectNumber(o->GetObjNum());
  return TvxRecursionKey::Identity(o);
}

}  // namespace vx
