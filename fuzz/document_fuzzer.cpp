// Loads the input as a whole PDF file through the document component (the empty password,
// no other offered) and asks for every page's size and rotation.
#include <cstddef>
#include <cstdint>

#include "fuzz_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::WithLoadedDocument(data, size, [](vx::TvxPDFDocument& pdf) {
    const int32_t pages = pdf.PageCount();
    if (pages < 0) __builtin_trap();
    for (int32_t n = 1; n <= pages; ++n) {
      pdf.GetPageSize(n, vx::muPoints);
      const int rotation = pdf.GetPageRotation(n);
      if (rotation < 0 || rotation >= 360) __builtin_trap();
    }
  });
  return 0;
}
