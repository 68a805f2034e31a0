#pragma once

// A device that writes one line per call it receives, for tests and `pdfprobe --trace`.
// Not part of the program.
//
// Line format: the operation's name as the device interface spells it, then `key=value`
// fields separated by single blanks. Numbers have at most 10 significant digits (-0 is 0);
// lists are joined by ','. Fields:
//   path=M x,y;L x,y;C x1,y1,x2,y2,x3,y3;Z;...   the current path in user space (Z = closed)
//   ctm=a,b,c,d,e,f                              the state's transformation matrix
//   m=a,b,c,d,e,f                                the matrix an UpdateMatrix call concatenated
//   fill=c1,c2,...@K stroke=...@K                colour components (1.0 = full), as many as
//                                                the colour space has, and its kind code K
//                                                (0 DeviceGray ... 10 Pattern, -1 none)
//   w= cap= join= miter= dash=l1,l2@phase flat=   line parameters
//   ca= CA=                                      fill and stroke opacity
//   size=WxH bytes=N hash=H inline=0|1           an image: size, decoded data byte count and
//                                                FNV-1a 64 hash of those bytes (hex)
//   depth=N                                      the device's save depth after the call
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "engine/render/export_device.h"

namespace vx {

class TvxRecordingDevice : public TvxPDExportDevice {
 public:
  explicit TvxRecordingDevice(std::ostream& out);

  // Throws std::runtime_error on the nth call (1-based) after writing its line; 0 never.
  void SetThrowOnCall(int64_t n) { throwOn_ = n; }
  // Throws on every call to the operation with this name.
  void SetThrowOnOperation(std::string name) { throwOnName_ = std::move(name); }
  int64_t GetCallCount() const { return calls_; }
  // Forms are run (as the image device runs them) unless this is cleared.
  bool RunForms = true;

  bool CheckPageSlice(TvxPDPage* page, int32_t rotation, double horzDpi, double vertDpi,
                      bool useMediaBox, bool crop, double x, double y, double width,
                      double height) override;
  void BeginPage(int32_t pageNumber, TvxPDState* state) override;
  void EndPage() override;
  void ReservedPageOperation() override;
  void SaveState(TvxPDState* state) override;
  void RestoreState(TvxPDState* state) override;
  void UpdateMatrix(TvxPDState* state, const TvxPDMatrix& matrix) override;
  void UpdateLineDash(TvxPDState* state) override;
  void UpdateFlatness(TvxPDState* state) override;
  void UpdateLineJoin(TvxPDState* state) override;
  void UpdateLineCap(TvxPDState* state) override;
  void UpdateMiterLimit(TvxPDState* state) override;
  void UpdateLineWidth(TvxPDState* state) override;
  void ReservedLineUpdate(TvxPDState* state) override;
  void UpdateFillColorSpace(TvxPDState* state) override;
  void UpdateStrokeColorSpace(TvxPDState* state) override;
  void UpdateFillColor(TvxPDState* state) override;
  void UpdateStrokeColor(TvxPDState* state) override;
  void ReservedColorUpdate(TvxPDState* state) override;
  void UpdateFillOpacity(TvxPDState* state) override;
  void UpdateStrokeOpacity(TvxPDState* state) override;
  void ReservedFillUpdate(TvxPDState* state) override;
  void ReservedStrokeUpdate(TvxPDState* state) override;
  void ReservedStateUpdate(TvxPDState* state) override;
  void ReservedTextUpdate() override;
  void UpdateFont(TvxPDState* state) override;
  void UpdateTextMatrix(TvxPDState* state) override;
  void UpdateCharSpacing(TvxPDState* state) override;
  void UpdateRenderMode(TvxPDState* state) override;
  void UpdateRise(TvxPDState* state) override;
  void UpdateWordSpacing(TvxPDState* state) override;
  void UpdateHorizontalScaling(TvxPDState* state) override;
  void UpdateTextPosition(TvxPDState* state) override;
  void UpdateTextShift(TvxPDState* state, double shift) override;
  void Stroke(TvxPDState* state) override;
  void Fill(TvxPDState* state) override;
  void EoFill(TvxPDState* state) override;
  void Clip(TvxPDState* state) override;
  void EoClip(TvxPDState* state) override;
  void StrokeAndClip(TvxPDState* state) override;
  void BeginTextShow(TvxPDState* state) override;
  void EndTextShow(TvxPDState* state) override;
  void BeginString(TvxPDState* state, std::string_view bytes) override;
  void EndString(TvxPDState* state) override;
  void DrawChar(TvxPDState* state, uint16_t code, double x, double y, double dx, double dy,
                std::string_view glyphName) override;
  void ReservedStringOperation() override;
  bool BeginType3Char(TvxPDState* state, uint16_t code, double x, double y, double dx, double dy,
                      const TvxUnicodes& unicodes, uint32_t reserved) override;
  void EndType3Char() override;
  void EndTextObject(TvxPDState* state) override;
  void DrawImage(TvxPDState* state, TvxPDImage* image) override;
  void DrawForm(TvxPDState* state, TvxPDForm* form) override;
  void BeginAnnotationAppearance(TvxPDState* state) override;
  void DrawString(TvxPDState* state, std::string_view bytes, double x, double y) override;

  // A number as the trace writes it.
  static std::string Num(double v);

 private:
  void Line(const std::string& text);
  std::string Path(const TvxPDState* s) const;

  std::ostream& out_;
  int64_t calls_ = 0;
  int64_t throwOn_ = 0;
  std::string throwOnName_;
  int32_t depth_ = 0;
  int32_t floor_ = 0;  // a form's Q never restores below the depth its form began at
};

}  // namespace vx
