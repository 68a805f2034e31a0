// Parses a page-range text against a page count taken from the first two bytes of the input.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/component/errors.h"
#include "engine/component/page_range.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // Up to 65535 pages: a document of more pages would hold far more than the fuzzer's memory.
  const int32_t pageCount = data[0] | (data[1] << 8);
  const std::string range(reinterpret_cast<const char*>(data + 2), size - 2);
  vx::TvxPageNumbers pages;
  try {
    vx::ParsePageRange(range, pageCount, pages);
  } catch (const vx::EInvalidPageError&) {
    return 0;
  }
  for (const int32_t page : pages)
    if (page < 1 || page > pageCount) __builtin_trap();
  return 0;
}
