#pragma once

#include "engine/base/object.h"

namespace vx {

class TvxPDDictionary;
class TvxPDDocument;

// Base of the document-level wrappers (catalog, page tree, pages, resources...). The PDF
// object it wraps belongs to the document's object cache, never to the wrapper.
class TvxPDElement : public TvxObject {
 public:
  TvxPDElement(TvxPDDocument* doc, TvxPDDictionary* object, TvxPDElement* parent)
      : doc_(doc), object_(object), parent_(parent) {}
  TvxPDElement(const TvxPDElement&) = delete;
  TvxPDElement& operator=(const TvxPDElement&) = delete;

  // Writes the element's state back into its PDF objects before the document is saved.
  virtual void Update() {}

  TvxPDDictionary* GetObject() const { return object_; }
  TvxPDDocument* GetDocument() const { return doc_; }
  TvxPDElement* GetParent() const { return parent_; }

 private:
  TvxPDDocument* doc_;
  TvxPDDictionary* object_;
  TvxPDElement* parent_;
};

}  // namespace vx
