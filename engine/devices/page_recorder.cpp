#include <algorithm>
#include <memory>

#include "engine/base/platform_stream.h"
#include "engine/devices/image_device.h"
#include "engine/devices/text_painter.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/render/page_display.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"

namespace vx {

void TvxPDDocument::DrawPage(TvxPDExportDevice* device, int32_t pageNum, double horizontalDpi,
                             double verticalDpi, int32_t rotation, bool useMediaBox, bool crop,
                             bool, bool drawAnnotations) {
  TvxPDPage* page = GetPage(pageNum);
  if (!page) return;
  DisplayPage(*page, device, rotation, horizontalDpi, verticalDpi, useMediaBox, drawAnnotations);
  if (!page->HasInheritedProperty()) page->ClearCache();
}

std::shared_ptr<const gfx::Metafile> TvxPDDocument::RecordPage(int32_t pageNo, double xResolution,
                                                               double yResolution, int rotation,
                                                               bool antialias, bool drawAnnotations,
                                                               bool playedOnly) {
  TvxPDImageDevice device(nullptr, antialias, false, emfPlusDual_);
  device.SetPlayedOnly(playedOnly);
  device.SetFontNameMapSource([this]() -> const auto& { return GetFontNameMap(); });
  if (!textPainter_)
    textPainter_ = std::make_shared<TvxTextPainter>([this] { return &GetFontNameMap(); }, true);
  device.SetTextPainter(textPainter_);
  DrawPage(&device, pageNo, xResolution, yResolution, rotation, true, true, drawAnnotations,
           drawAnnotations);
  return device.GetMetafile();
}

namespace {

// The recording's bytes (nothing for a page that was not drawn), the stream rewound.
void WriteRecording(TStream& stream, const gfx::Metafile* recording) {
  if (recording) {
    const Bytes& bytes = recording->Data();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  stream.SetPosition(0);
}

// The target painted white, also for a page that was not drawn, then the recording on it.
void PaintRecording(gfx::Bitmap& target, int targetWidth, int targetHeight,
                    const gfx::Metafile* recording, int rotation) {
  auto* pixels = reinterpret_cast<uint32_t*>(target.Data());
  const int w = std::clamp(targetWidth, 0, target.Width());
  const int h = std::clamp(targetHeight, 0, target.Height());
  for (int y = 0; y < h; ++y) std::fill_n(pixels + int64_t(y) * target.Width(), w, 0xFFFFFFFFu);
  if (recording) gfx::PlayMetafile(*recording, target, rotation);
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
  const auto recording =
      RecordPage(pageNo, xResolution, yResolution, rotation, antialias, drawAnnotations);
  WriteRecording(stream, recording.get());
  if (target) PaintRecording(*target, targetWidth, targetHeight, recording.get(), rotation);
}

// Without the stream copy RenderPage would make only to throw it away.
void TvxPDDocument::PaintPageToDC(gfx::Bitmap& target, int32_t pageNo, int targetWidth,
                                  int targetHeight, double xResolution, double yResolution,
                                  int rotation, bool antialias, bool drawAnnotations) {
  const auto recording =
      RecordPage(pageNo, xResolution, yResolution, rotation, antialias, drawAnnotations);
  PaintRecording(target, targetWidth, targetHeight, recording.get(), rotation);
}

void TvxPDDocument::PaintPageToStream(TStream& stream, int32_t pageNo, int targetWidth,
                                      int targetHeight, double xResolution, double yResolution,
                                      int rotation, bool antialias, bool drawAnnotations) {
  RenderPage(nullptr, stream, pageNo, targetWidth, targetHeight, xResolution, yResolution, rotation,
             antialias, drawAnnotations);
}

}  // namespace vx
