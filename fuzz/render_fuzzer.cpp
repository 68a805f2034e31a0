// Loads the input as a whole PDF file through the document component (the empty password, no
// other offered) and renders each of its first pages into a bitmap in memory at 72 dpi, or at
// a lower resolution for a page whose bitmap would pass the pixel cap (a page too large even at
// 1 dpi is left out). Engine exceptions count as an answer.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/base/exceptions.h"
#include "fuzz_document.h"

namespace {

// Pixels of one page's bitmap: far more than a 72 dpi page needs, little enough to render
// quickly under the instrumentation.
constexpr double kMaxPixels = 1 << 20;
constexpr int32_t kMaxPages = 8;

// 72 dpi, or the largest whole resolution whose bitmap stays within the cap; 0 for none.
int32_t Resolution(double widthPoints, double heightPoints) {
  const double pixels72 = std::max(1.0, widthPoints) * std::max(1.0, heightPoints);
  if (!(pixels72 == pixels72)) return 0;
  if (pixels72 <= kMaxPixels) return 72;
  const double dpi = std::floor(72.0 * std::sqrt(kMaxPixels / pixels72));
  return dpi >= 1 ? static_cast<int32_t>(dpi) : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vxfuzz::WithLoadedDocument(data, size, [](vx::TvxPDFDocument& pdf) {
    const int32_t pages = std::min(pdf.PageCount(), kMaxPages);
    for (int32_t n = 1; n <= pages; ++n) {
      const vx::TvxPageSize points = pdf.GetPageSize(n, vx::muPoints);
      const int32_t dpi = Resolution(points.Width, points.Height);
      if (dpi == 0) continue;
      try {
        auto bitmap = pdf.RenderToBitmap(n, dpi, dpi, 0);
        if (!bitmap) __builtin_trap();
      } catch (const vx::Exception&) {
        // A page that cannot be drawn does not stop the next one.
      }
    }
  });
  return 0;
}
