#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/color_space.h"
#include "engine/render/export_device.h"
#include "platform/graphics/drawing.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/metafile_recorder.h"
#include "platform/graphics/path.h"

namespace vx {

class TStream;
class TvxPDImage;
class TvxSharedImages;
class TvxTextPainter;
struct TvxGlyphDraw;

// Records one page as an EMF+ metafile through the graphics layer: paths, fills, strokes,
// clips, opacities and forms. Geometry goes to the graphics layer in PDF user space with y
// negated; the world transform, built from the state's matrices, maps it to device pixels.
class TvxPDImageDevice : public TvxPDExportDevice {
 public:
  // `outputStream` (not owned, may be null) receives the metafile's bytes at EndPage.
  TvxPDImageDevice(TStream* outputStream, bool antialias, bool unused, bool emfPlusDual);
  ~TvxPDImageDevice() override;

  // The painter of the document's text, shared by its pages, with the document's installed-font
  // list. Without one the device makes its own, on the installed families.
  void SetTextPainter(std::shared_ptr<TvxTextPainter> painter) { text_ = std::move(painter); }
  // Decoded images shared with the document's other pages; only for a recording that holds
  // its images (SetPlayedOnly), whose image records, unlike a saved file's, may name one
  // image drawn twice.
  void SetSharedImages(std::shared_ptr<TvxSharedImages> images) {
    sharedImages_ = std::move(images);
  }
  // Pages recorded only to be played, never saved, and with `imagesHeld` played from the
  // metafile object alone: see gfx::RecordingGraphics.
  void SetPlayedOnly(bool playedOnly, bool imagesHeld = false) {
    playedOnly_ = playedOnly;
    imagesHeld_ = imagesHeld;
  }
  // The finished recording of the page; null before EndPage.
  const gfx::MetafilePtr& GetMetafile() const { return metafile_; }

  bool CheckPageSlice(TvxPDPage* page, int32_t rotation, double horzDpi, double vertDpi,
                      bool useMediaBox, bool crop, double x, double y, double width,
                      double height) override {
    resolution_ = {horzDpi, vertDpi};  // the size of the page's pixels, for the metafile header
    return true;
  }
  void BeginPage(int32_t pageNumber, TvxPDState* state) override;
  void EndPage() override;
  void SaveState(TvxPDState* state) override;
  void RestoreState(TvxPDState* state) override;
  void UpdateMatrix(TvxPDState* state, const TvxPDMatrix& matrix) override;
  void UpdateFlatness(TvxPDState* state) override {}
  void UpdateLineJoin(TvxPDState* state) override;
  void UpdateLineCap(TvxPDState* state) override;
  void UpdateMiterLimit(TvxPDState* state) override;
  void UpdateLineWidth(TvxPDState* state) override;
  void UpdateFillColor(TvxPDState* state) override;
  void UpdateStrokeColor(TvxPDState* state) override;
  void UpdateFillOpacity(TvxPDState* state) override;
  void UpdateStrokeOpacity(TvxPDState* state) override;
  void UpdateTextMatrix(TvxPDState* state) override {}
  void UpdateTextPosition(TvxPDState* state) override {}
  void Stroke(TvxPDState* state) override;
  void Fill(TvxPDState* state) override;
  void EoFill(TvxPDState* state) override;
  void Clip(TvxPDState* state) override;
  void EoClip(TvxPDState* state) override;
  void StrokeAndClip(TvxPDState* state) override;
  bool BeginType3Char(TvxPDState* state, uint16_t code, double x, double y, double dx, double dy,
                      const TvxUnicodes& unicodes, uint32_t reserved) override {
    return false;
  }
  // Glyphs shown in a clipping render mode are collected over the text object and clip at
  // its end (image_device_text.cpp).
  void BeginTextObject(TvxPDState* state) override;
  void EndTextObject(TvxPDState* state) override;
  void DrawForm(TvxPDState* state, TvxPDForm* form) override;
  void BeginAnnotationAppearance(TvxPDState* state) override;

  // Text (image_device_text.cpp): glyph outlines of embedded programs or installed fonts,
  // filled and stroked as the render mode says.
  void UpdateFont(TvxPDState* state) override;
  void DrawChar(TvxPDState* state, uint16_t code, double x, double y, double dx, double dy,
                std::string_view glyphName) override;
  // Images (image_device_images.cpp): a JPEG handed on still encoded, or 32-bit pixels.
  void DrawImage(TvxPDState* state, TvxPDImage* image) override;

  // The state's path as a graphics path: (x, -y) in single precision, Béziers where the
  // subpath has control points, only the last figure closed when its subpath is.
  static gfx::Path BuildPath(const TvxPDState& state, gfx::FillMode mode);
  // The pen's dash from the state's dash array and phase.
  void ApplyDashPattern(const TvxPDState& state);

  // A 16.16 colour component as a byte (rounded half to even, clamped to 0..255).
  static uint8_t ComponentToByte(int32_t component);
  // An opacity as an alpha value 0..255 (clamped; not a number counts as opaque).
  static double OpacityToAlpha(double opacity);

 protected:
  // What the text and image drawing builds on: the graphics being recorded (null outside a
  // page), the fill brush, the pen and the two opacities (0..255).
  gfx::RecordingGraphics* Graphics() { return graphics_.get(); }
  const gfx::SolidBrush& FillBrush() const { return fillBrush_; }
  gfx::Pen& StrokePen() { return pen_; }
  double FillAlpha() const { return fillAlpha_; }
  double StrokeAlpha() const { return strokeAlpha_; }

 private:
  gfx::Argb ColorOf(const TvxRGB& rgb, double alpha) const;
  // The image decoded for drawing with that fill colour (`opaque`: at full opacity), or the
  // one shared; null when it does not decode.
  gfx::ImagePtr ImageFor(TvxPDImage& image, const TvxRGB& fill, bool opaque);
  void AddToTextClip(const TvxGlyphDraw& glyph);

  TStream* outputStream_;
  bool antialias_;
  bool emfPlusDual_;
  bool playedOnly_ = false;
  bool imagesHeld_ = false;
  std::unique_ptr<gfx::RecordingGraphics> graphics_;
  gfx::MetafilePtr metafile_;
  gfx::Pen pen_;
  gfx::SolidBrush fillBrush_;
  double fillAlpha_ = 255, strokeAlpha_ = 255;
  bool transformSet_ = false;
  double pageWidth_ = 0, pageHeight_ = 0;
  std::pair<double, double> resolution_{96, 96};
  std::vector<gfx::RecordingGraphics::StateToken> savedStates_;
  // Saved once the page's clip and transform are set, before its content runs.
  std::optional<gfx::RecordingGraphics::StateToken> pageStart_;
  // The page's fonts and the character being drawn (kept to reuse its storage).
  std::shared_ptr<TvxTextPainter> text_;
  std::shared_ptr<TvxSharedImages> sharedImages_;
  std::unique_ptr<TvxGlyphDraw> glyph_;
  // The outlines of the glyphs shown in a clipping mode in the open text object, in device
  // pixels; none when no such glyph was shown.
  std::optional<gfx::Path> textClip_;
};

}  // namespace vx
