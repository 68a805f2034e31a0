#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/base/limits.h"
#include "engine/base/recursion_guard.h"

namespace vx {

class TvxPDExportDevice;
class TvxPDPage;
class TvxPDRect;

// Forms (and annotation appearances) drawn inside one another nest at most this deep.
inline constexpr int kMaxFormDepth = limits::kFormDepth;

// The work one page may do, its forms, glyph procedures and appearances included: operators
// run and content streams started (a form drawing another twice, thirty deep, would otherwise
// run a billion times). Real pages stay far below both; past either, the rest of the page's
// content is skipped and the page is still written.
inline constexpr int64_t kMaxPageOperators = limits::kPageOperators;
inline constexpr int64_t kMaxPageStreamRuns = limits::kPageStreamRuns;
inline constexpr int64_t kMaxPageImagePixels = limits::kPageImagePixels;

// One page being drawn on one device: what every content stream, form and appearance of the
// page shares. Made once per page by DisplayPage; while it lives the device knows it as its
// current run (TvxPDExportDevice::GetPageRun), so a form run from a device's DrawForm counts
// against the same budget and guard.
class TvxPageRun {
 public:
  // `page` may be null (a stream or form run on its own); `visibleBox` is the box the page's
  // first state maps to the output, not owned.
  TvxPageRun(TvxPDExportDevice& device, TvxPDPage* page, int32_t pageNumber, double horzDpi,
             double vertDpi, int32_t rotation, const TvxPDRect* visibleBox);
  // A run without a page, at 72 dpi: for content run outside any page.
  explicit TvxPageRun(TvxPDExportDevice& device);
  ~TvxPageRun();
  TvxPageRun(const TvxPageRun&) = delete;
  TvxPageRun& operator=(const TvxPageRun&) = delete;

  TvxPDExportDevice& GetDevice() const { return device_; }
  TvxPDPage* GetPage() const { return page_; }
  int32_t GetPageNumber() const { return pageNumber_; }
  double GetHorzDpi() const { return horzDpi_; }
  double GetVertDpi() const { return vertDpi_; }
  // Degrees, the page's /Rotate included.
  int32_t GetRotation() const { return rotation_; }
  const TvxPDRect* GetVisibleBox() const { return visibleBox_; }

  // The forms being drawn, outermost first: a Do of a form already among them, or one
  // nesting deeper than kMaxFormDepth, is skipped (a form drawing itself would nest without
  // end).
  TvxRecursionGuard& GetFormGuard() { return formGuard_; }

  // Each counts one more against the page's budget and says whether it may still be done.
  // Once one is spent no operator may run, so every stream of the page ends.
  bool SpendOperator() {
    return ++operators_ <= kMaxPageOperators && streamRuns_ <= kMaxPageStreamRuns &&
           imagePixels_ <= kMaxPageImagePixels;
  }
  bool SpendStreamRun() { return ++streamRuns_ <= kMaxPageStreamRuns; }
  // An image of `pixels` pixels about to be drawn (kMaxPageImagePixels).
  bool SpendImagePixels(int64_t pixels) {
    // Past the budget nothing more is counted, so the sum cannot overflow.
    if (imagePixels_ > kMaxPageImagePixels) return false;
    imagePixels_ += std::clamp<int64_t>(pixels, 0, kMaxPageImagePixels + 1);
    return imagePixels_ <= kMaxPageImagePixels;
  }
  int64_t GetOperatorCount() const { return operators_; }
  int64_t GetStreamRunCount() const { return streamRuns_; }

 private:
  TvxPDExportDevice& device_;
  TvxPageRun* outer_;  // the device's run before this one
  TvxPDPage* page_;
  int32_t pageNumber_;
  double horzDpi_, vertDpi_;
  int32_t rotation_;
  const TvxPDRect* visibleBox_;
  TvxRecursionGuard formGuard_{kMaxFormDepth};
  int64_t operators_ = 0;
  int64_t streamRuns_ = 0;
  int64_t imagePixels_ = 0;
};

}  // namespace vx
