#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/graphics/drawing.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/image.h"
#include "platform/graphics/metafile.h"
#include "platform/graphics/path.h"

namespace vx::gfx {

class EmfFallbackWriter;

// A graphics object that records every call as EMF+ records (and, for a dual metafile, EMF
// records drawing the same in device pixels) into a metafile held in memory. Coordinates are
// world coordinates; the world transform maps them to pixels of the frame.
//
// The pen and the brush are arguments of each drawing call, never part of the graphics state:
// Save/Restore cover the world transform, the clip and the rendering modes.
class RecordingGraphics {
 public:
  // `dpiX`, `dpiY`: the resolution the frame's pixels have, which gives the page its size in
  // the EMF header.
  // `playedOnly`: the recording is played and never saved, so a dual metafile leaves out its
  // EMF records (the player reads the EMF+ ones alone) and stores images as raw pixels rather
  // than compressed; everything else, the drawing and what raises, is as for a saved one.
  // `imagesHeld` (with `playedOnly`): the recording is played from the finished Metafile
  // object, never from its bytes read back, so an image record holds no pixels: it names the
  // image, which the metafile keeps (see Metafile::KnownImageAt).
  RecordingGraphics(MetafileType type, double frameWidth, double frameHeight, int dpiX = 96,
                    int dpiY = 96, bool playedOnly = false, bool imagesHeld = false);
  ~RecordingGraphics();
  RecordingGraphics(const RecordingGraphics&) = delete;
  RecordingGraphics& operator=(const RecordingGraphics&) = delete;

  // Rendering modes.
  void SetInterpolationMode(InterpolationMode mode);
  void SetPageUnit(PageUnit unit);
  void SetPixelOffsetMode(PixelOffsetMode mode);
  void SetTextContrast(uint32_t contrast);
  void SetSmoothingMode(SmoothingMode mode);
  // The glyph convention between recorder and player: a path drawn under a grid-fitting hint
  // (AntiAliasGridFit, SingleBitPerPixelGridFit) is one glyph whose outline is an em high, the
  // font size being in the world transform, so that playback reads the em in pixels from the
  // transform's scale and places the glyph on the pixel grid by it. The hint is set around each
  // such glyph and ended by restoring the state saved before it.
  void SetTextRenderingHint(TextRenderingHint hint);

  // World transform.
  void SetWorldTransform(const Matrix& m);
  void MultiplyWorldTransform(const Matrix& m, MatrixOrder order = MatrixOrder::Prepend);
  void TranslateWorldTransform(double dx, double dy, MatrixOrder order = MatrixOrder::Prepend);
  void ScaleWorldTransform(double sx, double sy, MatrixOrder order = MatrixOrder::Prepend);
  void RotateWorldTransform(double degrees, MatrixOrder order = MatrixOrder::Prepend);
  void ResetWorldTransform();
  // The transform as recorded: the linear elements rounded to single precision on entry (as
  // playback applies them), the translation of SetWorldTransform and MultiplyWorldTransform
  // kept in double precision (playback rounds it).
  const Matrix& GetWorldTransform() const { return world_; }

  // Saved graphics states; Restore with a token also drops the states saved after it.
  using StateToken = uint32_t;
  StateToken Save();
  void Restore(StateToken token);

  // Drawing.
  void FillRectangle(const SolidBrush& brush, const RectF& rect);
  void FillPath(const SolidBrush& brush, const Path& path);
  void DrawPath(const Pen& pen, const Path& path);
  // One glyph under the convention of SetTextRenderingHint: records as Save,
  // SetTextRenderingHint(hint), MultiplyWorldTransform(prepend), FillPath and Restore would
  // write them, in one piece where they fall in one group of records.
  void FillGlyph(const SolidBrush& brush, const Path& glyph, const Matrix& prepend,
                 TextRenderingHint hint);
  void DrawImage(const ImagePtr& image, const RectF& dest, const RectF& source,
                 const ImageAttributes* attributes = nullptr);

  // Clipping (the shape is taken through the world transform in force now).
  void SetClip(const Path& path, CombineMode mode);
  void SetClip(const RectF& rect, CombineMode mode);
  void SetClip(const RectI& rect, CombineMode mode) {
    SetClip(RectF{float(rect.x), float(rect.y), float(rect.width), float(rect.height)}, mode);
  }
  void ResetClip();

  // Ends the recording; the graphics records nothing afterwards.
  MetafilePtr Finish();

 private:
  // One EMF+ record into the pending group of EMF+ records.
  void PlusRecord(uint16_t type, uint16_t flags, const uint8_t* data, size_t size);
  template <class T>
  void PlusValue(uint16_t type, uint16_t flags, const T& value) {
    PlusRecord(type, flags, reinterpret_cast<const uint8_t*>(&value), sizeof value);
  }
  // The pending group is written in place, behind a comment record header that FlushPlus
  // completes, so its records are not copied again. Opens the group when none is open.
  void OpenPlus();
  // `n` more bytes at the end of the recording, zeroed, for a record written in one piece.
  uint8_t* Extend(size_t n);
  // After a record: a group past the size readers expect is closed.
  void EndPlusRecord();
  // Bytes of the pending group's records.
  size_t PendingPlus() const { return plusStart_ == kNoPlus ? 0 : emf_.size() - plusStart_ - 16; }
  void PlusRecord(uint16_t type, uint16_t flags, const Bytes& data) {
    PlusRecord(type, flags, data.data(), data.size());
  }
  // An object record (split into several when large): `head` followed by `tail`.
  void PlusObject(uint8_t slot, uint8_t kind, const Bytes& head, const void* tail = nullptr,
                  size_t tailSize = 0);
  void FlushPlus();
  void WritePath(uint8_t slot, const Path& path);
  void WritePen(const Pen& pen);
  uint8_t ImageSlot(const ImagePtr& image, float alphaFactor);
  // An image object that names `image` rather than holding its pixels.
  void HeldImageObject(uint8_t slot, const ImagePtr& image);
  void TransformRecord(uint16_t type, uint16_t flags, const Matrix& m);
  void CheckOpen() const;
  bool Dual() const { return fallback_ != nullptr; }
  // Images are decoded when recorded, so data that cannot be decoded raises at once.
  bool DecodesImages() const { return type_ == MetafileType::EmfPlusDual; }

  MetafileType type_;
  double frameWidth_, frameHeight_;
  int dpiX_, dpiY_;
  bool playedOnly_;
  bool imagesHeld_;
  Bytes emf_;  // the EMF records written so far, then the pending EMF+ group
  static constexpr size_t kNoPlus = ~size_t{0};
  size_t plusStart_ = kNoPlus;  // where the pending group's comment record starts
  uint32_t emfRecords_ = 0;
  bool finished_ = false;
  Matrix world_;
  struct Saved {
    StateToken token;
    Matrix world;
  };
  std::vector<Saved> saved_;
  StateToken nextToken_ = 0;
  std::optional<Pen> lastPen_;
  bool attributesWritten_ = false;
  struct ImageSlotEntry {
    ImagePtr image;
    float alpha = 1;
  };
  std::vector<ImageSlotEntry> imageSlots_;
  size_t nextImageSlot_ = 0;
  std::vector<Metafile::KnownImage> knownImages_;
  std::unique_ptr<EmfFallbackWriter> fallback_;
};

}  // namespace vx::gfx
