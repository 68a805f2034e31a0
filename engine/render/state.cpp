/*
 * Sets up a page's first state by mapping its box to device pixels, then keeps the q/Q chain. Save
 * pushes the current state beneath a new one and Restore pops it back, carrying over the path and
 * the path and text positions. Copy gives forms and appearances a state with no chain. Path
 * operators record their own current point apart from the text position, and ConcatMatrix keeps
 * the CTM finite by clamping it. Save and Restore take the owning pointer, and the caller must
 * carry on with the one they return.
 */
#include "engine/render/state.h"

#include <cmath>
#include <utility>

#include "engine/model/rect.h"

namespace vx {

// Example: rotation 0, 144 dpi both ways, box 0 0 850 1191 gives sx = sy = 2, CTM {2, 0, 0, 2, 0,
// 0} and a 1700 by 2382 pixel page.
TvxPDState::TvxPDState(int32_t rotation, double horzDpi, double vertDpi, const TvxPDRect* box)
    : vertDpi_(vertDpi),
      horzDpi_(horzDpi),
      strokeSpace_(DeviceGraySpace()),
      fillSpace_(DeviceGraySpace()),
      rotation_(rotation) {
  if (box) {
    x1_ = box->GetLeft();
    y1_ = box->GetBottom();
    x2_ = box->GetRight();
    y2_ = box->GetTop();
    // After the swaps the width and height below are never negative, and y2_ holds the top that
    // RuleY tests.
    if (x1_ > x2_) std::swap(x1_, x2_);
    if (y1_ > y2_) std::swap(y1_, y2_);
  } else {
    // x1_ and y1_ keep their default 0.
    x2_ = 850;
    y2_ = 1191;
  }
  const double sx = horzDpi / 72.0;
  const double sy = vertDpi / 72.0;
  const double w = x2_ - x1_;
  const double h = y2_ - y1_;
  switch (rotation) {
    // At 90 and 270 degrees the device width comes from the box height and the device height from
    // its width.
    case 90:
      ctm_ = {0, -sy, sx, 0, -sx * y1_, sy * x2_};
      pageWidth_ = h * sx;
      pageHeight_ = w * sy;
      break;
    case 180:
      ctm_ = {-sx, 0, 0, -sy, sx * x2_, sy * y2_};
      pageWidth_ = w * sx;
      pageHeight_ = h * sy;
      break;
    case 270:
      ctm_ = {0, sy, -sx, 0, sx * y2_, -sy * x1_};
      pageWidth_ = h * sx;
      pageHeight_ = w * sy;
      break;
    default:
      ctm_ = {sx, 0, 0, sy, -sx * x1_, -sy * y1_};
      pageWidth_ = w * sx;
      pageHeight_ = h * sy;
      break;
  }
}

TvxPDState::~TvxPDState() {
  // Unlink the saved chain iteratively: a file may nest q tens of thousands deep.
  std::unique_ptr<TvxPDState> next = std::move(saved_);
  while (next) next = std::move(next->saved_);
}

// saved_ and saveDepth_ take their defaults, so a copy starts a fresh chain at depth 0; rotation_
// is set to 0, not copied.
TvxPDState::TvxPDState(CopyTag, const TvxPDState& o, bool withPath)
    : path_(withPath ? o.path_ : TvxPDPath()),
      lineJoin_(o.lineJoin_),
      dash_(o.dash_),
      dashPhase_(o.dashPhase_),
      lineWidth_(o.lineWidth_),
      lineCap_(o.lineCap_),
      miterLimit_(o.miterLimit_),
      fillOpacity_(o.fillOpacity_),
      flatness_(o.flatness_),
      vertDpi_(o.vertDpi_),
      horzDpi_(o.horzDpi_),
      pageWidth_(o.pageWidth_),
      pageHeight_(o.pageHeight_),
      x1_(o.x1_),
      y1_(o.y1_),
      x2_(o.x2_),
      y2_(o.y2_),
      textLineX_(o.textLineX_),
      textLineY_(o.textLineY_),
      curX_(o.curX_),
      curY_(o.curY_),
      pathX_(o.pathX_),
      pathY_(o.pathY_),
      ctm_(o.ctm_),
      textMatrix_(o.textMatrix_),
      fontSize_(o.fontSize_),
      font_(o.font_),
      wordSpacing_(o.wordSpacing_),
      charSpacing_(o.charSpacing_),
      horizontalScaling_(o.horizontalScaling_),
      renderMode_(o.renderMode_),
      leading_(o.leading_),
      strokeOpacity_(o.strokeOpacity_),
      fillPattern_(o.fillPattern_),
      strokeSpace_(o.strokeSpace_),
      fillSpace_(o.fillSpace_),
      fillColor_(o.fillColor_),
      strokeColor_(o.strokeColor_),
      strokePattern_(o.strokePattern_),
      rise_(o.rise_),
      rotation_(0),
      pageNumber_(o.pageNumber_) {}

std::unique_ptr<TvxPDState> TvxPDState::Copy(bool withPath) const {
  return std::make_unique<TvxPDState>(CopyTag{}, *this, withPath);
}

std::unique_ptr<TvxPDState> TvxPDState::Save(std::unique_ptr<TvxPDState> current) {
  auto next = std::make_unique<TvxPDState>(CopyTag{}, *current, false);
  next->path_ = std::move(current->path_);
  // The moved-from path is cleared so that the saved state holds a known empty path until Restore
  // gives it the current one.
  current->path_.Clear();
  next->saveDepth_ = current->saveDepth_ + 1;
  next->saved_ = std::move(current);
  return next;
}

std::unique_ptr<TvxPDState> TvxPDState::Restore(std::unique_ptr<TvxPDState> current) {
  // An unbalanced Q with nothing saved leaves the state as it is.
  if (!current->saved_) return current;
  std::unique_ptr<TvxPDState> saved = std::move(current->saved_);
  // Only `current` is freed on return, because its saved_ has already been moved out.
  saved->path_ = std::move(current->path_);
  saved->curX_ = current->curX_;
  saved->curY_ = current->curY_;
  saved->pathX_ = current->pathX_;
  saved->pathY_ = current->pathY_;
  saved->textLineX_ = current->textLineX_;
  saved->textLineY_ = current->textLineY_;
  return saved;
}

namespace {
// Example: 1e12 becomes 1e10, and NaN or -1e12 becomes -1e10.
double Clamp(double v) {
  if (std::isnan(v) || v < -1e10) return -1e10;
  return v > 1e10 ? 1e10 : v;
}
}  // namespace

void TvxPDState::ConcatMatrix(const TvxPDMatrix& m) {
  const TvxPDMatrix r = m.Then(ctm_);
  ctm_ = {Clamp(r.a), Clamp(r.b), Clamp(r.c), Clamp(r.d), Clamp(r.e), Clamp(r.f)};
}

void TvxPDState::MoveTo(double x, double y) {
  // Example: with the box top y2_ = -100, y = -50 becomes -150, while y = 20 stays 20.
  y = RuleY(y);
  path_.MoveTo(x, y);
  pathX_ = x;
  pathY_ = y;
}

void TvxPDState::LineTo(double x, double y) {
  y = RuleY(y);
  path_.LineTo(x, y);
  pathX_ = x;
  pathY_ = y;
}

void TvxPDState::CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  path_.CurveTo(x1, y1, x2, y2, x3, y3);
  // The current point is the curve's end point (x3, y3).
  pathX_ = x3;
  pathY_ = y3;
}

