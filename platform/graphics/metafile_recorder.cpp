#include "platform/graphics/metafile_recorder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/graphics/emf_fallback.h"
#include "platform/graphics/emf_records.h"
#include "platform/graphics/errors.h"
#include "platform/graphics/png_codec.h"

namespace vx::gfx {
namespace {

using emf::ByteWriter;

// Object-table slots: the drawing path, the pen, the clip path and the image attributes have
// one slot each; images rotate through the rest so that a redrawn image is not stored again.
constexpr uint8_t kPathSlot = 0;
constexpr uint8_t kPenSlot = 1;
constexpr uint8_t kClipSlot = 2;
constexpr uint8_t kAttributesSlot = 3;
constexpr uint8_t kFirstImageSlot = 4;

// A transform as the recorder keeps it: the linear part rounded to single precision, as the
// records carry it, the translation whole. Geometry placed in device pixels from it (the EMF
// fallback records, the clip of text) keeps the exact position of each glyph.
Matrix Kept(const Matrix& m) {
  return {float(m.m11), float(m.m12), float(m.m21), float(m.m22), m.dx, m.dy};
}

// A field of a record built in place, in the byte order ByteWriter writes (the machine's).
template <class T>
uint8_t* Put(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof value);
  return at + sizeof value;
}

uint8_t* PutRect(uint8_t* at, const RectF& r) {
  at = Put(at, r.x);
  at = Put(at, r.y);
  at = Put(at, r.width);
  return Put(at, r.height);
}

// A transform's six elements, as the records carry them.
uint8_t* PutMatrix(uint8_t* at, const Matrix& m) {
  for (double v : {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy}) at = Put(at, float(v));
  return at;
}

// The header of an EMF+ record of `size` bytes of data (a multiple of four).
uint8_t* PutPlusHeader(uint8_t* at, uint16_t type, uint16_t flags, size_t size) {
  at = Put(at, type);
  at = Put(at, flags);
  at = Put(at, uint32_t(12 + size));
  return Put(at, uint32_t(size));
}

// A path object's data: version, point count, flags, the points and their types. The padding
// after the types is left as it is (the callers' records come zeroed).
void PutPathData(uint8_t* at, const Path& path) {
  const size_t points = path.PointCount();
  at = Put(at, emf::kPlusGraphicsVersion);
  at = Put(at, uint32_t(points));
  at = Put(at, path.GetFillMode() == FillMode::Winding ? emf::kPathFlagWinding : uint32_t{0});
  if (points) std::memcpy(at, path.Points().data(), points * sizeof(PointF));
  at += points * sizeof(PointF);
  if (!path.Types().empty()) std::memcpy(at, path.Types().data(), path.Types().size());
}

// The pixels with their alpha multiplied by `alpha` (below 1).
PixelBytes FadedPixels(std::span<const uint32_t> pixels, float alpha) {
  const uint32_t factor = uint32_t(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 256));
  PixelBytes faded(pixels.size() * 4);
  uint32_t* out = reinterpret_cast<uint32_t*>(faded.data());
  for (size_t i = 0; i < pixels.size(); ++i)
    out[i] = (pixels[i] & 0xFFFFFF) | (((pixels[i] >> 24) * factor >> 8) << 24);
  return faded;
}

// Pixels of a pen width measured in world units, for the EMF records.
double DeviceScale(const Matrix& m) {
  return std::sqrt(std::fabs(m.Determinant()));
}

}  // namespace

