/*
 * Wraps the base document's information dictionary and, on construction, stores the engine's
 * producer text in it; without a document or an information dictionary, nothing is stored.
 */
#include "engine/model/doc_info.h"

#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"

namespace vx {

TvxPDDocInfo::TvxPDDocInfo(TvxPDDocument* doc, TvxPDCatalog* catalog)
    : doc_(doc), catalog_(catalog), info_(doc && doc->GetBaseDoc() ? doc->GetBaseDoc()->GetInfo() : nullptr) {
  SetProducer("Brenvoss Folioforge 5.0.0.16");
}

void TvxPDDocInfo::SetProducer(const std::string& value) {
  if (info_) info_->SetValue("Producer", std::make_unique<TvxPDString>(value, false));
}

}  // namespace vx
