/*
 * Chooses how each font's glyphs are outlined and builds one character's path for the image
 * device. UpdateFont picks one of two sources: a font processor for the embedded program, reused
 * across pages through the program cache and, for one document, by the program stream's object
 * number; or an installed family chosen through the substitution map. BuildChar then draws from
 * whichever is current, and BeginPage clears the current choice between pages. UpdateFont must run
 * before BuildChar, which draws nothing without a current font.
 */
#include "engine/devices/text_painter.h"

#include <cmath>
#include <string>

#include "engine/base/limits.h"
#include "engine/fonts/font.h"
#include "engine/fonts/glyph_choice.h"
#include "engine/render/state.h"

namespace vx {

// Modes are compared exactly, so a fractional or out-of-range mode paints nothing.
TvxGlyphPaint GlyphPaintFor(double renderMode) {
  if (renderMode == 0 || renderMode == 4) return TvxGlyphPaint::Fill;
  if (renderMode == 1 || renderMode == 5) return TvxGlyphPaint::Stroke;
  if (renderMode == 2 || renderMode == 6) return TvxGlyphPaint::FillThenStroke;
  return TvxGlyphPaint::None;
}

bool GlyphClipsFor(double renderMode) {
  return renderMode == 4 || renderMode == 5 || renderMode == 6 || renderMode == 7;
}

void TvxTextPainter::BeginPage() {
  processor_ = nullptr;
  font_ = nullptr;
  family_.reset();
  style_ = gfx::kFontRegular;
  // Past the bound the caches are emptied whole; programObjects_ goes too, as it points at
  // processors the cache holds.
  if (processors_.Size() > limits::kKeptFontPrograms) {
    glyphs_.Clear();  // its keys name the processors
    programObjects_.clear();
    processors_.Clear();
  }
  processors_.ForEach([](TvxFontProcessor& p) { p.ResetKerning(); });
}

void TvxTextPainter::UseInstalled(const std::string& family, gfx::FontStyle style) {
  if (!family_ || family_->Name() != family) family_.emplace(family);
  style_ = style;
}

void TvxTextPainter::UpdateFont(TvxPDState& state) {
  processor_ = nullptr;
  auto* font = state.GetFont();
  font_ = font;
  if (!font) return;
  TvxFontProcessor* processor = nullptr;
  // A known stream number finds the processor without fetching the program bytes.
  if (oneDocument_ && font->HasFontFile()) {
    const auto it = programObjects_.find(font->GetFontFileObjNum());
    if (it != programObjects_.end()) processor = it->second;
  }
  static const SharedBytes kNone;
  // kNone gives the reference something to bind to when the bytes are not needed.
  const SharedBytes& program = processor ? kNone : font->GetFontProgramBytes();
  if (processor || (program && !program->empty())) {
    if (!processor) {
      const uint32_t key = font->GetFontProgramKey();
      processor = processors_.Find(key, *program);
      if (!processor) {
        uint8_t error = 0;
        processor =
            processors_.Add(key, program, std::make_unique<TvxFontProcessor>(program, error));
      }
      // Recorded even when the processor failed, so the same stream falls back again without being
      // read.
      if (oneDocument_ && font->HasFontFile())
        programObjects_[font->GetFontFileObjNum()] = processor;
    }
    if (processor->CreationError() == 0 && processor->HasFace()) {
      processor_ = processor;
      processor_->SetCharMapEncoding(CharMapFor(*font));
      // Cleared so that InstalledFamily reports null while a processor is current.
      family_.reset();
      return;
    }
    // A program FreeType cannot be started for, or cannot read, is drawn with the general
    // fallback family rather than not at all.
    UseInstalled(kFallbackFontFamily, gfx::kFontRegular);
    return;
  }
  const std::string& name = font->GetFontName().empty() ? font->GetBaseFont() : font->GetFontName();
  const TvxFontNameMap* given = nameMap_ ? nameMap_() : nullptr;
  const TvxFontNameMap& map = given && !given->empty() ? *given : InstalledFontNameMap();
  const TvxInstalledFontChoice choice =
      ChooseInstalledFont(map, name, font->GetWrittenBaseFont(), font->IsBold(), font->IsItalic());
  if (state.GetFontSize() == 0) state.SetFontSize(8);
  UseInstalled(choice.family, choice.style);
}

bool TvxTextPainter::BuildChar(const TvxPDState& state, uint16_t code, double x, double y,
                               std::string_view glyphName, TvxGlyphDraw& out) {
  out.paint = GlyphPaintFor(state.GetRenderMode());
  out.clips = GlyphClipsFor(state.GetRenderMode());
  if ((out.paint == TvxGlyphPaint::None && !out.clips) || !font_) return false;
  const double size = state.GetFontSize();
  const double rise = state.GetRise();
  const TvxPDMatrix& tm = state.GetTextMatrix();
  // The text matrix is flipped to the device's y-down space by negating b, c and f; rise is
  // negated with y below.
  const gfx::Matrix text{tm.a, -tm.b, -tm.c, tm.d, tm.e, -tm.f};
  out.path.Reset();
  if (processor_) {
    if (DrawFontGlyph(*processor_, *font_, code, glyphName, size, out.path, &glyphs_) != 0)
      return false;
  } else if (family_) {
    if (!std::isfinite(size)) return false;
    // Installed faces are laid out at the size's magnitude; a negative size turns the glyph by
    // half a turn about its origin, as the text matrix asks.
    const double em = std::fabs(size);
    const double emHeight = family_->GetEmHeight(style_);
    // Example: size 12, em height 2048 and cell ascent 1854 give an ascent of about 10.86; without
    // an em height the ascent is the whole em.
    const double ascent = emHeight > 0 ? family_->GetCellAscent(style_) * em / emHeight : em;
    const char32_t c = code;
    gfx::AddString(out.path, std::u32string_view(&c, 1), *family_, style_, static_cast<float>(em),
                   {0, static_cast<float>(-ascent)});
    out.path.SetFillMode(gfx::FillMode::Winding);
    if (size < 0) out.path.Transform(gfx::Matrix::Scaling(-1, -1));
  } else {
    return false;
  }
  out.prepend = gfx::Matrix::Concat(gfx::Matrix::Translation(x, -(y + rise)), text);
  // Positions or matrices past any page (a TJ number of 1e300, say) draw nothing.
  if (!out.prepend.IsFinite()) return false;
  const double scaling = state.GetHorizontalScaling();
  // Horizontal scaling stretches the outline only, after the translation was fixed, so it does not
  // move the character's position.
  if (scaling != 1) out.path.Transform(gfx::Matrix::Scaling(scaling, 1));
  out.em = std::fabs(size);
  // A glyph without an outline (a space) paints nothing but still clips.
  return out.path.PointCount() > 0 || out.clips;
}

}  // namespace vx
