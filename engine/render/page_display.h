#pragma once

#include <cstdint>

namespace vx {

class TvxPDExportDevice;
class TvxPDPage;

// Draws one page on `device`: asks the device (CheckPageSlice), adds the page's /Rotate,
// then runs the page's contents and, when asked, its widget annotation appearances. A page
// without /Contents draws nothing. Exceptions from outside the content streams (the device's
// page calls, the annotations' surroundings) pass through once the page has been ended.
void DisplayPage(TvxPDPage& page, TvxPDExportDevice* device, int32_t rotation, double horzDpi,
                 double vertDpi, bool useMediaBox, bool drawAnnotations);

}  // namespace vx
