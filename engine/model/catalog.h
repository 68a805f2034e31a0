#pragma once

#include <memory>

#include "engine/model/element.h"

namespace vx {

class TvxPDBookmark;
class TvxPDPageTree;

// The document catalog (/Root): the page tree, the outline and the interactive form.
class TvxPDCatalog : public TvxPDElement {
 public:
  TvxPDCatalog(TvxPDDocument* doc, TvxPDDictionary* catalog, TvxPDElement* parent = nullptr);
  ~TvxPDCatalog() override;

  // The page tree over /Pages, made on first use; a catalog whose /Pages is not a dictionary
  // gives a tree without pages.
  TvxPDPageTree* GetPageTree();
  // The outline root over /Outlines, made on first use. A catalog without an /Outlines
  // dictionary gets an empty one in memory (a new indirect object, referred to by /Outlines).
  TvxPDBookmark* GetOutlines();
  // /AcroForm, or nullptr.
  TvxPDDictionary* GetAcroForm();
  void Update() override;

 private:
  std::unique_ptr<TvxPDPageTree> pageTree_;
  std::unique_ptr<TvxPDBookmark> outlines_;
};

}  // namespace vx