RecordingGraphics::RecordingGraphics(MetafileType type, double frameWidth, double frameHeight,
                                     int dpiX, int dpiY, bool playedOnly, bool imagesHeld)
    : type_(type),
      frameWidth_(std::fabs(frameWidth)),
      frameHeight_(std::fabs(frameHeight)),
      dpiX_(std::max(1, dpiX)),
      dpiY_(std::max(1, dpiY)),
      playedOnly_(playedOnly),
      imagesHeld_(playedOnly && imagesHeld) {
  if (!std::isfinite(frameWidth_) || !std::isfinite(frameHeight_)) frameWidth_ = frameHeight_ = 0;
  emf_ = TakeSpareRecordingBytes();
  // A page's first recordings, with no spare memory yet, start with room for a text page's
  // records (2 to 4 MB): grown from nothing, their memory would be copied and faulted in
  // afresh about twice over.
  if (playedOnly_ && emf_.capacity() == 0) emf_.reserve(kFirstRecordingBytes);
  // The EMF header; sizes and counts are patched in Finish.
  ByteWriter w(emf_);
  w.U32(emf::kEmrHeader);
  w.U32(108);
  // Frames beyond the header's integer fields keep the largest value there (the exact frame
  // goes into the EMF+ header comment).
  auto field = [](double v) { return int32_t(std::min(v, double(INT32_MAX))); };
  const int32_t right = std::max<int32_t>(0, field(std::ceil(frameWidth_) - 1));
  const int32_t bottom = std::max<int32_t>(0, field(std::ceil(frameHeight_) - 1));
  w.I32(0), w.I32(0), w.I32(right), w.I32(bottom);  // bounds, inclusive device pixels
  w.I32(0), w.I32(0);                               // frame, hundredths of a millimetre
  w.I32(field(std::round(frameWidth_ * 2540.0 / dpiX_)));
  w.I32(field(std::round(frameHeight_ * 2540.0 / dpiY_)));
  w.U32(emf::kEmfSignature);
  w.U32(0x10000);  // version
  w.U32(0);        // bytes
  w.U32(0);        // records
  w.U16(0);        // handles
  w.U16(0);
  w.U32(0), w.U32(0), w.U32(0);  // description, palette
  // A reference device of 25 inches square at the recording resolution.
  w.I32(dpiX_ * 25), w.I32(dpiY_ * 25);
  w.I32(635), w.I32(635);
  w.U32(0), w.U32(0), w.U32(0);  // pixel format, OpenGL
  w.I32(635000), w.I32(635000);
  emfRecords_ = 1;

  Bytes header;
  ByteWriter h(header);
  h.U32(emf::kPlusGraphicsVersion);
  h.U32(1);  // the reference device is a display
  h.U32(uint32_t(dpiX_));
  h.U32(uint32_t(dpiY_));
  PlusRecord(emf::kPlusHeader, type == MetafileType::EmfPlusDual ? emf::kFlagDualFile : 0, header);
  Bytes frame;
  ByteWriter f(frame);
  f.U32(emf::kFrameCommentTag);
  f.Raw(&frameWidth_, 8);
  f.Raw(&frameHeight_, 8);
  PlusRecord(emf::kPlusComment, 0, frame);
  if (type == MetafileType::EmfPlusDual && !playedOnly) {
    FlushPlus();
    fallback_ = std::make_unique<EmfFallbackWriter>(emf_, emfRecords_);
    fallback_->Begin();
  }
  imageSlots_.resize(emf::kObjectSlots - kFirstImageSlot);
}

RecordingGraphics::~RecordingGraphics() = default;

void RecordingGraphics::CheckOpen() const {
  if (finished_) throw EGraphicsError("The metafile recording has ended");
}

uint8_t* RecordingGraphics::Extend(size_t n) {
  const size_t at = emf_.size();
  emf_.resize(at + n);
  return emf_.data() + at;
}

void RecordingGraphics::OpenPlus() {
  if (plusStart_ != kNoPlus) return;
  plusStart_ = emf_.size();
  uint8_t* at = Extend(16);
  at = Put(at, uint32_t{emf::kEmrComment});
  at = Put(at, uint32_t{0});  // sizes, completed by FlushPlus
  at = Put(at, uint32_t{0});
  Put(at, emf::kEmfPlusCommentId);
}

void RecordingGraphics::EndPlusRecord() {
  // Keep each comment record of a sensible size for readers with fixed buffers.
  if (PendingPlus() > 0x10000) FlushPlus();
}

void RecordingGraphics::PlusRecord(uint16_t type, uint16_t flags, const uint8_t* data,
                                   size_t size) {
  CheckOpen();
  OpenPlus();
  const size_t padded = (size + 3) & ~size_t{3};
  uint8_t* at = Extend(12 + padded);  // the padding comes zeroed
  at = Put(at, type);
  at = Put(at, flags);
  at = Put(at, uint32_t(12 + padded));
  at = Put(at, uint32_t(padded));
  if (size) std::memcpy(at, data, size);
  EndPlusRecord();
}

