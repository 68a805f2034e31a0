#pragma once

// A small document for tests: indirect objects parsed on demand from "N G obj" headers found
// in a file held in memory, or objects put in directly; optionally "encrypted" with a
// byte-wise XOR so that the decryption seam can be watched.

#include <map>
#include <memory>
#include <string>

#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/lexer.h"
#include "engine/model/parser.h"

namespace vxtest {

class TestDoc : public vx::TvxPDBaseDoc {
 public:
  TestDoc() = default;
  explicit TestDoc(const std::string& file) : file_(std::make_shared<vx::TMemoryStream>(file)) {
    // Object headers at the start of a line: "N G obj".
    for (size_t pos = 0; (pos = file.find(" obj", pos)) != std::string::npos; pos += 4) {
      size_t start = file.rfind('\n', pos);
      start = start == std::string::npos ? 0 : start + 1;
      const int num = std::atoi(file.c_str() + start);
      if (num > 0 && !offsets_.count(num)) offsets_[num] = static_cast<int64_t>(start);
    }
  }

  void Put(int32_t num, vx::PDObjectPtr obj) {
    obj->SetObjNum(num);
    obj->SetGenNum(0);
    cache_[num] = std::move(obj);
  }

  // Parses an object at `offset` of the file without caching it.
  vx::PDObjectPtr ParseAt(int64_t offset, int32_t num = 0) {
    auto window = vx::MakeRef<vx::TvxMemoryStream>(file_, offset, file_->GetSize() - offset, true);
    vx::TvxPDParser parser(this, std::make_unique<vx::TvxPDLexer>(std::move(window)), true);
    parser.GetObj();  // number
    parser.GetObj();  // generation
    parser.GetObj();  // obj
    return parser.GetObj(encrypted ? "Crpt" : "", num, 0);
  }

  vx::StreamRef MakeDecryptStream(vx::StreamRef data, int32_t objNum, int32_t genNum) override {
    data->Reset();
    vx::Bytes bytes = data->ReadAll();
    for (auto& b : bytes) b ^= Key(objNum);
    return vx::TvxMemoryStream::FromBytes(std::move(bytes));
  }
  std::string DecryptString(std::string bytes, int32_t objNum, int32_t) override {
    for (auto& c : bytes) c = static_cast<char>(c ^ Key(objNum));
    return bytes;
  }
  std::string EncryptString(std::string bytes, int32_t objNum, int32_t g) override {
    return DecryptString(std::move(bytes), objNum, g);
  }
  bool IsEncrypted() const override { return encrypted; }
  bool EncryptsOutput() const override { return encrypted; }
  bool IsObjectWritten(int32_t num) const override {
    const auto it = cache_.find(num);
    return it != cache_.end() && it->second && it->second->IsWritten();
  }

  static uint8_t Key(int32_t objNum) { return static_cast<uint8_t>(0x5A ^ objNum); }

  bool encrypted = false;
  int loads = 0;

 protected:
  vx::TvxPDBaseObject* LoadObject(int32_t num) override {
    if (const auto it = cache_.find(num); it != cache_.end()) return it->second.get();
    const auto at = offsets_.find(num);
    if (at == offsets_.end()) return nullptr;
    ++loads;
    vx::PDObjectPtr obj = ParseAt(at->second, num);
    if (!obj || obj->IsError()) return nullptr;
    obj->SetObjNum(num);
    obj->SetGenNum(0);
    return (cache_[num] = std::move(obj)).get();
  }

 private:
  std::shared_ptr<vx::TMemoryStream> file_;
  std::map<int32_t, int64_t> offsets_;
  std::map<int32_t, vx::PDObjectPtr> cache_;
};

}  // namespace vxtest
