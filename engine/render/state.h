#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/color_space.h"
#include "engine/render/matrix.h"
#include "engine/render/path.h"

namespace vx {

class TvxPDFont;
class TvxPDRect;

// The dash lengths, in user space units.
using TvxDashArray = std::vector<float>;

// The graphics and text state of one content-stream run. States saved by q form a chain that
// each state owns below it; a form or an appearance runs on a copy with an empty chain, so
// its Q can never reach the caller's saved states.
class TvxPDState {
 public:
  // The first state of a page: maps `box` (0 0 850 1191 when null) to device pixels at the
  // given resolutions, turned by `rotation` (0, 90, 180 or 270; anything else counts as 0).
  TvxPDState(int32_t rotation, double horzDpi, double vertDpi, const TvxPDRect* box);
  ~TvxPDState();
  TvxPDState(const TvxPDState&) = delete;
  TvxPDState& operator=(const TvxPDState&) = delete;

  static std::unique_ptr<TvxPDState> Create(int32_t rotation, double horzDpi, double vertDpi,
                                            const TvxPDRect* box) {
    return std::make_unique<TvxPDState>(rotation, horzDpi, vertDpi, box);
  }

  // Every value (path included unless `withPath` is false) with no saved chain; colour spaces,
  // font and dash lengths are shared.
  std::unique_ptr<TvxPDState> Copy(bool withPath = true) const;
  // q: a new state linked back to `current`. The path moves into the new state instead of
  // being copied, because Restore hands the current path back anyway.
  static std::unique_ptr<TvxPDState> Save(std::unique_ptr<TvxPDState> current);
  // Q: the saved state, which takes over the current path, current point and text line
  // position; `current` itself when nothing is saved.
  static std::unique_ptr<TvxPDState> Restore(std::unique_ptr<TvxPDState> current);
  bool HasSavedState() const { return saved_ != nullptr; }
  // The number of states saved below this one.
  int32_t GetSaveDepth() const { return saveDepth_; }

  // CTM := m x CTM, every entry then clamped to +-1e10 (NaN to -1e10).
  void ConcatMatrix(const TvxPDMatrix& m);
  const TvxPDMatrix& GetCTM() const { return ctm_; }
  void SetCTM(const TvxPDMatrix& m) { ctm_ = m; }
  const TvxPDMatrix& GetTextMatrix() const { return textMatrix_; }
  void SetTextMatrix(const TvxPDMatrix& m) { textMatrix_ = m; }

  // Path, in user space. MoveTo and LineTo move a negative y by the box's top when that is
  // negative too (pages placed entirely below the origin).
  void ClearPath() { path_.Clear(); }
  void MoveTo(double x, double y);
  void LineTo(double x, double y);
  void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
  void ClosePath();
  bool IsPath() const { return path_.IsPath(); }
  bool IsCurrentPoint() const { return path_.IsCurrentPoint(); }
  // The path's current point. Kept apart from the text position: path operators inside a text
  // object do not move the text.
  double GetPathX() const { return pathX_; }
  double GetPathY() const { return pathY_; }
  const TvxPDPath& GetPath() const { return path_; }
  void SetPath(TvxPDPath path) { path_ = std::move(path); }

  // Colour. Spaces are immutable and shared by the states (and resources) that use them;
  // both start as DeviceGray.
  void SetFillColorSpace(TvxColorSpaceRef space) { fillSpace_ = std::move(space); }
  void SetStrokeColorSpace(TvxColorSpaceRef space) { strokeSpace_ = std::move(space); }
  const TvxPDColorSpace* GetFillColorSpace() const { return fillSpace_.get(); }
  const TvxPDColorSpace* GetStrokeColorSpace() const { return strokeSpace_.get(); }
  void SetFillColor(const TvxColorComponents& c) { fillColor_ = c; }
  void SetStrokeColor(const TvxColorComponents& c) { strokeColor_ = c; }
  const TvxColorComponents& GetFillColor() const { return fillColor_; }
  const TvxColorComponents& GetStrokeColor() const { return strokeColor_; }
  // The colours as RGB: through the colour space, or without one the first three fill
  // components as they are (the stroke: black).
  void GetFillRGB(TvxRGB& rgb) const;
  void GetStrokeRGB(TvxRGB& rgb) const;
  // Patterns are not drawn: these only ever hold null.
  void SetFillPattern(const void* p) { fillPattern_ = p; }
  void SetStrokePattern(const void* p) { strokePattern_ = p; }
  const void* GetFillPattern() const { return fillPattern_; }
  const void* GetStrokePattern() const { return strokePattern_; }

  // Line.
  void SetLineWidth(double v) { lineWidth_ = v; }
  void SetLineCap(int32_t v) { lineCap_ = v; }
  void SetLineJoin(int32_t v) { lineJoin_ = v; }
  void SetMiterLimit(double v) { miterLimit_ = v; }
  void SetFlatness(double v) { flatness_ = v; }
  void SetLineDash(const TvxDashArray& dash, double phase);
  double GetLineWidth() const { return lineWidth_; }
  int32_t GetLineCap() const { return lineCap_; }
  int32_t GetLineJoin() const { return lineJoin_; }
  double GetMiterLimit() const { return miterLimit_; }
  double GetFlatness() const { return flatness_; }
  const TvxDashArray& GetLineDash() const { return dash_ ? *dash_ : kNoDash; }
  int32_t GetDashCount() const { return static_cast<int32_t>(GetLineDash().size()); }
  double GetDashPhase() const { return dashPhase_; }