void RecordingGraphics::FlushPlus() {
  if (plusStart_ == kNoPlus) return;
  const size_t pending = PendingPlus();
  ByteWriter w(emf_);
  w.PatchU32(plusStart_ + 4, uint32_t(16 + pending));
  w.PatchU32(plusStart_ + 8, uint32_t(4 + pending));
  plusStart_ = kNoPlus;
  ++emfRecords_;
}

void RecordingGraphics::PlusObject(uint8_t slot, uint8_t kind, const Bytes& head, const void* tail,
                                   size_t tailSize) {
  const uint16_t flags = uint16_t(slot | (kind << 8));
  const size_t total = head.size() + tailSize;
  if (total <= emf::kMaxObjectChunk) {
    if (!tailSize) return PlusRecord(emf::kPlusObject, flags, head);
    Bytes payload = head;
    payload.insert(payload.end(), static_cast<const uint8_t*>(tail),
                   static_cast<const uint8_t*>(tail) + tailSize);
    PlusRecord(emf::kPlusObject, flags, payload);
    return;
  }
  // A large object is split; every part carries the continuation flag and the object's total
  // size, the last one too: readers gather parts until the total has arrived, and some take
  // the size field to be there in every part. Each part goes into a comment record of its own.
  CheckOpen();
  FlushPlus();
  const size_t parts = (total + emf::kMaxObjectChunk - 1) / emf::kMaxObjectChunk;
  emf_.reserve(emf_.size() + total + parts * 36);
  ByteWriter w(emf_);
  // The payload is the head followed by the tail; parts cut across both.
  auto copy = [&](size_t from, size_t n) {
    if (from < head.size()) {
      const size_t k = std::min(n, head.size() - from);
      w.Raw(head.data() + from, k);
      from += k;
      n -= k;
    }
    if (n) w.Raw(static_cast<const uint8_t*>(tail) + (from - head.size()), n);
  };
  for (size_t at = 0; at < total; at += emf::kMaxObjectChunk) {
    const size_t n = std::min(emf::kMaxObjectChunk, total - at);
    const size_t data = 4 + ((n + 3) & ~size_t{3});
    w.U32(emf::kEmrComment);
    w.U32(uint32_t(16 + 12 + data));
    w.U32(uint32_t(4 + 12 + data));
    w.U32(emf::kEmfPlusCommentId);
    w.U16(emf::kPlusObject);
    w.U16(uint16_t(flags | emf::kFlagContinued));
    w.U32(uint32_t(12 + data));
    w.U32(uint32_t(data));
    w.U32(uint32_t(total));
    copy(at, n);
    w.Pad4();
    ++emfRecords_;
  }
}

void RecordingGraphics::WritePath(uint8_t slot, const Path& path) {
  const size_t points = path.PointCount();
  const size_t size = (12 + points * sizeof(PointF) + path.Types().size() + 3) & ~size_t{3};
  if (size <= emf::kMaxObjectChunk) {
    // A path object of the usual size (every glyph's) straight into the pending group, as
    // PlusObject would write it.
    CheckOpen();
    OpenPlus();
    uint8_t* at = Extend(12 + size);  // the padding comes zeroed
    PutPathData(PutPlusHeader(at, emf::kPlusObject, uint16_t(slot | (emf::kObjPath << 8)), size),
                path);
    EndPlusRecord();
    return;
  }
  Bytes payload;
  payload.reserve(12 + path.PointCount() * 9 + 4);
  ByteWriter w(payload);
  w.U32(emf::kPlusGraphicsVersion);
  w.U32(uint32_t(path.PointCount()));
  w.U32(path.GetFillMode() == FillMode::Winding ? emf::kPathFlagWinding : 0);
  w.Raw(path.Points().data(), path.PointCount() * sizeof(PointF));
  w.Raw(path.Types().data(), path.Types().size());
  w.Pad4();
  PlusObject(slot, emf::kObjPath, payload);
}

