// The image device's text: each character's outline, from the font's embedded program or an
// installed font, drawn with the fill brush and the pen under the text matrix.
#include <cmath>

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
  // A recording that is only played follows the glyph convention of
  // gfx::RecordingGraphics::SetTextRenderingHint (an em-high outline under a grid-fitting
  // hint, ended by the restore below). A recording that is saved keeps the outline at the font
  // size and carries no hint.
  gfx::Matrix prepend = g.prepend;
  double strokeWidth = g.strokeWidth;
  const bool gridFit = playedOnly_ && g.em > 0 && std::isfinite(1 / g.em);
  if (gridFit) {
    g.path.Transform(gfx::Matrix::Scaling(1 / g.em, 1 / g.em));
    prepend = gfx::Matrix::Concat(gfx::Matrix::Scaling(g.em, g.em), prepend);
    strokeWidth /= g.em;
  }
  const gfx::RecordingGraphics::StateToken token = graphics_->Save();
  if (gridFit) {
    graphics_->SetTextRenderingHint(antialias_ ? gfx::TextRenderingHint::AntiAliasGridFit
                                               : gfx::TextRenderingHint::SingleBitPerPixelGridFit);
  }
  graphics_->MultiplyWorldTransform(prepend, gfx::MatrixOrder::Prepend);
  if (g.paint == TvxGlyphPaint::Stroke || g.paint == TvxGlyphPaint::StrokeThenFill) {
    pen_.width = static_cast<float>(strokeWidth);
    graphics_->DrawPath(pen_, g.path);
    // The pen keeps the glyph's line width in user space until the next line-width update.
    pen_.width = static_cast<float>(g.strokeWidth);
  }
  if (g.paint == TvxGlyphPaint::Fill || g.paint == TvxGlyphPaint::StrokeThenFill)
    graphics_->FillPath(fillBrush_, g.path);
  graphics_->Restore(token);
}

}  // namespace vx
