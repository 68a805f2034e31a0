/*
 * Each run installs itself as its device's current run and restores the previous run when
 * destroyed. Nested runs therefore stack and must end in reverse order of creation.
 */
#include "engine/render/page_run.h"

#include "engine/render/export_device.h"

namespace vx {

TvxPageRun::TvxPageRun(TvxPDExportDevice& device, TvxPDPage* page, int32_t pageNumber,
                       double horzDpi, double vertDpi, int32_t rotation,
                       const TvxPDRect* visibleBox)
    : device_(device),
      outer_(device.pageRun_),
      page_(page),
      pageNumber_(pageNumber),
      horzDpi_(horzDpi),
      vertDpi_(vertDpi),
      rotation_(rotation),
      visibleBox_(visibleBox) {
  device.pageRun_ = this;
}

TvxPageRun::TvxPageRun(TvxPDExportDevice& device)
    : TvxPageRun(device, nullptr, 0, 72, 72, 0, nullptr) {}

TvxPageRun::~TvxPageRun() {
  device_.pageRun_ = outer_;
}

}  // namespace vx