void RecordingGraphics::WritePen(const Pen& pen) {
  if (lastPen_ && *lastPen_ == pen) return;
  Bytes payload;
  ByteWriter w(payload);
  w.U32(emf::kPlusGraphicsVersion);
  w.U32(0);
  const std::vector<float> dashes = pen.DashLengths();
  uint32_t flags = emf::kPenStartCap | emf::kPenEndCap | emf::kPenJoin | emf::kPenMiterLimit |
                   emf::kPenDashStyle | emf::kPenDashCap | emf::kPenDashOffset;
  if (pen.dashStyle == DashStyle::Custom && !dashes.empty()) flags |= emf::kPenDashLengths;
  w.U32(flags);
  w.U32(0);  // width in world units
  w.F32(pen.width);
  w.I32(int32_t(pen.startCap));
  w.I32(int32_t(pen.endCap));
  w.U32(uint32_t(pen.join));
  w.F32(pen.miterLimit);
  w.I32((flags & emf::kPenDashLengths) || pen.dashStyle != DashStyle::Custom
            ? int32_t(pen.dashStyle)
            : 0);
  w.I32(int32_t(pen.dashCap));
  w.F32(pen.dashOffset);
  if (flags & emf::kPenDashLengths) {
    w.U32(uint32_t(dashes.size()));
    for (float d : dashes) w.F32(d);
  }
  w.U32(emf::kPlusGraphicsVersion);  // the pen's brush
  w.U32(0);
  w.U32(pen.color);
  PlusObject(kPenSlot, emf::kObjPen, payload);
  lastPen_ = pen;
}

uint8_t RecordingGraphics::ImageSlot(const ImagePtr& image, float alpha) {
  for (size_t i = 0; i < imageSlots_.size(); ++i)
    if (imageSlots_[i].image == image && imageSlots_[i].alpha == alpha)
      return uint8_t(kFirstImageSlot + i);
  const size_t index = nextImageSlot_;
  nextImageSlot_ = (nextImageSlot_ + 1) % imageSlots_.size();
  const uint8_t slot = uint8_t(kFirstImageSlot + index);
  if (imagesHeld_) {
    HeldImageObject(slot, alpha < 1.0f ? Image::FromPixelBytes(image->Width(), image->Height(),
                                                               FadedPixels(image->Pixels(), alpha))
                                       : image);
    imageSlots_[index] = {image, alpha};
    return slot;
  }
  // JPEG data is stored as it came. Other pixels go as PNG data into a saved file (readers of
  // EMF+ draw it, and it is a fraction of the size), raw into a recording that is only played.
  // The alpha factor is part of the stored pixels, so every reader draws the same.
  const bool asJpeg = image->IsJpeg() && alpha >= 1.0f;
  const bool compressed = asJpeg || !playedOnly_;
  PixelBytes faded;
  if (!asJpeg && alpha < 1.0f) faded = FadedPixels(image->Pixels(), alpha);
  const std::span<const uint32_t> pixels =
      asJpeg         ? std::span<const uint32_t>{}
      : alpha < 1.0f ? std::span(reinterpret_cast<const uint32_t*>(faded.data()), faded.size() / 4)
                     : image->Pixels();
  Bytes png;
  if (compressed && !asJpeg) png = EncodePng(pixels.data(), image->Width(), image->Height());
  const uint8_t* data = asJpeg       ? image->JpegBytes().data()
                        : compressed ? png.data()
                                     : reinterpret_cast<const uint8_t*>(pixels.data());
  const size_t size = asJpeg       ? image->JpegBytes().size()
                      : compressed ? png.size()
                                   : pixels.size() * 4;

  Bytes head;
  ByteWriter w(head);
  w.U32(emf::kPlusGraphicsVersion);
  w.U32(1);  // bitmap
  if (compressed) {
    w.I32(image->Width()), w.I32(image->Height()), w.I32(0), w.U32(0);
    w.U32(1);  // compressed: a JPEG or PNG file
  } else {
    const bool opaque = !image->HasAlpha() && alpha >= 1.0f;
    w.I32(image->Width()), w.I32(image->Height()), w.I32(image->Width() * 4);
    w.U32(opaque ? emf::kPixelFormat32bppRgb : emf::kPixelFormat32bppArgb);
    w.U32(0);  // raw pixels
  }
  // Where the object record will start: in the open group of EMF+ records, or after a new
  // comment record header (a split object is flushed into comment records of its own).
  const bool inOpenGroup = 28 + size <= emf::kMaxObjectChunk && plusStart_ != kNoPlus;
  if (alpha >= 1.0f) knownImages_.push_back({emf_.size() + (inOpenGroup ? 0 : 16), image});
  PlusObject(slot, emf::kObjImage, head, data, size);
  imageSlots_[index] = {image, alpha};
  return slot;
}

