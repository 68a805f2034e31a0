// Images on the page: the image layer hands over either the stored JPEG file or 32-bit pixels,
// and both go to the graphics layer as they are, with no bitmap file or copy in between.
#include "engine/base/scope_exit.h"
#include "engine/devices/image_device.h"
#include "engine/render/image.h"
#include "engine/render/state.h"
#include "platform/graphics/image.h"
#include "platform/graphics/jpeg_codec.h"
#include "platform/graphics/metafile_recorder.h"

namespace vx {

void TvxPDImageDevice::DrawImage(TvxPDState* state, TvxPDImage* image) {
  gfx::RecordingGraphics* graphics = Graphics();
  if (!graphics || !image) return;
  TvxRGB fill{};
  state->GetFillRGB(fill);
  TvxDeviceImage data;
  if (!image->PrepareForDevice(data, fill)) return;
  gfx::ImagePtr picture;
  gfx::JpegInfo info;
  if (data.IsJpeg() && gfx::ReadJpegInfo(data.jpeg.data(), data.jpeg.size(), info)) {
    picture = gfx::Image::FromEncoded(std::move(data.jpeg));
  } else {
    // A JPEG file the graphics layer cannot read is decoded by the engine instead.
    if (data.IsJpeg() && !image->DecodeToBitmap(data.pixels, true, fill)) return;
    // 32-bit rows have no padding: the image takes the decoded pixels over.
    BmpImage& p = data.pixels;
    picture = gfx::Image::FromPixelBytes(p.width, p.height, std::move(p.pixels));
  }
  const gfx::RecordingGraphics::StateToken token = graphics->Save();
  TvxScopeExit restore([&] { graphics->Restore(token); });
  // Image space is the unit square; its top row lies at y = 1, which the flipped world
  // transform puts at -1.
  gfx::ImageAttributes attributes;
  attributes.alphaFactor = static_cast<float>(FillAlpha() / 255.0);
  graphics->DrawImage(
      picture, gfx::RectF{0, -1, 1, 1},
      gfx::RectF{0, 0, static_cast<float>(picture->Width()), static_cast<float>(picture->Height())},
      &attributes);
}

}  // namespace vx
