#pragma once

#include <memory>

#include "engine/model/element.h"

namespace vx {

class TvxPDPageTree;

// The document catalog (/Root): the page tree and the interactive form.
class TvxPDCatalog : public TvxPDElement {
 public:
  TvxPDCatalog(TvxPDDocument* doc, TvxPDDictionary* catalog, TvxPDElement* parent = nullptr);
  ~TvxPDCatalog() override;

  // The page tree over /Pages, made on first use; a catalog whose /Pages is not a dictionary
  // gives a tree without pages.
  TvxPDPageTree* GetPageTree();
  // /AcroForm, or nullptr.
  TvxPDDictionary* GetAcroForm();
  void Update() override;

 private:
  std::unique_ptr<TvxPDPageTree> pageTree_;
};

}  // namespace vx