void RecordingGraphics::HeldImageObject(uint8_t slot, const ImagePtr& image) {
  // The bitmap header of raw pixels, with a data type that no reader takes for pixels: the
  // recording's player finds the image by the record's offset, any other reader draws nothing.
  Bytes head;
  ByteWriter w(head);
  w.U32(emf::kPlusGraphicsVersion);
  w.U32(1);  // bitmap
  w.I32(image->Width()), w.I32(image->Height()), w.I32(image->Width() * 4);
  w.U32(image->HasAlpha() ? emf::kPixelFormat32bppArgb : emf::kPixelFormat32bppRgb);
  w.U32(emf::kBitmapDataHeld);
  knownImages_.push_back({emf_.size() + (plusStart_ == kNoPlus ? 16 : 0), image});
  PlusObject(slot, emf::kObjImage, head);
}

void RecordingGraphics::SetInterpolationMode(InterpolationMode mode) {
  PlusRecord(emf::kPlusSetInterpolationMode, uint16_t(mode), nullptr, 0);
}

void RecordingGraphics::SetPageUnit(PageUnit unit) {
  PlusValue(emf::kPlusSetPageTransform, uint16_t(unit), 1.0f);
}

void RecordingGraphics::SetPixelOffsetMode(PixelOffsetMode mode) {
  PlusRecord(emf::kPlusSetPixelOffsetMode, uint16_t(mode), nullptr, 0);
}

void RecordingGraphics::SetTextContrast(uint32_t contrast) {
  PlusRecord(emf::kPlusSetTextContrast, uint16_t(std::min<uint32_t>(contrast, 12)), nullptr, 0);
}

void RecordingGraphics::SetSmoothingMode(SmoothingMode mode) {
  const bool aa = mode == SmoothingMode::AntiAlias || mode == SmoothingMode::HighQuality;
  PlusRecord(emf::kPlusSetAntiAliasMode, uint16_t((uint16_t(mode) << 1) | (aa ? 1 : 0)), nullptr,
             0);
}

void RecordingGraphics::SetTextRenderingHint(TextRenderingHint hint) {
  PlusRecord(emf::kPlusSetTextRenderingHint, uint16_t(hint), nullptr, 0);
}

void RecordingGraphics::TransformRecord(uint16_t type, uint16_t flags, const Matrix& m) {
  std::array<uint8_t, 24> data;
  PutMatrix(data.data(), m);
  PlusValue(type, flags, data);
}

void RecordingGraphics::SetWorldTransform(const Matrix& m) {
  CheckOpen();
  world_ = Kept(m);
  TransformRecord(emf::kPlusSetWorldTransform, 0, world_);
}

void RecordingGraphics::MultiplyWorldTransform(const Matrix& m, MatrixOrder order) {
  CheckOpen();
  const Matrix r = Kept(m);
  world_.Multiply(r, order);
  TransformRecord(emf::kPlusMultiplyWorldTransform,
                  order == MatrixOrder::Append ? emf::kFlagAppend : 0, r);
}

void RecordingGraphics::TranslateWorldTransform(double dx, double dy, MatrixOrder order) {
  MultiplyWorldTransform(Matrix::Translation(float(dx), float(dy)), order);
}

void RecordingGraphics::ScaleWorldTransform(double sx, double sy, MatrixOrder order) {
  MultiplyWorldTransform(Matrix::Scaling(sx, sy), order);
}

void RecordingGraphics::RotateWorldTransform(double degrees, MatrixOrder order) {
  MultiplyWorldTransform(Matrix::Rotation(degrees), order);
}

void RecordingGraphics::ResetWorldTransform() {
  CheckOpen();
  world_ = Matrix{};
  PlusRecord(emf::kPlusResetWorldTransform, 0, nullptr, 0);
}

RecordingGraphics::StateToken RecordingGraphics::Save() {
  CheckOpen();
  const StateToken token = nextToken_++;
  PlusValue(emf::kPlusSave, 0, uint32_t{token});
  saved_.push_back({token, world_});
  if (Dual()) {
    FlushPlus();
    fallback_->Save();
  }
  return token;
}

