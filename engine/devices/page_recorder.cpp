// The page operations of TvxPDDocument: a page recorded as a metafile through the image
// device, and the recording played onto a bitmap. They live beside the device they drive, so
// that the object model stays below the renderer.
#include "engine/devices/page_recorder.h"

#include "engine/base/platform_stream.h"
#include "engine/devices/image_device.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/render/page_display.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"

namespace vx {

// The lambda reads the document's name map at each use, so it sees the list as it stands then; it
// captures the document by reference, so the document must outlive the painter.
TvxPageRecorder::TvxPageRecorder(TvxPDDocument& document)
    : textPainter_(std::make_shared<TvxTextPainter>(
          [&document] { return &document.GetFontNameMap(); }, true)) {}

void TvxPDDocument::DrawPage(TvxPDExportDevice* device, int32_t pageNum, double horizontalDpi,
                             double verticalDpi, int32_t rotation, bool useMediaBox, bool crop,
                             bool, bool drawAnnotations) {
  TvxPDPage* page = GetPage(pageNum);
  if (!page) return;
  DisplayPage(*page, device, rotation, horizontalDpi, verticalDpi, useMediaBox, drawAnnotations);
  // The page's cache is cleared after drawing only when the page has no inherited property.
  if (!page->HasInheritedProperty()) page->ClearCache();
}

std::shared_ptr<const gfx::Metafile> TvxPDDocument::RecordPage(int32_t pageNo, double xResolution,
                                                               double yResolution, int rotation,
                                                               bool antialias, bool drawAnnotations,
                                                               bool playedOnly, bool imagesHeld) {
  // With a null output stream the bytes are kept only in the device's metafile, for the callers
  // below to write or play.
  TvxPDImageDevice device(nullptr, antialias, false, emfPlusDual_);
  device.SetPlayedOnly(playedOnly, imagesHeld);
  // The recorder is made on the first recording and then kept, so later pages reuse its text
  // painter and shared images.
  if (!recorder_) recorder_ = std::make_shared<TvxPageRecorder>(*this);
  device.SetTextPainter(recorder_->TextPainter());
  // Shared images are handed over only for a recording that is played and holds its images, the
  // one case SetSharedImages allows.
  if (playedOnly && imagesHeld) device.SetSharedImages(recorder_->SharedImages());
  // drawAnnotations fills both the ignored flag and the annotations flag; the media box is used
  // and the page is cropped.
  DrawPage(&device, pageNo, xResolution, yResolution, rotation, true, true, drawAnnotations,
           drawAnnotations);
  // This stays null when no page has that number, because EndPage never runs.
  return device.GetMetafile();
}

namespace {

// The recording's bytes (nothing for a page that was not drawn), the stream rewound.
void WriteRecording(TStream& stream, const gfx::Metafile* recording) {
  if (recording) {
    const Bytes& bytes = recording->Data();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // The stream is rewound even when nothing was written, so a reader always starts at position 0.
  stream.SetPosition(0);
}

}  // namespace

void TvxPDDocument::RecordPage(TStream& stream, int32_t pageNo, double xResolution,
                               double yResolution, int rotation, bool antialias,
                               bool drawAnnotations) {
  WriteRecording(
      stream,
      RecordPage(pageNo, xResolution, yResolution, rotation, antialias, drawAnnotations).get());
}

void TvxPDDocument::RenderPage(gfx::Bitmap* target, TStream& stream, int32_t pageNo,
                               int targetWidth, int targetHeight, double xResolution,
                               double yResolution, int rotation, bool antialias,
                               bool drawAnnotations) {
  // The shared pointer keeps the recording alive while it is written to the stream and then
  // played.
  const auto recording =
      RecordPage(pageNo, xResolution, yResolution, rotation, antialias, drawAnnotations);
  WriteRecording(stream, recording.get());
  // A null target, as PaintPageToStream passes, fills only the stream.
  if (target) gfx::PlayOnWhite(recording.get(), *target, targetWidth, targetHeight, rotation);
}

// Without the stream copy RenderPage would make only to throw it away.
void TvxPDDocument::PaintPageToDC(gfx::Bitmap& target, int32_t pageNo, int targetWidth,
                                  int targetHeight, double xResolution, double yResolution,
                                  int rotation, bool antialias, bool drawAnnotations) {
  const auto recording =
      RecordPage(pageNo, xResolution, yResolution, rotation, antialias, drawAnnotations);
  gfx::PlayOnWhite(recording.get(), target, targetWidth, targetHeight, rotation);
}

void TvxPDDocument::PaintPageToStream(TStream& stream, int32_t pageNo, int targetWidth,
                                      int targetHeight, double xResolution, double yResolution,
                                      int rotation, bool antialias, bool drawAnnotations) {
  // Passing a null target means only the bytes are written, so targetWidth and targetHeight go
  // unused here.
  RenderPage(nullptr, stream, pageNo, targetWidth, targetHeight, xResolution, yResolution, rotation,
             antialias, drawAnnotations);
}

}  // namespace vx
