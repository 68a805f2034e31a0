#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/limits.h"
#include "engine/base/object.h"
#include "engine/base/recursion_guard.h"
#include "engine/render/matrix.h"

namespace vx {

class TvxPDForm;
class TvxPDImage;
class TvxPDPage;
class TvxPDState;

// Forms (and annotation appearances) drawn inside one another nest at most this deep.
inline constexpr int kMaxFormDepth = limits::kFormDepth;

// The work one page may do, its forms, glyph procedures and appearances included: operators
// run and content streams started (a form drawing another twice, thirty deep, would otherwise
// run a billion times). Real pages stay far below both; past either, the rest of the page's
// content is skipped and the page is still written.
inline constexpr int64_t kMaxPageOperators = limits::kPageOperators;
inline constexpr int64_t kMaxPageStreamRuns = limits::kPageStreamRuns;
inline constexpr int64_t kMaxPageImagePixels = limits::kPageImagePixels;

// UTF-16 code units.
using TvxUnicodes = std::vector<uint16_t>;

// What the interpreter tells a renderer: state changes, painting, text, images and forms.
// Every operation but a handful does nothing here, so a device overrides only what it can
// render. The state passed in is the live state of the running content stream; a device
// reads it during the call and never keeps it.
class TvxPDExportDevice : public TvxObject {
 public:
  TvxPDExportDevice() = default;
  TvxPDExportDevice(const TvxPDExportDevice&) = delete;
  TvxPDExportDevice& operator=(const TvxPDExportDevice&) = delete;

  // Called at the start of every content stream with the state's CTM: keeps a copy and its
  // inverse (the identity for a singular matrix).
  virtual void SetDefaultMatrix(const TvxPDMatrix& matrix);
  // Once per page before anything else; false means the page is not drawn at all. x, y,
  // width and height are -1 for the whole page.
  virtual bool CheckPageSlice(TvxPDPage* page, int32_t rotation, double horzDpi, double vertDpi,
                              bool useMediaBox, bool crop, double x, double y, double width,
                              double height) {
    return true;
  }
  virtual void BeginPage(int32_t pageNumber, TvxPDState* state) {}
  // The last call of every page that began, also when drawing failed.
  virtual void EndPage() {}
  virtual void ReservedPageOperation() {}
  virtual void DeviceToUser(double x, double y, double& ux, double& uy);
  // Adds 0.5 to each coordinate (no truncation).
  virtual void UserToDevice(double x, double y, double& dx, double& dy);
  virtual void SaveState(TvxPDState* state) {}
  virtual void RestoreState(TvxPDState* state) {}
  // The seventeen updates from UpdateLineDash to ReservedStateUpdate, fill colour before the
  // stroke colour space.
  virtual void UpdateAll(TvxPDState* state);
  // The state's CTM already includes `matrix`, the factor just concatenated.
  virtual void UpdateMatrix(TvxPDState* state, const TvxPDMatrix& matrix) {}
  virtual void UpdateLineDash(TvxPDState* state) {}
  virtual void UpdateFlatness(TvxPDState* state) {}
  virtual void UpdateLineJoin(TvxPDState* state) {}
  virtual void UpdateLineCap(TvxPDState* state) {}
  virtual void UpdateMiterLimit(TvxPDState* state) {}
  virtual void UpdateLineWidth(TvxPDState* state) {}
  virtual void ReservedLineUpdate(TvxPDState* state) {}
  virtual void UpdateFillColorSpace(TvxPDState* state) {}
  virtual void UpdateStrokeColorSpace(TvxPDState* state) {}
  virtual void UpdateFillColor(TvxPDState* state) {}
  virtual void UpdateStrokeColor(TvxPDState* state) {}
  virtual void ReservedColorUpdate(TvxPDState* state) {}
  virtual void UpdateFillOpacity(TvxPDState* state) {}
  virtual void UpdateStrokeOpacity(TvxPDState* state) {}
  virtual void ReservedFillUpdate(TvxPDState* state) {}
  virtual void ReservedStrokeUpdate(TvxPDState* state) {}
  virtual void ReservedStateUpdate(TvxPDState* state) {}
  virtual void ReservedTextUpdate() {}
  virtual void UpdateFont(TvxPDState* state) {}
  virtual void UpdateTextMatrix(TvxPDState* state) {}
  virtual void UpdateCharSpacing(TvxPDState* state) {}
  virtual void UpdateRenderMode(TvxPDState* state) {}
  virtual void UpdateRise(TvxPDState* state) {}
  virtual void UpdateWordSpacing(TvxPDState* state) {}
  virtual void UpdateHorizontalScaling(TvxPDState* state) {}
  virtual void UpdateTextPosition(TvxPDState* state) {}
  // A number inside a TJ array, in thousandths of text space as written.
  virtual void UpdateTextShift(TvxPDState* state, double shift) {}
  virtual void Stroke(TvxPDState* state) {}
  virtual void Fill(TvxPDState* state) {}
  virtual void EoFill(TvxPDState* state) {}
  virtual void Clip(TvxPDState* state) {}
  virtual void EoClip(TvxPDState* state) {}
  virtual void StrokeAndClip(TvxPDState* state) {}
  virtual void BeginTextShow(TvxPDState* state) {}
  virtual void EndTextShow(TvxPDState* state) {}
  virtual void BeginString(TvxPDState* state, std::string_view bytes) {}
  virtual void EndString(TvxPDState* state) {}
  virtual void DrawChar(TvxPDState* state, uint16_t code, double x, double y, double dx, double dy,
                        std::string_view glyphName) {}
  virtual void ReservedStringOperation() {}
  virtual bool BeginType3Char(TvxPDState* state, uint16_t code, double x, double y, double dx,
                              double dy, const TvxUnicodes& unicodes, uint32_t reserved) {
    return false;
  }
  virtual void EndType3Char() {}
  virtual void EndTextObject(TvxPDState* state) {}
  virtual void DrawImage(TvxPDState* state, TvxPDImage* image) {}
  virtual void DrawForm(TvxPDState* state, TvxPDForm* form) {}
  virtual void BeginAnnotationAppearance(TvxPDState* state) {}
  virtual void DrawString(TvxPDState* state, std::string_view bytes, double x, double y) {}