void RecordingGraphics::Restore(StateToken token) {
  CheckOpen();
  auto it = std::find_if(saved_.begin(), saved_.end(),
                         [token](const Saved& s) { return s.token == token; });
  if (it == saved_.end()) return;  // an unknown or already restored token changes nothing
  const int levels = int(saved_.end() - it);
  world_ = it->world;
  saved_.erase(it, saved_.end());
  PlusValue(emf::kPlusRestore, 0, uint32_t{token});
  if (Dual()) {
    FlushPlus();
    fallback_->Restore(levels);
  }
}

void RecordingGraphics::FillRectangle(const SolidBrush& brush, const RectF& rect) {
  std::array<uint8_t, 24> data;
  PutRect(Put(Put(data.data(), uint32_t{brush.color}), uint32_t{1}), rect);
  PlusValue(emf::kPlusFillRects, emf::kFlagSolidColor, data);
  if (Dual()) {
    Path p(FillMode::Winding);
    p.AddRectangle(rect);
    p.Transform(world_);
    FlushPlus();
    fallback_->FillPath(p, brush.color);
  }
}

void RecordingGraphics::FillPath(const SolidBrush& brush, const Path& path) {
  CheckOpen();
  WritePath(kPathSlot, path);
  PlusValue(emf::kPlusFillPath, uint16_t(emf::kFlagSolidColor | kPathSlot), uint32_t{brush.color});
  if (Dual()) {
    Path p = path;
    p.Transform(world_);
    FlushPlus();
    fallback_->FillPath(p, brush.color);
  }
}

void RecordingGraphics::FillGlyph(const SolidBrush& brush, const Path& glyph, const Matrix& prepend,
                                  TextRenderingHint hint) {
  CheckOpen();
  const size_t points = glyph.PointCount();
  const size_t pathSize = (12 + points * sizeof(PointF) + glyph.Types().size() + 3) & ~size_t{3};
  // Save, hint, transform, path object, fill, restore.
  const size_t total = 16 + 12 + 36 + (12 + pathSize) + 16 + 16;
  // Where the calls one by one would close the group between the records, or write fallback
  // records, they are made one by one.
  if (Dual() || pathSize > emf::kMaxObjectChunk || PendingPlus() + total > 0x10000) {
    const StateToken token = Save();
    SetTextRenderingHint(hint);
    MultiplyWorldTransform(prepend, MatrixOrder::Prepend);
    FillPath(brush, glyph);
    Restore(token);
    return;
  }
  // The world transform and the saved states end as they began.
  const uint32_t token = nextToken_++;
  const Matrix r = Kept(prepend);
  OpenPlus();
  uint8_t* at = Extend(total);  // the padding comes zeroed
  at = Put(PutPlusHeader(at, emf::kPlusSave, 0, 4), token);
  at = PutPlusHeader(at, emf::kPlusSetTextRenderingHint, uint16_t(hint), 0);
  at = PutPlusHeader(at, emf::kPlusMultiplyWorldTransform, 0, 24);
  at = PutMatrix(at, r);
  uint8_t* path =
      PutPlusHeader(at, emf::kPlusObject, uint16_t(kPathSlot | (emf::kObjPath << 8)), pathSize);
  PutPathData(path, glyph);
  at = path + pathSize;
  at = Put(PutPlusHeader(at, emf::kPlusFillPath, uint16_t(emf::kFlagSolidColor | kPathSlot), 4),
           uint32_t{brush.color});
  Put(PutPlusHeader(at, emf::kPlusRestore, 0, 4), token);
  EndPlusRecord();
}

void RecordingGraphics::DrawPath(const Pen& pen, const Path& path) {
  CheckOpen();
  WritePath(kPathSlot, path);
  WritePen(pen);
  PlusValue(emf::kPlusDrawPath, kPathSlot, uint32_t{kPenSlot});
  if (Dual()) {
    Path p = path;
    p.Transform(world_);
    const double scale = DeviceScale(world_);
    FlushPlus();
    fallback_->StrokePath(p, pen, pen.width * scale, std::max(pen.width, 1.0f) * scale);
  }
}

