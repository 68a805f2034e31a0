#pragma once

// PDF objects for the render tests, written as PDF text: numbered objects parsed on demand by
// a small in-memory document, so indirect references (and references back to an object
// itself) resolve as in a real file.
#include <map>
#include <memory>
#include <string>

#include "engine/model/typed_access.h"
#include "model/pd_test_doc.h"
#include "support/pdf_text.h"

namespace vxtest {

class PdfObjects {
 public:
  // `objects`: number -> object text.
  explicit PdfObjects(const std::map<int, std::string>& objects) {
    std::string file = "%PDF-1.4\n";
    for (const auto& [num, text] : objects)
      file += std::to_string(num) + " 0 obj\n" + text + "\nendobj\n";
    doc_ = std::make_unique<TestDoc>(file);
  }

  vx::TvxPDBaseObject* Get(int num) { return doc_->GetObject(num); }
  const vx::TvxDiagnostics& Diagnostics() const { return doc_->GetDiagnostics(); }

 private:
  std::unique_ptr<TestDoc> doc_;
};

// The object made from `text` alone (as object 1).
class OneObject {
 public:
  explicit OneObject(const std::string& text) : objects_({{1, text}}) {}
  vx::TvxPDBaseObject* get() { return objects_.Get(1); }

 private:
  PdfObjects objects_;
};

}  // namespace vxtest
