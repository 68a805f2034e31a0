#pragma once

// A document for the parser target: indirect objects are parsed on demand from "N G obj"
// headers found in the input, as the cross-reference reader would find them. Like the reader,
// it reads the file through buffered file-stream windows, which position the shared platform
// stream before every read (memory-stream windows would move each other's position).

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "engine/base/file_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/model/base_doc.h"
#include "engine/model/lexer.h"
#include "engine/model/parser.h"

namespace vxfuzz {

class FuzzDoc : public vx::TvxPDBaseDoc {
 public:
  explicit FuzzDoc(const std::string& file) : file_(std::make_shared<vx::TMemoryStream>(file)) {
    for (size_t pos = 0; (pos = file.find(" obj", pos)) != std::string::npos; pos += 4) {
      size_t start = file.rfind('\n', pos);
      start = start == std::string::npos ? 0 : start + 1;
      const long num = std::strtol(file.c_str() + start, nullptr, 10);
      if (num > 0 && num < 1 << 20 && !offsets_.count(static_cast<int32_t>(num)))
        offsets_[static_cast<int32_t>(num)] = static_cast<int64_t>(start);
    }
  }

  std::shared_ptr<vx::TMemoryStream> File() const { return file_; }

 protected:
  vx::TvxPDBaseObject* LoadObject(int32_t num) override {
    if (const auto it = cache_.find(num); it != cache_.end()) return it->second.get();
    const auto at = offsets_.find(num);
    if (at == offsets_.end()) return nullptr;
    auto window =
        vx::MakeRef<vx::TvxFileStream>(file_, at->second, file_->GetSize() - at->second, true);
    vx::TvxPDParser parser(this, std::make_unique<vx::TvxPDLexer>(std::move(window)), true);
    parser.GetObj();  // number
    parser.GetObj();  // generation
    parser.GetObj();  // obj
    vx::PDObjectPtr obj = parser.GetObj({}, num, 0);
    // Cached even when broken, so that every number is parsed once.
    return (cache_[num] = std::move(obj)).get();
  }

 private:
  std::shared_ptr<vx::TMemoryStream> file_;
  std::map<int32_t, int64_t> offsets_;
  std::map<int32_t, vx::PDObjectPtr> cache_;
};

}  // namespace vxfuzz