  // Opacity, as read (not clamped).
  void SetFillOpacity(double v) { fillOpacity_ = v; }
  void SetStrokeOpacity(double v) { strokeOpacity_ = v; }
  double GetFillOpacity() const { return fillOpacity_; }
  double GetStrokeOpacity() const { return strokeOpacity_; }

  // Text.
  void SetFont(TvxPDFont* font) { font_ = font; }
  TvxPDFont* GetFont() const { return font_; }
  void SetFontSize(double v) { fontSize_ = v; }
  double GetFontSize() const { return fontSize_; }
  void SetCharSpacing(double v) { charSpacing_ = v; }
  double GetCharSpacing() const { return charSpacing_; }
  void SetWordSpacing(double v) { wordSpacing_ = v; }
  double GetWordSpacing() const { return wordSpacing_; }
  // Tz / 100.
  void SetHorizontalScaling(double v) { horizontalScaling_ = v; }
  double GetHorizontalScaling() const { return horizontalScaling_; }
  void SetLeading(double v) { leading_ = v; }
  double GetLeading() const { return leading_; }
  void SetRenderMode(double v) { renderMode_ = v; }
  double GetRenderMode() const { return renderMode_; }
  void SetRise(double v) { rise_ = v; }
  double GetRise() const { return rise_; }
  // Text line start := current point := (x, y), with the negative-box y rule.
  void SetTextLinePosition(double x, double y);
  double GetTextLineX() const { return textLineX_; }
  double GetTextLineY() const { return textLineY_; }
  void AdvanceTextPosition(double dx, double dy) {
    curX_ += dx;
    curY_ += dy;
  }
  void ShiftTextPosition(double dx, double dy) { AdvanceTextPosition(dx, dy); }

  // The text position, in text space.
  double GetCurX() const { return curX_; }
  double GetCurY() const { return curY_; }
  void SetCurX(double v) { curX_ = v; }
  void SetCurY(double v) { curY_ = v; }

  // The page box in device pixels and in user space (normalised: x1 <= x2, y1 <= y2).
  double GetPageWidth() const { return pageWidth_; }
  double GetPageHeight() const { return pageHeight_; }
  void SetPageWidth(double v) { pageWidth_ = v; }
  void SetPageHeight(double v) { pageHeight_ = v; }
  double GetBoxX1() const { return x1_; }
  double GetBoxY1() const { return y1_; }
  double GetBoxX2() const { return x2_; }
  double GetBoxY2() const { return y2_; }
  double GetHorzDpi() const { return horzDpi_; }
  double GetVertDpi() const { return vertDpi_; }
  int32_t GetRotation() const { return rotation_; }
  int32_t GetPageNumber() const { return pageNumber_; }
  void SetPageNumber(int32_t n) { pageNumber_ = n; }

 private:
  struct CopyTag {};

 public:
  TvxPDState(CopyTag, const TvxPDState& from, bool withPath);

 private:
  double RuleY(double y) const { return (y < 0 && y2_ < 0) ? y + y2_ : y; }

  TvxPDPath path_;
  int32_t lineJoin_ = 0;
  // Shared between saved states: q copies no dash lengths.
  std::shared_ptr<const TvxDashArray> dash_;
  static inline const TvxDashArray kNoDash{};
  double dashPhase_ = 0;
  double lineWidth_ = 1.0;
  int32_t lineCap_ = 0;
  double miterLimit_ = 10.0;
  double fillOpacity_ = 1.0;
  double flatness_ = 1.0;
  double vertDpi_ = 72, horzDpi_ = 72;
  double pageWidth_ = 0, pageHeight_ = 0;
  double x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
  double textLineX_ = 0, textLineY_ = 0;
  double curX_ = 0, curY_ = 0;
  double pathX_ = 0, pathY_ = 0;
  TvxPDMatrix ctm_;
  TvxPDMatrix textMatrix_;
  double fontSize_ = 0;
  TvxPDFont* font_ = nullptr;
  double wordSpacing_ = 0;
  double charSpacing_ = 0;
  double horizontalScaling_ = 1.0;
  double renderMode_ = 0;
  double leading_ = 0;
  double strokeOpacity_ = 1.0;
  const void* fillPattern_ = nullptr;
  TvxColorSpaceRef strokeSpace_;
  TvxColorSpaceRef fillSpace_;
  TvxColorComponents fillColor_{};
  TvxColorComponents strokeColor_{};
  const void* strokePattern_ = nullptr;
  double rise_ = 0;
  std::unique_ptr<TvxPDState> saved_;
  int32_t saveDepth_ = 0;
  int32_t rotation_ = 0;
  int32_t pageNumber_ = 0;
};

}  // namespace vx
