// The image device's text: each character's outline, from the font's embedded program or an
// installed font, filled under the text matrix or stroked in user space, and in the clipping
// render modes kept for the clip the text object sets at its end.
#include <cmath>

#include "engine/base/limits.h"
#include "engine/devices/image_device.h"
#include "engine/devices/text_painter.h"
#include "engine/render/state.h"

namespace vx {

void TvxPDImageDevice::UpdateFont(TvxPDState* state) {
  if (!text_) text_ = std::make_shared<TvxTextPainter>();
  text_->UpdateFont(*state);
}

void TvxPDImageDevice::DrawChar(TvxPDState* state, uint16_t code, double x, double y, double,
                                double, std::string_view glyphName) {
  if (!graphics_ || !text_) return;
  if (!glyph_) glyph_ = std::make_unique<TvxGlyphDraw>();
  TvxGlyphDraw& g = *glyph_;
  if (!text_->BuildChar(*state, code, x, y, glyphName, g)) return;
  if (g.clips) AddToTextClip(g);
  if (g.paint == TvxGlyphPaint::None || g.path.PointCount() == 0) return;
  if (g.paint != TvxGlyphPaint::Fill) {
    // Stroked glyphs are drawn in user space with the state's pen, as paths are: the line
    // width is not shaped by the text matrix.
    g.path.Transform(g.prepend);
    if (g.paint == TvxGlyphPaint::FillThenStroke) graphics_->FillPath(fillBrush_, g.path);
    ApplyDashPattern(*state);
    graphics_->DrawPath(pen_, g.path);
    return;
  }
  // A recording that is only played follows the glyph convention of
  // gfx::RecordingGraphics::SetTextRenderingHint (an em-high outline under a grid-fitting
  // hint, ended by the restore below). A recording that is saved keeps the outline at the font
  // size and carries no hint.
  if (playedOnly_ && g.em > 0 && std::isfinite(1 / g.em)) {
    g.path.Transform(gfx::Matrix::Scaling(1 / g.em, 1 / g.em));
    graphics_->FillGlyph(fillBrush_, g.path,
                         gfx::Matrix::Concat(gfx::Matrix::Scaling(g.em, g.em), g.prepend),
                         antialias_ ? gfx::TextRenderingHint::AntiAliasGridFit
                                    : gfx::TextRenderingHint::SingleBitPerPixelGridFit);
    return;
  }
  const gfx::RecordingGraphics::StateToken token = graphics_->Save();
  graphics_->MultiplyWorldTransform(g.prepend, gfx::MatrixOrder::Prepend);
  graphics_->FillPath(fillBrush_, g.path);
  graphics_->Restore(token);
}

void TvxPDImageDevice::AddToTextClip(const TvxGlyphDraw& g) {
  // Device pixels: the transform may change before the text object ends.
  gfx::Path outline = g.path;
  outline.Transform(gfx::Matrix::Concat(g.prepend, graphics_->GetWorldTransform()));
  if (!textClip_) textClip_.emplace(gfx::FillMode::Winding);
  // Past what playback holds in one clip the outlines stop being collected.
  if (textClip_->PointCount() + outline.PointCount() <= limits::kClipPoints)
    textClip_->AddPath(outline);
}

void TvxPDImageDevice::BeginTextObject(TvxPDState*) {
  textClip_.reset();
}

void TvxPDImageDevice::EndTextObject(TvxPDState*) {
  if (!graphics_ || !textClip_) return;
  const gfx::Matrix world = graphics_->GetWorldTransform();
  graphics_->SetWorldTransform(gfx::Matrix{});
  // Glyphs without outlines (spaces) still clip: to nothing.
  if (textClip_->PointCount() == 0)
    graphics_->SetClip(gfx::RectF{0, 0, 0, 0}, gfx::CombineMode::Intersect);
  else
    graphics_->SetClip(*textClip_, gfx::CombineMode::Intersect);
  graphics_->SetWorldTransform(world);
  textClip_.reset();
}

}  // namespace vx
