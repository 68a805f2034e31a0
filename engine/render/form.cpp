#include "engine/render/form.h"

#include "engine/model/typed_access.h"
#include "engine/render/content_stream.h"
#include "engine/render/export_device.h"
#include "engine/render/resource.h"
#include "engine/render/state.h"

namespace vx {

TvxPDForm::TvxPDForm(TvxPDDocument* doc, TvxPDElement* owner, TvxPDBaseObject* object)
    : TvxPDXObject(doc, owner, object) {
  SetKind(kForm);
}

TvxPDForm::~TvxPDForm() = default;

const TvxPDRect* TvxPDForm::GetBBox() {
  if (!bboxRead_) {
    bboxRead_ = true;
    TvxPDDictionary* dict = AsStream(GetBaseObject()) ? GetObject() : nullptr;
    if (TvxPDArray* a = dict ? AsArray(dict->GetValue("BBox")) : nullptr)
      bbox_ = TvxPDRect::CreateFromArray(a);
  }
  return bbox_ ? &*bbox_ : nullptr;
}

std::optional<TvxPDMatrix> TvxPDForm::GetMatrix() {
  const TvxPDDictionary* dict = GetObject();
  const TvxPDBaseObject* m = dict ? dict->GetValue("Matrix") : nullptr;
  if (!AsArray(m)) return std::nullopt;
  return TvxPDMatrix::CreateFromArray(m);
}

TvxPDResource* TvxPDForm::GetResources() {
  if (!resourcesRead_) {
    resourcesRead_ = true;
    const TvxPDDictionary* dict = GetObject();
    if (TvxPDDictionary* r = dict ? AsDictionary(dict->GetValue("Resources")) : nullptr)
      resources_ = std::make_unique<TvxPDResource>(GetDocument(), r, this);
  }
  return resources_.get();
}

TvxRecursionKey FormKey(const TvxPDXObject* form) {
  const TvxPDBaseObject* o = form->GetBaseObject();
  if (o && o->IsIndirect()) return TvxRecursionKey::ObjectNumber(o->GetObjNum());
  return TvxRecursionKey::Identity(o);
}

void RunFormContent(TvxPDExportDevice* device, TvxPDState* state, TvxPDForm* form) {
  if (!form || !state) return;
  TvxPDStream* stream = AsStream(form->GetBaseObject());
  if (!stream) return;
  TvxRecursionGuard::Scope scope = device->GetFormGuard().Enter(FormKey(form));
  if (!scope) return;
  TvxPDResource* resources = form->GetResources();
  TvxPDContentStream run(form->GetDocument(), resources, stream);
  // The form starts without the caller's path under construction (Do is no path operator):
  // copying it for every Do of a form inside a long path would take quadratic time.
  run.Process(device, state->Copy(false), resources);
}

}  // namespace vx