  // Flags a concrete device sets in its constructor.
  bool MapCIDCodes = false;
  bool OmitType3Text = false;
  bool DrawPerCharacter = false;
  bool UpsideDown = false;

  // Empty until the first SetDefaultMatrix.
  const std::optional<TvxPDMatrix>& GetDefaultMatrix() const { return defaultMatrix_; }
  const std::optional<TvxPDMatrix>& GetDefaultInverseMatrix() const { return defaultInverse_; }

  // The forms being drawn, outermost first: a Do of a form already among them, or one
  // nesting deeper than kMaxFormDepth, is skipped (a form drawing itself would nest without
  // end).
  TvxRecursionGuard& GetFormGuard() { return formGuard_; }

  // The page's work so far (see kMaxPageOperators); a new page starts from nothing.
  void ResetPageWork() { operators_ = streamRuns_ = imagePixels_ = 0; }
  // Each counts one more against the page's budget and says whether it may still be done.
  // Once one is spent no operator may run, so every stream of the page ends.
  bool SpendOperator() {
    return ++operators_ <= kMaxPageOperators && streamRuns_ <= kMaxPageStreamRuns &&
           imagePixels_ <= kMaxPageImagePixels;
  }
  bool SpendStreamRun() { return ++streamRuns_ <= kMaxPageStreamRuns; }
  // An image of `pixels` pixels about to be drawn (kMaxPageImagePixels).
  bool SpendImagePixels(int64_t pixels) {
    // Past the budget nothing more is counted, so the sum cannot overflow.
    if (imagePixels_ > kMaxPageImagePixels) return false;
    imagePixels_ += std::clamp<int64_t>(pixels, 0, kMaxPageImagePixels + 1);
    return imagePixels_ <= kMaxPageImagePixels;
  }
  int64_t GetOperatorCount() const { return operators_; }
  int64_t GetStreamRunCount() const { return streamRuns_; }

 private:
  std::optional<TvxPDMatrix> defaultInverse_;
  std::optional<TvxPDMatrix> defaultMatrix_;
  TvxRecursionGuard formGuard_{kMaxFormDepth};
  int64_t operators_ = 0;
  int64_t streamRuns_ = 0;
  int64_t imagePixels_ = 0;
};

}  // namespace vx
