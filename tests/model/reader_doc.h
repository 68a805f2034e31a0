#pragma once

// A document for tests that reads its objects through the engine's reader: objects are
// fetched from the file on first use and kept, as the base document keeps them. Its
// "encryption" is TestDoc's byte-wise XOR.

#include <map>
#include <memory>
#include <string>

#include "engine/base/platform_stream.h"
#include "engine/model/base_doc.h"
#include "engine/model/objects.h"
#include "engine/model/reader.h"
#include "support/pd_test_doc.h"

namespace vxtest {

class ReaderDoc : public TestDoc {
 public:
  explicit ReaderDoc(const std::string& bytes)
      : file_(std::make_unique<vx::TMemoryStream>(bytes)), reader_(this) {}

  // Raises what the reader raises.
  void Open() { reader_.Open(file_.get()); }
  vx::TvxPDReader& Reader() { return reader_; }
  int loads = 0;

 protected:
  vx::TvxPDBaseObject* LoadObject(int32_t objNum) override {
    if (const auto it = cache_.find(objNum); it != cache_.end()) return it->second.get();
    ++loads;
    vx::PDObjectPtr obj = reader_.GetObject(objNum);
    if (!obj) return nullptr;
    return (cache_[objNum] = std::move(obj)).get();
  }

 private:
  std::unique_ptr<vx::TMemoryStream> file_;
  // Before the cache: objects may hold windows onto the file, never the reverse.
  vx::TvxPDReader reader_;
  std::map<int32_t, vx::PDObjectPtr> cache_;
};

}  // namespace vxtest
