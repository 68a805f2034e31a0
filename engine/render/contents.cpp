#include "engine/render/contents.h"

#include "engine/base/scope_exit.h"
#include "engine/model/page_tree.h"
#include "engine/model/rect.h"
#include "engine/model/typed_access.h"
#include "engine/render/annotations.h"
#include "engine/render/content_stream.h"
#include "engine/render/export_device.h"
#include "engine/render/page_run.h"

namespace vx {

TvxPDContents::TvxPDContents(TvxPDDocument* doc, TvxPDPage* page, TvxPDBaseObject* contents)
    : TvxPDElement(doc, DictionaryOf(contents), page), page_(page), contents_(contents) {}

TvxPDContents::~TvxPDContents() = default;

void TvxPDContents::BuildStreams() {
  if (built_) return;
  built_ = true;
  if (TvxPDArray* a = AsArray(contents_)) {
    // Only the stream elements draw: a null or a missing object in the array is skipped.
    for (int32_t i = 0; i < a->GetCount(); ++i)
      if (TvxPDStream* s = AsStream(a->GetItem(i)))
        streams_.push_back(std::make_unique<TvxPDContentStream>(GetDocument(), this, s));
  } else {
    // Anything else gives one stream, which runs nothing unless it is a stream.
    streams_.push_back(
        std::make_unique<TvxPDContentStream>(GetDocument(), this, AsStream(contents_)));
  }
}

int32_t TvxPDContents::GetContentStreamCount() {
  BuildStreams();
  return static_cast<int32_t>(streams_.size());
}

TvxPDContentStream* TvxPDContents::GetContentStream(int32_t index) {
  BuildStreams();
  return index >= 0 && index < GetContentStreamCount() ? streams_[static_cast<size_t>(index)].get()
                                                       : nullptr;
}

void TvxPDContents::Display(TvxPDExportDevice* device, int32_t pageNumber, double horzDpi,
                            double vertDpi, int32_t rotation, const TvxPDRect*,
                            const TvxPDRect* pageBox, bool drawAnnotations) {
  TvxPageRun run(*device, page_, pageNumber, horzDpi, vertDpi, rotation, pageBox);
  Display(run, drawAnnotations);
}

void TvxPDContents::Display(TvxPageRun& run, bool drawAnnotations) {
  const int32_t count = GetContentStreamCount();
  for (int32_t i = 0; i < count; ++i) GetContentStream(i)->SetState(nullptr);

  auto state = TvxPDState::Create(run.GetRotation(), run.GetHorzDpi(), run.GetVertDpi(),
                                  run.GetVisibleBox());
  state->SetPageNumber(run.GetPageNumber());
  TvxPDExportDevice& device = run.GetDevice();
  device.BeginPage(run.GetPageNumber(), state.get());
  // The page is ended whatever happens after it began; an exception from outside the content
  // streams then goes on to the caller, ahead of any failure to end the page.
  TvxScopeExit endPage([&device] { device.EndPage(); });
  DisplayBegun(run, drawAnnotations, std::move(state));
}

void TvxPDContents::DisplayBegun(TvxPageRun& run, bool drawAnnotations,
                                 std::unique_ptr<TvxPDState> state) {
  TvxPDExportDevice* device = &run.GetDevice();
  const int32_t count = GetContentStreamCount();
  if (count == 0) {
    if (drawAnnotations && page_) DrawAnnotations(*page_, device);
    return;
  }
  if (const TvxPDRect* box = run.GetVisibleBox(); box && box->IsChanged()) {
    state->MoveTo(box->GetLeft(), box->GetBottom());
    state->LineTo(box->GetRight(), box->GetBottom());
    state->LineTo(box->GetRight(), box->GetTop());
    state->LineTo(box->GetLeft(), box->GetTop());
    state->ClosePath();
    device->Clip(state.get());
    state->ClearPath();
  }
  GetContentStream(0)->SetState(std::move(state));
  for (int32_t i = 0; i < count; ++i) {
    TvxPDContentStream* s = GetContentStream(i);
    if (i > 0) {
      // Each stream continues where the one before it stopped: its state (with the states it
      // saved, so a Q in this stream may restore a q of the last), its operands, its flag.
      TvxPDContentStream* prev = GetContentStream(i - 1);
      s->SetState(prev->TakeState());
      prev->MoveOperandsTo(*s);
      s->SetFontChanged(prev->IsFontChanged());
    }
    s->DisplayPage(run);
  }
  if (drawAnnotations && page_) DrawAnnotations(*page_, device);
}

}  // namespace vx
