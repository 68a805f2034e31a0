/*
 * Turns a page recording into stream bytes and pixels. The stream form of RecordPage writes the
 * metafile's bytes and rewinds the stream. RenderPage does the same, then paints the target white
 * and plays the recording onto it with the requested turn. PaintPageToDC is RenderPage with a
 * scratch memory stream that is dropped afterwards, and PaintPageToStream is RenderPage with no
 * target, so only the stream is filled.
 */
#include <memory>

#include "engine/base/platform_stream.h"
#include "engine/model/document.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_player.h"

namespace vx {

std::shared_ptr<const gfx::Metafile> TvxPDDocument::RecordPage(int32_t pageNo, double xResolution,
                                                               double yResolution, int rotation,
                                                               bool antialias,
                                                               bool drawAnnotations) {
  return nullptr;
}

void TvxPDDocument::RecordPage(TStream& stream, int32_t pageNo, double xResolution,
                               double yResolution, int rotation, bool antialias,
                               bool drawAnnotations) {
  const auto metafile =
      RecordPage(pageNo, xResolution, yResolution, rotation, antialias, drawAnnotations);
  if (metafile) {
    const Bytes& bytes = metafile->Data();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  // The stream is rewound even when nothing was written, so a reader always starts at offset 0.
  stream.SetPosition(0);
}

void TvxPDDocument::RenderPage(gfx::Bitmap* target, TStream& stream, int32_t pageNo,
                               int targetWidth, int targetHeight, double xResolution,
                               double yResolution, int rotation, bool antialias,
                               bool drawAnnotations) {
  const auto metafile =
      RecordPage(pageNo, xResolution, yResolution, rotation, antialias, drawAnnotations);
  if (metafile) {
    const Bytes& bytes = metafile->Data();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  stream.SetPosition(0);
  // Without a target the work ends here, and targetWidth and targetHeight are never used.
  if (!target) return;
  // The target is painted white first, also for a page that was not drawn.
  auto* pixels = reinterpret_cast<uint32_t*>(target->Data());
  // The painted area is clipped to the bitmap, so a 100x50 bitmap asked for 120x60 gets a 100x50
  // fill and no write runs past its rows.
  const int w = std::min(targetWidth, target->Width());
  const int h = std::min(targetHeight, target->Height());
  // Each row starts at y times the bitmap's full width, not the clipped width; the offset is
  // widened to 64 bits before the multiply.
  for (int y = 0; y < h; ++y) std::fill_n(pixels + int64_t(y) * target->Width(), w, 0xFFFFFFFFu);
  // A page that gave no recording leaves the target plain white.
  if (metafile) gfx::PlayMetafile(*metafile, *target, rotation);
}

void TvxPDDocument::PaintPageToDC(gfx::Bitmap& target, int32_t pageNo, int targetWidth,
                                  int targetHeight, double xResolution, double yResolution,
                                  int rotation, bool antialias, bool drawAnnotations) {
  // The recording only feeds the painting and is dropped when this returns.
  TMemoryStream recording;
  RenderPage(&target, recording, pageNo, targetWidth, targetHeight, xResolution, yResolution,
             rotation, antialias, drawAnnotations);
}

void TvxPDDocument::PaintPageToStream(TStream& stream, int32_t pageNo, int targetWidth,
                                      int targetHeight, double xResolution, double yResolution,
                                      int rotation, bool antialias, bool drawAnnotations) {
  RenderPage(nullptr, stream, pageNo, targetWidth, targetHeight, xResolution, yResolution, rotation,
             antialias, drawAnnotations);
}

}  // namespace vx
