/*
 * Draws the appearance streams of a page's widget annotations onto an export device.
 * DrawAnnotations maps object numbers to field values once through WidgetValues, then hands each
 * entry of /Annots with its value to one AnnotationDrawer. The drawer descends /Kids of non-widget
 * entries and remembers every annotation it reaches, so one listed both in /Annots and under a
 * parent is drawn once. Each widget gets its own state between SaveState and RestoreState.
 */
#include "engine/render/annotations.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/base/limits.h"
#include "engine/base/recursion_guard.h"
#include "engine/model/base_doc.h"
#include "engine/model/catalog.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/model/typed_access.h"
#include "engine/render/appearance_stream.h"
#include "engine/render/export_device.h"
#include "engine/render/form.h"
#include "engine/render/resource.h"
#include "engine/render/state.h"

namespace vx {

namespace {

// The text of /V: a string's stored bytes or a name's text; empty otherwise.
std::string ValueText(const TvxPDDictionary* dict) {
  const TvxPDBaseObject* v = dict ? dict->GetValue("V") : nullptr;
  if (const TvxPDString* s = AsString(v)) return s->GetValue();
  if (const TvxPDName* n = AsName(v)) return n->GetValue();
  return {};
}

// The field values of the widgets by object number: an annotation's own /V, or the /V of the
// first annotation whose /Kids list it. Made once per page (searching /Annots per widget would
// take quadratic time on pages with thousands of fields).
std::unordered_map<int32_t, std::string> WidgetValues(TvxPDDocument* doc,
                                                      const TvxPDArray& annots) {
  std::unordered_map<int32_t, std::string> values;
  // Without an AcroForm the map stays empty, so every annotation taken from /Annots gets an empty
  // value and its appearance picks its state by /AS.
  if (!doc || !doc->GetCatalog() || !doc->GetCatalog()->GetAcroForm()) return values;
  for (int32_t i = 0; i < annots.GetCount(); ++i) {
    const TvxPDDictionary* a = AsDictionary(annots.GetItem(i));
    if (!a) continue;
    // emplace keeps the first value stored for a number, so an annotation's own entry, even an
    // empty one, is not replaced when a later parent lists it.
    if (a->IsIndirect()) values.emplace(a->GetObjNum(), ValueText(a));
    if (const TvxPDArray* kids = AsArray(a->GetValue("Kids"))) {
      for (int32_t k = 0; k < kids->GetCount(); ++k) {
        const TvxPDBaseObject* raw = kids->GetItemRaw(k);
        // Example: /Annots [10 0 R 11 0 R], where 10 has /V /Yes and /Kids [11 0 R]. Entry 10 maps
        // to "Yes", then kid 11 maps to "Yes" here, so 11's own emplace above finds its number
        // already taken.
        if (raw && raw->GetObjNum() != -1) values.emplace(raw->GetObjNum(), ValueText(a));
      }
    }
  }
  return values;
}

class AnnotationDrawer {
 public:
  AnnotationDrawer(TvxPDPage& page, TvxPDExportDevice* device) : page_(page), device_(device) {}

  void Draw(TvxPDDictionary* annot, const std::string& value) {
    if (!annot) return;
    const TvxRecursionKey key = annot->IsIndirect()
                                    ? TvxRecursionKey::ObjectNumber(annot->GetObjNum())
                                    : TvxRecursionKey::Identity(annot);
    // Each annotation is drawn at most once per page, by whichever path reaches it first. It is
    // marked before the depth check, so one refused for depth is not drawn later either.
    if (!visited_.insert(key).second) return;
    // The scope is held across the recursion below, so each /Kids level adds one to the depth.
    TvxRecursionGuard::Scope scope = nesting_.Enter(TvxRecursionKey::None());
    if (!scope) return;
    if (NameOr(annot, "Subtype", "") == "Widget") {
      DrawWidget(annot, value);
    } else if (const TvxPDArray* kids = AsArray(annot->GetValue("Kids"))) {
      // Only a name /V is handed down as the kids' state name. A string /V, which WidgetValues
      // accepts, gives the kids an empty value. A non-widget without /Kids draws nothing.
      const TvxPDName* v = AsName(annot->GetValue("V"));
      const std::string handed = v ? v->GetValue() : std::string();
      for (int32_t i = 0; i < kids->GetCount(); ++i) Draw(AsDictionary(kids->GetItem(i)), handed);
    }
  }

 private:
  void DrawWidget(TvxPDDictionary* annot, const std::string& value) {
    const TvxPDInteger* flags = AsInteger(annot->GetValue("F"));
    if (flags && (flags->GetValue() & 3) != 0) return;  // invisible or hidden
    TvxPDAppearanceStream appearance(page_.GetDocument(), annot, value);
    const TvxPDRect* rect = appearance.GetRect();
    auto state = TvxPDState::Create(0, 72, 72, rect);
    state->SetPageNumber(page_.GetId());
    device_->BeginAnnotationAppearance(state.get());
    device_->SaveState(state.get());
    TvxPDMatrix ctm = state->GetCTM();
    // Moves the form's origin to /Rect's left edge and the lower of its two vertical edges, so the
    // corners may be listed in either vertical order. Only the translation changes.
    if (rect) {
      ctm.e = rect->GetLeft();
      ctm.f = std::min(rect->GetBottom(), rect->GetTop());
    }
    state->SetCTM(ctm);
    device_->UpdateMatrix(state.get(), ctm);
    TvxPDXObject* x = appearance.GetForm();
    auto* form = x && x->GetKind() == TvxPDXObject::kForm ? static_cast<TvxPDForm*>(x) : nullptr;
    // An appearance whose resources list no fonts borrows the page's font list.
    if (form && form->GetResources() && form->GetResources()->GetFontCount() == 0)
      if (TvxPDResource* pageResources = page_.GetResources())
        form->GetResources()->AssignFontList(*pageResources);
    // RestoreState below runs after a caught exception too, which keeps it paired with SaveState.
    try {
      device_->DrawForm(state.get(), form);
    } catch (const std::exception& e) {
      // Damage inside one appearance ends that appearance, as in page content.
      if (TvxPDDocument* doc = page_.GetDocument())
        doc->GetBaseDoc()->GetDiagnostics().Add(
            std::string("annotation appearance ended early: ") + e.what(),
            "page " + std::to_string(page_.GetId()));
    }
    device_->RestoreState(state.get());
  }

  TvxPDPage& page_;
  TvxPDExportDevice* device_;
  std::unordered_set<TvxRecursionKey, TvxRecursionKey::Hash> visited_;
  TvxRecursionGuard nesting_{limits::kAnnotationNesting};
};

}  // namespace

void DrawAnnotations(TvxPDPage& page, TvxPDExportDevice* device) {
  TvxPDDictionary* dict = page.GetObject();
  const TvxPDArray* annots = dict ? AsArray(dict->GetValue("Annots")) : nullptr;
  if (!annots) return;
  AnnotationDrawer drawer(page, device);
  // Built once for the whole page. A direct annotation has no object number and gets an empty
  // value.
  const std::unordered_map<int32_t, std::string> values = WidgetValues(page.GetDocument(), *annots);
  for (int32_t i = 0; i < annots->GetCount(); ++i) {
    TvxPDDictionary* a = AsDictionary(annots->GetItem(i));
    if (!a) continue;
    auto it = a->IsIndirect() ? values.find(a->GetObjNum()) : values.end();
    drawer.Draw(a, it == values.end() ? std::string() : it->second);
  }
}

}  // namespace vx
