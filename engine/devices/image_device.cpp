#include "engine/devices/image_device.h"

#include <algorithm>
#include <cmath>

#include "engine/base/platform_stream.h"
#include "engine/base/scope_exit.h"
#include "engine/devices/text_painter.h"  // complete types for the destructor
#include "engine/model/rect.h"
#include "engine/render/form.h"
#include "engine/render/state.h"

namespace vx {

namespace {

gfx::PointF Flip(double x, double y) {
  return {static_cast<float>(x), static_cast<float>(-y)};
}

// A PDF matrix for the world transform: y is negated on both sides.
gfx::Matrix Flipped(const TvxPDMatrix& m, double dy) {
  return {m.a, -m.b, -m.c, m.d, m.e, dy};
}

// A resolution as the metafile header's whole dots per inch.
int MetafileDpi(double dpi) {
  return std::isfinite(dpi) && dpi >= 1 ? static_cast<int>(std::lround(std::min(dpi, 1e6))) : 96;
}

}  // namespace

TvxPDImageDevice::TvxPDImageDevice(TStream* outputStream, bool antialias, bool, bool emfPlusDual)
    : outputStream_(outputStream), antialias_(antialias), emfPlusDual_(emfPlusDual) {
  MapCIDCodes = true;
  OmitType3Text = true;
  DrawPerCharacter = true;
  UpsideDown = true;
}

TvxPDImageDevice::~TvxPDImageDevice() = default;

uint8_t TvxPDImageDevice::ComponentToByte(int32_t component) {
  const double v = std::nearbyint(component * (255.0 / 65536.0));
  return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

double TvxPDImageDevice::OpacityToAlpha(double opacity) {
  if (std::isnan(opacity)) return 255;
  return std::clamp(opacity, 0.0, 1.0) * 255;
}

gfx::Argb TvxPDImageDevice::ColorOf(const TvxRGB& rgb, double alpha) const {
  return gfx::MakeArgb(static_cast<uint8_t>(std::nearbyint(alpha)), ComponentToByte(rgb[0]),
                       ComponentToByte(rgb[1]), ComponentToByte(rgb[2]));
}

void TvxPDImageDevice::BeginPage(int32_t, TvxPDState* state) {
  pageWidth_ = state->GetPageWidth();
  pageHeight_ = state->GetPageHeight();
  // A box given upside down or right to left still makes a page of that size.
  const double width = pageWidth_ < 0 ? -pageWidth_ : pageWidth_;
  const double height = pageHeight_ < 0 ? -pageHeight_ : pageHeight_;
  const double frameWidth = std::max(1.0, width);
  const double frameHeight = std::max(1.0, height);
  metafile_.reset();
  if (text_) text_->BeginPage();
  graphics_ = std::make_unique<gfx::RecordingGraphics>(
      emfPlusDual_ ? gfx::MetafileType::EmfPlusDual : gfx::MetafileType::EmfPlusOnly, frameWidth,
      frameHeight, MetafileDpi(resolution_.first), MetafileDpi(resolution_.second), playedOnly_,
      imagesHeld_);
  gfx::RecordingGraphics& g = *graphics_;
  g.SetInterpolationMode(gfx::InterpolationMode::HighQuality);
  g.SetPageUnit(gfx::PageUnit::Pixel);
  g.SetPixelOffsetMode(gfx::PixelOffsetMode::HighQuality);
  g.SetTextContrast(4);
  g.SetPixelOffsetMode(gfx::PixelOffsetMode::Half);

  pen_ = gfx::Pen{};
  fillBrush_ = gfx::SolidBrush{0xFFFFFFFF};
  const gfx::RectF page{0, 0, static_cast<float>(width), static_cast<float>(height)};
  g.FillRectangle(fillBrush_, page);
  gfx::Path pageClip;
  pageClip.AddRectangle(page);
  g.SetClip(pageClip, gfx::CombineMode::Replace);
  if (antialias_) {
    g.SetSmoothingMode(gfx::SmoothingMode::AntiAlias);
    g.SetTextRenderingHint(gfx::TextRenderingHint::AntiAlias);
  } else {
    g.SetTextRenderingHint(gfx::TextRenderingHint::SingleBitPerPixel);
    g.SetSmoothingMode(gfx::SmoothingMode::HighQuality);
  }
  savedStates_.clear();
  textClip_.reset();
  fillAlpha_ = strokeAlpha_ = 255;
  transformSet_ = false;
  UpdateMatrix(state, state->GetCTM());
  pageStart_ = g.Save();
}

void TvxPDImageDevice::EndPage() {
  if (!graphics_) return;
  savedStates_.clear();
  pageStart_.reset();
  transformSet_ = false;
  std::unique_ptr<gfx::RecordingGraphics> graphics = std::move(graphics_);
  metafile_ = graphics->Finish();
  if (outputStream_) {
    const Bytes& bytes = metafile_->Data();
    outputStream_->SetPosition(0);
    outputStream_->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
}

void TvxPDImageDevice::SaveState(TvxPDState*) {
  if (graphics_) savedStates_.push_back(graphics_->Save());
}

void TvxPDImageDevice::RestoreState(TvxPDState* state) {
  if (graphics_ && !savedStates_.empty()) {
    graphics_->Restore(savedStates_.back());
    savedStates_.pop_back();
  }
  // The pen and the brush are not part of the saved graphics state: the state's settings go
  // back onto them.
  UpdateAll(state);
}

void TvxPDImageDevice::BeginAnnotationAppearance(TvxPDState* state) {
  while (!savedStates_.empty()) RestoreState(state);
  textClip_.reset();
  // Back to the page's own clip and transform: a clip or matrix the content left in force
  // outside any q must not hide or move the appearance.
  if (graphics_ && pageStart_) {
    graphics_->Restore(*pageStart_);
    pageStart_ = graphics_->Save();
  }
}

void TvxPDImageDevice::UpdateMatrix(TvxPDState* state, const TvxPDMatrix& matrix) {
  if (!graphics_) return;
  TvxPDMatrix m = matrix;
  // Pages placed entirely below the origin: the box's top moves them back onto the page.
  if (m.f < 0 && state->GetBoxY2() < 0) m.f += state->GetBoxY2();
  if (!transformSet_) {
    transformSet_ = true;
    graphics_->SetWorldTransform(Flipped(m, pageHeight_ - m.f));
  } else {
    graphics_->MultiplyWorldTransform(Flipped(m, -m.f), gfx::MatrixOrder::Prepend);
  }
}

void TvxPDImageDevice::UpdateLineJoin(TvxPDState* state) {
  switch (state->GetLineJoin()) {
    case 0:
      pen_.join = gfx::LineJoin::Miter;
      break;
    case 1:
      pen_.join = gfx::LineJoin::Round;
      break;
    case 2:
      pen_.join = gfx::LineJoin::Bevel;
      break;
    default:
      break;
  }
}

void TvxPDImageDevice::UpdateLineCap(TvxPDState* state) {
  using gfx::DashCap;
  using gfx::LineCap;
  switch (state->GetLineCap()) {
    case 0:
      pen_.SetLineCap(LineCap::Flat, LineCap::Flat, DashCap::Flat);
      break;
    case 1:
      pen_.SetLineCap(LineCap::Round, LineCap::Round, DashCap::Round);
      break;
    case 2:
      pen_.SetLineCap(LineCap::Square, LineCap::Square, DashCap::Round);
      break;
    default:
      break;
  }
}

void TvxPDImageDevice::UpdateMiterLimit(TvxPDState* state) {
  pen_.miterLimit = static_cast<float>(state->GetMiterLimit());
}

void TvxPDImageDevice::UpdateLineWidth(TvxPDState* state) {
  pen_.width = static_cast<float>(state->GetLineWidth());
}

void TvxPDImageDevice::UpdateFillColor(TvxPDState* state) {
  TvxRGB rgb{};
  state->GetFillRGB(rgb);
  fillBrush_.color = ColorOf(rgb, fillAlpha_);
}

void TvxPDImageDevice::UpdateStrokeColor(TvxPDState* state) {
  TvxRGB rgb{};
  state->GetStrokeRGB(rgb);
  pen_.color = ColorOf(rgb, strokeAlpha_);
}

void TvxPDImageDevice::UpdateFillOpacity(TvxPDState* state) {
  fillAlpha_ = OpacityToAlpha(state->GetFillOpacity());
  UpdateFillColor(state);
}

void TvxPDImageDevice::UpdateStrokeOpacity(TvxPDState* state) {
  strokeAlpha_ = OpacityToAlpha(state->GetStrokeOpacity());
  UpdateStrokeColor(state);
}

gfx::Path TvxPDImageDevice::BuildPath(const TvxPDState& state, gfx::FillMode mode) {
  gfx::Path path(mode);
  const TvxPDPath& source = state.GetPath();
  const int32_t count = source.GetSubPathCount();
  for (int32_t s = 0; s < count; ++s) {
    const TvxPDSubPath* sub = source.GetSubPath(s);
    path.StartFigure();
    int32_t i = 0;
    for (int32_t segment = 0; segment < sub->GetSegmentCount(); ++segment) {
      if (sub->IsCurve(i + 1)) {
        path.AddBezier(Flip(sub->GetX(i), sub->GetY(i)), Flip(sub->GetX(i + 1), sub->GetY(i + 1)),
                       Flip(sub->GetX(i + 2), sub->GetY(i + 2)),
                       Flip(sub->GetX(i + 3), sub->GetY(i + 3)));
        i += 3;
      } else {
        path.AddLine(Flip(sub->GetX(i), sub->GetY(i)), Flip(sub->GetX(i + 1), sub->GetY(i + 1)));
        i += 1;
      }
    }
  }
  // A closed subpath already ends at its first point; only the last figure is closed.
  if (count > 0 && source.GetSubPath(count - 1)->IsClosed()) path.CloseFigure();
  return path;
}

void TvxPDImageDevice::ApplyDashPattern(const TvxPDState& state) {
  const TvxDashArray& dash = state.GetLineDash();
  if (dash.empty()) {
    pen_.dashStyle = gfx::DashStyle::Solid;
    pen_.dashes.clear();
    pen_.dashOffset = 0;
    return;
  }
  // The pen measures dashes in line widths once the line is wider than one unit.
  const double width = state.GetLineWidth();
  const double unit = width > 1 ? width : 1;
  std::vector<float> lengths;
  lengths.reserve(dash.size() * 2);
  for (float d : dash) lengths.push_back(d == 0 ? 0.1f : static_cast<float>(d / unit));
  if (dash.size() % 2 == 1) lengths.insert(lengths.end(), lengths.begin(), lengths.end());
  pen_.SetDashPattern(std::move(lengths));
  pen_.dashOffset = static_cast<float>(state.GetDashPhase() / unit);
}

void TvxPDImageDevice::Stroke(TvxPDState* state) {
  if (!graphics_) return;
  ApplyDashPattern(*state);
  graphics_->DrawPath(pen_, BuildPath(*state, gfx::FillMode::Alternate));
}

void TvxPDImageDevice::Fill(TvxPDState* state) {
  if (graphics_) graphics_->FillPath(fillBrush_, BuildPath(*state, gfx::FillMode::Winding));
}

void TvxPDImageDevice::EoFill(TvxPDState* state) {
  if (graphics_) graphics_->FillPath(fillBrush_, BuildPath(*state, gfx::FillMode::Alternate));
}

void TvxPDImageDevice::Clip(TvxPDState* state) {
  if (graphics_)
    graphics_->SetClip(BuildPath(*state, gfx::FillMode::Winding), gfx::CombineMode::Intersect);
}

void TvxPDImageDevice::EoClip(TvxPDState* state) {
  if (graphics_)
    graphics_->SetClip(BuildPath(*state, gfx::FillMode::Alternate), gfx::CombineMode::Intersect);
}

void TvxPDImageDevice::StrokeAndClip(TvxPDState* state) {
  if (!graphics_) return;
  ApplyDashPattern(*state);
  const gfx::Path path = BuildPath(*state, gfx::FillMode::Alternate);
  graphics_->DrawPath(pen_, path);
  graphics_->SetClip(path, gfx::CombineMode::Replace);
}

void TvxPDImageDevice::DrawForm(TvxPDState* state, TvxPDForm* form) {
  if (!form || !graphics_) return;
  const gfx::RecordingGraphics::StateToken token = graphics_->Save();
  // Restoring the form's save also drops whatever the form saved and left open.
  const size_t openSaves = savedStates_.size();
  // A text object the form leaves open adds nothing to the clip; one open around the form
  // goes on collecting after it.
  std::optional<gfx::Path> outerText = std::move(textClip_);
  textClip_.reset();
  TvxScopeExit restore([&] {
    textClip_ = std::move(outerText);
    if (!graphics_) return;
    graphics_->Restore(token);
    savedStates_.resize(std::min(openSaves, savedStates_.size()));
  });
  if (std::optional<TvxPDMatrix> m = form->GetMatrix()) UpdateMatrix(state, *m);
  // The box clips in form space, within the clip already in force: a form drawn inside a
  // clipped area stays inside it. A box of no area leaves nothing of the form.
  if (const std::optional<TvxPDRect> box = form->GetClipBox()) {
    const double left = std::min(box->GetLeft(), box->GetRight());
    const double top = std::max(box->GetBottom(), box->GetTop());
    graphics_->SetClip(
        gfx::RectF{static_cast<float>(left), static_cast<float>(-top),
                   static_cast<float>(box->Width()), static_cast<float>(box->Height())},
        gfx::CombineMode::Intersect);
  }
  RunForm(state, form);
}

}  // namespace vx
