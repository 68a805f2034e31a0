#pragma once

namespace vx {

class TvxPDExportDevice;
class TvxPDPage;

// The appearances of the page's visible widget annotations, each on a fresh state. A
// failure inside one appearance ends that appearance only.
void DrawAnnotations(TvxPDPage& page, TvxPDExportDevice* device);

}  // namespace vx
