#include "engine/render/page_display.h"

#include "engine/model/page_tree.h"
#include "engine/model/typed_access.h"
#include "engine/render/contents.h"
#include "engine/render/export_device.h"
#include "engine/render/page_run.h"

namespace vx {

void DisplayPage(TvxPDPage& page, TvxPDExportDevice* device, int32_t rotation, double horzDpi,
                 double vertDpi, bool useMediaBox, bool drawAnnotations) {
  if (!device->CheckPageSlice(&page, rotation, horzDpi, vertDpi, useMediaBox, false, -1, -1, -1,
                              -1))
    return;
  rotation += page.GetRotate();
  if (rotation > 359) rotation -= 360;
  if (rotation < 0) rotation += 360;
  // The page box is read before the contents: a box that is no array raises ExBadPage.
  if (useMediaBox)
    page.GetMediaBox();
  else
    page.GetVisibleBox();
  TvxPDDictionary* dict = page.GetObject();
  TvxPDBaseObject* contentsObject = dict ? dict->GetValue("Contents") : nullptr;
  if (!contentsObject || contentsObject->IsNull()) return;
  // The same box the output was measured by, so the drawing fills the image it is given.
  TvxPageRun run(*device, &page, page.GetId(), horzDpi, vertDpi, rotation, page.GetVisibleBox());
  TvxPDContents contents(page.GetDocument(), &page, contentsObject);
  contents.Display(run, drawAnnotations);
}

}  // namespace vx
