// Reads every token of the input with the PDF lexer until the end of the data.
#include <cstddef>
#include <cstdint>

#include "engine/base/memory_stream.h"
#include "engine/model/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::TvxPDLexer lexer(vx::TvxMemoryStream::FromBytes(vx::Bytes(data, data + size)));
  // Every token but the last consumes at least one byte, so more tokens than bytes is a loop.
  for (size_t tokens = 0;; ++tokens) {
    if (tokens > size) __builtin_trap();
    const vx::PDObjectPtr token = lexer.GetObj();
    if (!token) __builtin_trap();
    if (token->IsEOF()) break;
  }
  return 0;
}