void RecordingGraphics::DrawImage(const ImagePtr& image, const RectF& dest, const RectF& source,
                                  const ImageAttributes* attributes) {
  CheckOpen();
  if (!image) return;
  const float alpha = attributes ? std::clamp(attributes->alphaFactor, 0.0f, 1.0f) : 1.0f;
  // Premultiplied pixels cannot be given back straight, as a saved record or a faded copy
  // would need them.
  if (image->IsPremultiplied() && (!imagesHeld_ || alpha < 1.0f))
    throw EGraphicsError("A premultiplied image is drawn only by its recording's player");
  // JPEG data that the records need decoded is decoded first, so data that cannot be decoded
  // raises before anything of this drawing is recorded.
  if ((DecodesImages() && image->IsJpeg()) || alpha < 1.0f) image->Pixels();
  // Room for raw pixels in the EMF+ records, so that they are not moved as they are written;
  // grown by half at least, so that a page of many images is not copied once per image.
  if (playedOnly_ && !imagesHeld_) {
    const size_t needed = emf_.size() + size_t(image->Width()) * image->Height() * 4 + 65536;
    if (needed > emf_.capacity()) emf_.reserve(std::max(needed, emf_.capacity() / 2 * 3));
  }
  const uint8_t slot = ImageSlot(image, alpha);
  if (!attributesWritten_) {
    Bytes payload;
    ByteWriter w(payload);
    w.U32(emf::kPlusGraphicsVersion);
    w.U32(0);
    w.U32(4);  // wrap mode clamp
    w.U32(0);  // clamp colour
    w.I32(0);
    w.U32(0);
    PlusObject(kAttributesSlot, emf::kObjImageAttributes, payload);
    attributesWritten_ = true;
  }
  std::array<uint8_t, 40> data;
  uint8_t* at = Put(data.data(), uint32_t{kAttributesSlot});
  at = Put(at, int32_t{2});  // source unit pixel
  PutRect(PutRect(at, source), dest);
  PlusValue(emf::kPlusDrawImage, slot, data);
  if (Dual() && source.width > 0 && source.height > 0) {
    // From pixels of the source rectangle to device pixels.
    const Matrix placement = Matrix::Concat(
        Matrix::Concat(Matrix::Scaling(dest.width / source.width, dest.height / source.height),
                       Matrix::Translation(dest.x, dest.y)),
        world_);
    FlushPlus();
    fallback_->DrawImage(*image, alpha, source, placement);
  }
}

void RecordingGraphics::SetClip(const Path& path, CombineMode mode) {
  CheckOpen();
  WritePath(kClipSlot, path);
  PlusRecord(emf::kPlusSetClipPath, uint16_t((uint16_t(mode) << 8) | kClipSlot), nullptr, 0);
  if (Dual()) {
    Path p = path;
    p.Transform(world_);
    FlushPlus();
    fallback_->SetClip(p, mode);
  }
}

void RecordingGraphics::SetClip(const RectF& rect, CombineMode mode) {
  CheckOpen();
  std::array<uint8_t, 16> data;
  PutRect(data.data(), rect);
  PlusValue(emf::kPlusSetClipRect, uint16_t(uint16_t(mode) << 8), data);
  if (Dual()) {
    Path p(FillMode::Winding);
    p.AddRectangle(rect);
    p.Transform(world_);
    FlushPlus();
    fallback_->SetClip(p, mode);
  }
}

void RecordingGraphics::ResetClip() {
  PlusRecord(emf::kPlusResetClip, 0, nullptr, 0);
  if (Dual()) {
    FlushPlus();
    fallback_->ResetClip();
  }
}

MetafilePtr RecordingGraphics::Finish() {
  CheckOpen();
  PlusRecord(emf::kPlusEndOfFile, 0, nullptr, 0);
  FlushPlus();
  finished_ = true;
  ByteWriter w(emf_);
  w.U32(emf::kEmrEof);
  w.U32(20);
  w.U32(0);   // palette entries
  w.U32(16);  // palette offset
  w.U32(20);  // size again, last
  ++emfRecords_;
  w.PatchU32(48, uint32_t(emf_.size()));
  w.PatchU32(52, emfRecords_);
  const uint16_t handles = fallback_ ? fallback_->HandleCount() : 1;
  emf_[56] = uint8_t(handles);
  emf_[57] = uint8_t(handles >> 8);
  auto metafile =
      std::make_shared<Metafile>(std::move(emf_), frameWidth_, frameHeight_, dpiX_, dpiY_, type_);
  metafile->SetKnownImages(std::move(knownImages_));
  metafile->GiveBytesBackWhenDropped();
  return metafile;
}

}  // namespace vx::gfx
