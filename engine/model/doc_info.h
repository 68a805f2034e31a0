#pragma once

#include <string>

#include "engine/base/object.h"

namespace vx {

class TvxPDCatalog;
class TvxPDDictionary;
class TvxPDDocument;

// The document information dictionary. Creating it stamps the engine's producer into the
// in-memory dictionary; nothing writes it back to the file.
class TvxPDDocInfo : public TvxObject {
 public:
  TvxPDDocInfo(TvxPDDocument* doc, TvxPDCatalog* catalog);
  // Stores `value` as a plain string under /Producer.
  void SetProducer(const std::string& value);
  TvxPDDictionary* GetDictionary() const { return info_; }

 private:
  TvxPDDocument* doc_;
  TvxPDCatalog* catalog_;
  TvxPDDictionary* info_;  // owned by the document's object cache
};

}  // namespace vx
