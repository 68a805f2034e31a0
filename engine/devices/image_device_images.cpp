// Images on the page: the image layer hands over either the stored JPEG file or 32-bit pixels,
// and both go to the graphics layer as they are, with no bitmap file or copy in between.
#include "engine/base/scope_exit.h"
#include "engine/devices/image_device.h"
#include "engine/devices/shared_images.h"
#include "engine/model/base_doc.h"
#include "engine/model/document.h"
#include "engine/render/image.h"
#include "engine/render/state.h"
#include "platform/graphics/image.h"
#include "platform/graphics/jpeg_codec.h"
#include "platform/graphics/metafile_recorder.h"

namespace vx {
namespace {

// What the document has noted so far, kept or past the cap.
size_t NotesOf(const TvxPDImage& image) {
  const TvxPDBaseDoc* base = image.GetDocument() ? image.GetDocument()->GetBaseDoc() : nullptr;
  if (!base) return 0;
  return base->GetDiagnostics().Entries().size() + base->GetDiagnostics().Dropped();
}

// `premultiply`: for a recording played from its held images at full opacity (see
// gfx::Image::FromPixelBytes).
gfx::ImagePtr Decode(TvxPDImage& image, const TvxRGB& fill, bool premultiply) {
  TvxDeviceImage data;
  if (!image.PrepareForDevice(data, fill)) return nullptr;
  gfx::JpegInfo info;
  if (data.IsJpeg() && gfx::ReadJpegInfo(data.jpeg.data(), data.jpeg.size(), info))
    return gfx::Image::FromEncoded(std::move(data.jpeg));
  // A JPEG file the graphics layer cannot read is decoded by the engine instead.
  if (data.IsJpeg() && !image.DecodeToBitmap(data.pixels, true, fill)) return nullptr;
  // The image takes the decoded rows over: 32-bit rows have no padding, gray and stencil rows
  // the image's.
  BmpImage& p = data.pixels;
  if (data.gray)
    return gfx::Image::FromGrayBytes(p.width, p.height, int(p.Stride()), std::move(p.pixels));
  if (data.stencil)
    return gfx::Image::FromStencilBits(p.width, p.height, int(p.Stride()), std::move(p.pixels),
                                       data.paint);
  return gfx::Image::FromPixelBytes(p.width, p.height, std::move(p.pixels), premultiply);
}

}  // namespace

gfx::ImagePtr TvxPDImageDevice::ImageFor(TvxPDImage& image, const TvxRGB& fill, bool opaque) {
  // Drawn from the recording's held images at full opacity, an image with alpha is held as its
  // player draws it, premultiplied, not once more beside it.
  const bool premultiply = imagesHeld_ && opaque;
  TvxSharedImages::Key key;
  key.objectNumber = sharedImages_ ? image.ObjectNumber() : 0;
  if (key.objectNumber <= 0) return Decode(image, fill, premultiply);
  if (image.IsImageMask()) key.painted = true, key.fill = fill;
  key.premultiplied = premultiply;
  if (gfx::ImagePtr shared = sharedImages_->Find(key)) return shared;
  const size_t notes = NotesOf(image);
  gfx::ImagePtr decoded = Decode(image, fill, premultiply);
  // Kept only when any page would decode it alike and to the same notes (none).
  if (decoded && !image.ReadResources() && NotesOf(image) == notes)
    sharedImages_->Add(key, decoded);
  return decoded;
}

void TvxPDImageDevice::DrawImage(TvxPDState* state, TvxPDImage* image) {
  gfx::RecordingGraphics* graphics = Graphics();
  if (!graphics || !image) return;
  TvxRGB fill{};
  state->GetFillRGB(fill);
  gfx::ImageAttributes attributes;
  attributes.alphaFactor = static_cast<float>(FillAlpha() / 255.0);
  const gfx::ImagePtr picture = ImageFor(*image, fill, attributes.alphaFactor >= 1.0f);
  if (!picture) return;
  const gfx::RecordingGraphics::StateToken token = graphics->Save();
  TvxScopeExit restore([&] { graphics->Restore(token); });
  // Image space is the unit square; its top row lies at y = 1, which the flipped world
  // transform puts at -1.
  graphics->DrawImage(
      picture, gfx::RectF{0, -1, 1, 1},
      gfx::RectF{0, 0, static_cast<float>(picture->Width()), static_cast<float>(picture->Height())},
      &attributes);
}

}  // namespace vx
