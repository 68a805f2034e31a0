/*
 * Wraps the /Root dictionary and makes its page tree and outline root on first request, keeping
 * them for the catalog's life.
 */
#include "engine/model/catalog.h"

#include "engine/model/base_doc.h"
#include "engine/model/bookmark.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"

namespace vx {

TvxPDCatalog::TvxPDCatalog(TvxPDDocument* doc, TvxPDDictionary* catalog, TvxPDElement* parent)
    : TvxPDElement(doc, catalog, parent) {}

TvxPDCatalog::~TvxPDCatalog() = default;

TvxPDPageTree* TvxPDCatalog::GetPageTree() {
  if (!pageTree_) {
    TvxPDBaseObject* pages = GetObject() ? GetObject()->GetValue("Pages") : nullptr;
    TvxPDDictionary* root = AsDictionary(pages);
    // A null root is passed on as is, so a tree is made either way.
    pageTree_ = std::make_unique<TvxPDPageTree>(GetDocument(), root, this);
  }
  return pageTree_.get();
}

TvxPDBookmark* TvxPDCatalog::GetOutlines() {
  if (outlines_) return outlines_.get();
  TvxPDDictionary* catalog = GetObject();
  TvxPDBaseObject* value = catalog ? catalog->GetValue("Outlines") : nullptr;
  TvxPDDictionary* root = AsDictionary(value);
  TvxPDBaseDoc* base = GetDocument() ? GetDocument()->GetBaseDoc() : nullptr;
  // Needs both the catalog and the document; otherwise the outline root is made over nullptr.
  if (!root && catalog && base) {
    root = base->AddNewDictionary();
    // When numbers are used up the catalog is left unchanged and the outline root has no
    // dictionary.
    if (root)
      catalog->SetValue("Outlines", std::make_unique<TvxPDIndirectRef>(root->GetObjNum(), 0));
  }
  outlines_ = std::make_unique<TvxPDBookmark>(GetDocument(), root, this);
  return outlines_.get();
}

TvxPDDictionary* TvxPDCatalog::GetAcroForm() {
  TvxPDBaseObject* form = GetObject() ? GetObject()->GetValue("AcroForm") : nullptr;
  return AsDictionary(form);
}

void TvxPDCatalog::Update() {
  // A page tree never requested is not made here.
  if (pageTree_) pageTree_->Update();
}

}  // namespace vx
