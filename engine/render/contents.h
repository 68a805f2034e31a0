#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/model/element.h"

namespace vx {

class TvxPDBaseObject;
class TvxPDContentStream;
class TvxPDExportDevice;
class TvxPDPage;
class TvxPDRect;
class TvxPDState;
class TvxPageRun;

// A page's /Contents (one stream or an array of streams) and the page's render driver.
class TvxPDContents : public TvxPDElement {
 public:
  TvxPDContents(TvxPDDocument* doc, TvxPDPage* page, TvxPDBaseObject* contents);
  ~TvxPDContents() override;

  // The stream elements of an array (other elements are skipped), else 1.
  int32_t GetContentStreamCount();
  // nullptr past the end.
  TvxPDContentStream* GetContentStream(int32_t index);

  // Begins the page `run` draws, clips to a changed visible box, runs every content stream
  // (each later stream continues from the state and leftover operands of the one before),
  // draws the widget appearances when asked and ends the page, also when something fails.
  void Display(TvxPageRun& run, bool drawAnnotations);
  // The same on a run of its own made from these values (`clipBox` is not read: the device
  // was asked about the page before).
  void Display(TvxPDExportDevice* device, int32_t pageNumber, double horzDpi, double vertDpi,
               int32_t rotation, const TvxPDRect* clipBox, const TvxPDRect* pageBox,
               bool drawAnnotations);

  TvxPDPage* GetPage() const { return page_; }

 private:
  void BuildStreams();
  // Display after BeginPage: clip, streams, annotations.
  void DisplayBegun(TvxPageRun& run, bool drawAnnotations, std::unique_ptr<TvxPDState> state);

  TvxPDPage* page_;
  TvxPDBaseObject* contents_;
  bool built_ = false;
  std::vector<std::unique_ptr<TvxPDContentStream>> streams_;
};

}  // namespace vx