void TvxPDState::ClosePath() {
  path_.ClosePath();
  // After closing, the current point is whatever the path reports as its last point.
  pathX_ = path_.GetLastX();
  pathY_ = path_.GetLastY();
}

void TvxPDState::SetLineDash(const TvxDashArray& dash, double phase) {
  // An empty array is stored as null, so GetLineDash falls back to the shared empty kNoDash. A
  // non-empty one is copied once and then shared by every copy and saved state.
  dash_ = dash.empty() ? nullptr : std::make_shared<const TvxDashArray>(dash);
  dashPhase_ = phase;
}

void TvxPDState::GetFillRGB(TvxRGB& rgb) const {
  if (fillSpace_)
    fillSpace_->GetRGB(fillColor_, rgb);
  else
    rgb = {fillColor_[0], fillColor_[1], fillColor_[2]};
}

void TvxPDState::GetStrokeRGB(TvxRGB& rgb) const {
  if (strokeSpace_)
    strokeSpace_->GetRGB(strokeColor_, rgb);
  else
    rgb = {0, 0, 0};
}

void TvxPDState::SetTextLinePosition(double x, double y) {
  y = RuleY(y);
  // Both the line start and the current text position move, so later Td and T* measure from the
  // line start while showing text moves only the current position.
  textLineX_ = curX_ = x;
  textLineY_ = curY_ = y;
}

}  // namespace vx
