// Loads the input as a whole PDF file through the document component (the empty password,
// no other offered) and asks for every page's size and rotation.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/base/platform_stream.h"
#include "engine/component/pdf_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::TMemoryStream file(vx::Bytes(data, data + size));
  vx::TvxPDFDocument pdf;
  pdf.OnPassword = [](vx::TvxCustomPDFDocument*, std::string&, bool& cont, int) { cont = false; };
  try {
    if (!pdf.LoadFromStream(file)) return 0;
    const int32_t pages = pdf.PageCount();
    if (pages < 0) __builtin_trap();
    for (int32_t n = 1; n <= pages; ++n) {
      pdf.GetPageSize(n, vx::muPoints);
      const int rotation = pdf.GetPageRotation(n);
      if (rotation < 0 || rotation >= 360) __builtin_trap();
    }
  } catch (const vx::Exception&) {
    // Refusing a file with an engine exception is an answer.
  }
  return 0;
}
