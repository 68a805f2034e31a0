#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/object.h"
#include "engine/render/matrix.h"

namespace vx {

class TvxPDForm;
class TvxPDImage;
class TvxPDPage;
class TvxPDState;
class TvxPageRun;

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
  // BT: a text object begins; ET ends it.
  virtual void BeginTextObject(TvxPDState* state) {}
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

  // The page being drawn (see TvxPageRun); null outside a page.
  TvxPageRun* GetPageRun() const { return pageRun_; }

 protected:
  // What a DrawForm override calls once it has set up its own save, matrix and clip: runs the
  // form's content on a copy of `state` with its own empty save chain (so the form's Q never
  // reaches the caller's saved states) and no current path, within the page's budget and
  // form guard. Exceptions of the content pass through.
  void RunForm(TvxPDState* state, TvxPDForm* form);

 private:
  friend class TvxPageRun;  // attaches itself for the page's time

  std::optional<TvxPDMatrix> defaultInverse_;
  std::optional<TvxPDMatrix> defaultMatrix_;
  TvxPageRun* pageRun_ = nullptr;
};

}  // namespace vx
