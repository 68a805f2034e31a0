/*
 * Builds the XObject wrapper for a resource entry from the object's /Subtype. Image, Form (only
 * when the object is a stream) and PS each get their own subclass and kind tag, and anything else
 * gives nullptr. The element receives the object's dictionary, while the raw object is kept for
 * later reads of its stream.
 */
#include "engine/render/xobject.h"

#include "engine/model/typed_access.h"
#include "engine/render/appearance_stream.h"
#include "engine/render/form.h"
#include "engine/render/image.h"

namespace vx {

TvxPDXObject::TvxPDXObject(TvxPDDocument* doc, TvxPDElement* owner, TvxPDBaseObject* object)
    : TvxPDElement(doc, DictionaryOf(object), owner), base_(object) {}

TvxPDXObject::~TvxPDXObject() = default;

std::unique_ptr<TvxPDXObject> TvxPDXObject::CreateXObject(TvxPDDocument* doc, TvxPDElement* owner,
                                                          TvxPDBaseObject* object,
                                                          std::string_view name) {
  const TvxPDDictionary* dict = DictionaryOf(object);
  const TvxPDBaseObject* subtype = dict ? dict->GetValue("Subtype") : nullptr;
  std::unique_ptr<TvxPDXObject> x;
  // Without /Subtype, a form is made only when the owner is an appearance stream and the object is
  // a stream. Otherwise x stays null.
  if (!subtype) {
    // Appearance streams usually come without /Subtype.
    if (dynamic_cast<TvxPDAppearanceStream*>(owner) && AsStream(object)) {
      x = std::make_unique<TvxPDForm>(doc, owner, object);
      x->SetKind(kForm);
    }
    return x;
  }
  const TvxPDName* n = AsName(subtype);
  // A /Subtype that is not a name is rejected.
  if (!n) return nullptr;
  if (n->GetValue() == "Image") {
    x = std::make_unique<TvxPDImage>(doc, owner, object);
    x->SetKind(kImage);
  } else if (n->GetValue() == "Form" && AsStream(object)) {
    x = std::make_unique<TvxPDForm>(doc, owner, object);
    x->SetKind(kForm);
  } else if (n->GetValue() == "PS") {
    x = std::make_unique<TvxPDPostScript>(doc, owner, object);
    x->SetKind(kPostScript);
  } else {
    return nullptr;
  }
  // Only objects built from a /Subtype get the resource name.
  x->SetName(name);
  return x;
}

}  // namespace vx
