// The image device's text: each character's outline, from the font's embedded program or an
// installed font, drawn with the fill brush and the pen under the text matrix.
#include "engine/devices/image_device.h"
#include "engine/devices/text_painter.h"
#include "engine/render/state.h"

namespace vx {

void TvxPDImageDevice::UpdateFont(TvxPDState* state) {
  if (!text_) text_ = std::make_unique<TvxTextPainter>([this] { return FontNameMap(); });
  text_->UpdateFont(*state);
}

void TvxPDImageDevice::DrawChar(TvxPDState* state, uint16_t code, double x, double y, double,
                                double, std::string_view glyphName) {
  if (!graphics_ || !text_) return;
  if (!glyph_) glyph_ = std::make_unique<TvxGlyphDraw>();
  TvxGlyphDraw& g = *glyph_;
  if (!text_->BuildChar(*state, code, x, y, glyphName, g)) return;
  const gfx::RecordingGraphics::StateToken token = graphics_->Save();
  graphics_->MultiplyWorldTransform(g.prepend, gfx::MatrixOrder::Prepend);
  if (g.paint == TvxGlyphPaint::Stroke || g.paint == TvxGlyphPaint::StrokeThenFill) {
    // The pen keeps this width until the next line-width update.
    pen_.width = static_cast<float>(g.strokeWidth);
    graphics_->DrawPath(pen_, g.path);
  }
  if (g.paint == TvxGlyphPaint::Fill || g.paint == TvxGlyphPaint::StrokeThenFill)
    graphics_->FillPath(fillBrush_, g.path);
  graphics_->Restore(token);
}

}  // namespace vx
