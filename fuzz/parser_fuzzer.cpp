// Parses every object of the input until the end of the data, resolving indirect references
// through a small document that finds "N G obj" headers, and decodes every stream object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/file_stream.h"
#include "engine/model/containers.h"
#include "engine/model/lexer.h"
#include "engine/model/parser.h"
#include "engine/model/typed_access.h"
#include "fuzz_doc.h"
#include "fuzz_support.h"

namespace {

constexpr size_t kStreamLimit = 1 << 20;  // decoded bytes read from each stream

// Walks into containers (resolving references) a few levels deep, decoding streams on the
// way; `budget` bounds the walk over shared and cyclic structures.
void Visit(vx::TvxPDBaseObject* obj, int depth, int& budget) {
  if (!obj || depth > 4 || --budget < 0) return;
  if (vx::TvxPDDictionary* dict = vx::AsDictionary(obj)) {
    for (int32_t i = 0; i < dict->GetCount(); ++i) Visit(dict->GetValueAt(i), depth + 1, budget);
  } else if (vx::TvxPDArray* array = vx::AsArray(obj)) {
    for (int32_t i = 0; i < array->GetCount(); ++i) Visit(array->GetItem(i), depth + 1, budget);
  } else if (vx::TvxPDStream* stream = vx::AsStream(obj)) {
    Visit(stream->GetDictionary(), depth + 1, budget);
    try {
      stream->Reset();
    } catch (const vx::Exception&) {
      return;
    }
    if (vx::TvxStream* data = stream->GetStream()) vxfuzz::CheckStage(*data, kStreamLimit);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vxfuzz::FuzzDoc doc(text);
  auto window = vx::MakeRef<vx::TvxFileStream>(doc.File(), 0, static_cast<int64_t>(size), true);
  vx::TvxPDParser parser(&doc, std::make_unique<vx::TvxPDLexer>(std::move(window)), true);
  int budget = 2000;
  // Every object consumes at least one token, and every token but the last at least a byte.
  for (size_t objects = 0;; ++objects) {
    if (objects > size + 2) __builtin_trap();
    vx::PDObjectPtr obj = parser.GetObj();
    if (!obj) __builtin_trap();
    if (obj->IsEOF()) break;
    Visit(obj.get(), 0, budget);
  }
  return 0;
}
