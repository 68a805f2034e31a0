#include "platform/graphics/emf_fallback.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/graphics/emf_records.h"

namespace vx::gfx {
namespace {

using emf::ByteWriter;

constexpr double kSubPixels = 16.0;
// Paths are written in sixteenths of a pixel.
const Matrix kPathTransform = Matrix::Scaling(1 / kSubPixels, 1 / kSubPixels);
constexpr uint32_t kBrushHandle = 1;
constexpr uint32_t kPenHandle = 2;
constexpr uint32_t kNullPen = 0x80000008;
constexpr uint32_t kNullBrush = 0x80000005;
constexpr uint32_t kBlackPen = 0x80000007;

int32_t Fixed(double v) {
  const double s = std::round(v * kSubPixels);
  if (!std::isfinite(s)) return 0;
  return int32_t(std::clamp(s, -1.0e9, 1.0e9));
}

uint32_t ColorRef(Argb c) {
  return uint32_t(RedOf(c)) | (GreenOf(c) << 8) | (BlueOf(c) << 16);
}

// A whole number of pixels for a record's integer field: coordinates beyond the range of the
// field (which a conversion would leave undefined) are pinned to its edge, and those that are
// not numbers to 0.
int32_t WholeUnits(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::clamp(v, -1.0e9, 1.0e9));
}

void PutBounds(ByteWriter& w, const RectF& b) {
  w.I32(WholeUnits(std::floor(b.x)));
  w.I32(WholeUnits(std::floor(b.y)));
  w.I32(WholeUnits(std::ceil(b.x + b.width)));
  w.I32(WholeUnits(std::ceil(b.y + b.height)));
}

// The image averaged down to tw x th pixels (each the mean of the source pixels it covers,
// colours weighted by their alpha, so transparent pixels lend no colour).
std::vector<uint32_t> ReducedPixels(std::span<const uint32_t> src, int w, int h, int tw, int th) {
  std::vector<uint32_t> out(size_t(tw) * th);
  for (int ty = 0; ty < th; ++ty) {
    const int y0 = int(int64_t(ty) * h / th), y1 = std::max(y0 + 1, int(int64_t(ty + 1) * h / th));
    for (int tx = 0; tx < tw; ++tx) {
      const int x0 = int(int64_t(tx) * w / tw);
      const int x1 = std::max(x0 + 1, int(int64_t(tx + 1) * w / tw));
      uint64_t a = 0, r = 0, g = 0, b = 0;
      for (int y = y0; y < y1; ++y) {
        const uint32_t* row = src.data() + size_t(y) * w;
        for (int x = x0; x < x1; ++x) {
          const uint32_t p = row[x], pa = p >> 24;
          a += pa, r += RedOf(p) * pa, g += GreenOf(p) * pa, b += BlueOf(p) * pa;
        }
      }
      const uint64_t n = uint64_t(y1 - y0) * (x1 - x0);
      uint32_t q = 0;
      if (a) {
        q = uint32_t((a + n / 2) / n) << 24 | uint32_t((r + a / 2) / a) << 16 |
            uint32_t((g + a / 2) / a) << 8 | uint32_t((b + a / 2) / a);
      }
      out[size_t(ty) * tw + tx] = q;
    }
  }
  return out;
}

}  // namespace

void EmfFallbackWriter::Record(uint32_t type, const Bytes& body, size_t tailSize,
                               const std::function<void(uint8_t*)>& fillTail) {
  const size_t size = body.size() + tailSize;
  ByteWriter w(out_);
  w.U32(type);
  w.U32(uint32_t(8 + ((size + 3) & ~size_t{3})));
  w.Raw(body.data(), body.size());
  if (tailSize) {
    const size_t at = out_.size();
    out_.resize(at + tailSize);
    fillTail(out_.data() + at);
  }
  w.Pad4();
  ++records_;
}

// The image's rows bottom-up: 24-bit rows padded to four bytes, or 32-bit pixels premultiplied
// and faded when blended.
void EmfFallbackWriter::BottomUpBits(std::span<const uint32_t> pixels, int w, int h,
                                     float alphaFactor, bool blend, uint8_t* out) {
  const uint32_t factor = uint32_t(std::lround(std::clamp(alphaFactor, 0.0f, 1.0f) * 255));
  for (int y = 0; y < h; ++y) {
    const uint32_t* src = pixels.data() + size_t(h - 1 - y) * w;
    if (!blend) {
      uint8_t* dst = out + y * ((size_t(w) * 3 + 3) & ~size_t{3});
      for (int x = 0; x < w; ++x, dst += 3) {
        const uint32_t p = src[x];
        dst[0] = uint8_t(p), dst[1] = uint8_t(p >> 8), dst[2] = uint8_t(p >> 16);
      }
      for (size_t pad = size_t(w) * 3; pad % 4; ++pad) *dst++ = 0;
      continue;
    }
    uint8_t* dst = out + size_t(y) * w * 4;
    for (int x = 0; x < w; ++x) {
      const uint32_t p = src[x];
      const uint32_t a = (p >> 24) * factor / 255;
      const uint32_t r = RedOf(p) * a / 255, g = GreenOf(p) * a / 255, bl = BlueOf(p) * a / 255;
      const uint32_t q = (a << 24) | (r << 16) | (g << 8) | bl;
      std::memcpy(dst + size_t(x) * 4, &q, 4);
    }
  }
}

void EmfFallbackWriter::ValueRecord(uint32_t type, uint32_t value) {
  Bytes b;
  ByteWriter(b).U32(value);
  Record(type, b);
}

// The path between begin- and end-path records, then the record that fills or strokes it.
void EmfFallbackWriter::PaintPath(uint32_t type, const Path& path) {
  PathRecords(path);
  Bytes b;
  ByteWriter w(b);
  PutBounds(w, path.GetBounds());
  Record(type, b);
}

void EmfFallbackWriter::SetTransform(const Matrix& m) {
  Bytes b;
  ByteWriter w(b);
  for (double v : {m.m11, m.m12, m.m21, m.m22, m.dx, m.dy}) w.F32(float(v));
  Record(emf::kEmrSetWorldTransform, b);
}

void EmfFallbackWriter::Begin() {
  SetTransform(kPathTransform);
}

void EmfFallbackWriter::PathRecords(const Path& path) {
  Record(emf::kEmrBeginPath, {});
  const auto& pts = path.Points();
  const auto& types = path.Types();
  size_t i = 0;
  while (i < pts.size()) {
    const uint8_t kind = types[i] & kPathTypeMask;
    if (kind == kPathStart) {
      Bytes b;
      ByteWriter w(b);
      w.I32(Fixed(pts[i].x));
      w.I32(Fixed(pts[i].y));
      Record(emf::kEmrMoveToEx, b);
      if (types[i] & kPathCloseSubpath) Record(emf::kEmrCloseFigure, {});
      ++i;
      continue;
    }
    // A run of lines or of Béziers becomes one record.
    size_t j = i;
    bool closes = false;
    while (j < pts.size() && (types[j] & kPathTypeMask) == kind) {
      closes = types[j] & kPathCloseSubpath;
      ++j;
      if (closes) break;
    }
    Bytes b;
    ByteWriter w(b);
    PutBounds(w, RectF{});  // bounds may be zero: readers compute their own
    w.U32(uint32_t(j - i));
    for (size_t k = i; k < j; ++k) {
      w.I32(Fixed(pts[k].x));
      w.I32(Fixed(pts[k].y));
    }
    Record(kind == kPathBezier ? emf::kEmrPolyBezierTo : emf::kEmrPolyLineTo, b);
    if (closes) Record(emf::kEmrCloseFigure, {});
    i = j;
  }
  Record(emf::kEmrEndPath, {});
}

void EmfFallbackWriter::FillPath(const Path& path, Argb color) {
  if (path.PointCount() == 0) return;
  Bytes b;
  ByteWriter w(b);
  w.U32(kBrushHandle);
  w.U32(0);  // solid
  w.U32(ColorRef(color));
  w.U32(0);
  Record(emf::kEmrCreateBrushIndirect, b);
  ValueRecord(emf::kEmrSelectObject, kBrushHandle);
  ValueRecord(emf::kEmrSelectObject, kNullPen);
  ValueRecord(emf::kEmrSetPolyFillMode, path.GetFillMode() == FillMode::Winding ? 2 : 1);
  PaintPath(emf::kEmrFillPath, path);
  ValueRecord(emf::kEmrSelectObject, kNullBrush);
  ValueRecord(emf::kEmrDeleteObject, kBrushHandle);
}

void EmfFallbackWriter::StrokePath(const Path& path, const Pen& pen, double deviceWidth,
                                   double dashUnit) {
  if (path.PointCount() == 0) return;
  const std::vector<float> dashes = pen.DashLengths();
  const bool cosmetic = pen.width <= 0;
  uint32_t style = cosmetic ? 0 : 0x00010000;  // geometric
  if (!cosmetic) {
    switch (dashes.empty() ? pen.startCap : LineCap(uint8_t(pen.dashCap))) {
      case LineCap::Round:
        style |= 0x000;
        break;
      case LineCap::Square:
        style |= 0x100;
        break;
      default:
        style |= 0x200;
        break;
    }
    switch (pen.join) {
      case LineJoin::Round:
        style |= 0x0000;
        break;
      case LineJoin::Bevel:
        style |= 0x1000;
        break;
      default:
        style |= 0x2000;
        break;
    }
  }
  if (!dashes.empty()) style |= 7;  // user style
  Bytes b;
  ByteWriter w(b);
  w.U32(kPenHandle);
  w.U32(0), w.U32(0), w.U32(0), w.U32(0);  // no pattern bitmap
  w.U32(style);
  w.U32(cosmetic ? 1 : uint32_t(std::max<int32_t>(1, Fixed(deviceWidth))));
  w.U32(0);  // solid brush
  w.U32(ColorRef(pen.color));
  w.U32(0);
  w.U32(uint32_t(dashes.size()));
  const double unit = cosmetic ? 1.0 : dashUnit * kSubPixels;
  for (float d : dashes) w.U32(uint32_t(std::max(1.0, std::round(d * unit))));
  Record(emf::kEmrExtCreatePen, b);
  ValueRecord(emf::kEmrSelectObject, kPenHandle);
  ValueRecord(emf::kEmrSelectObject, kNullBrush);
  PaintPath(emf::kEmrStrokePath, path);
  ValueRecord(emf::kEmrSelectObject, kBlackPen);
  ValueRecord(emf::kEmrDeleteObject, kPenHandle);
}

void EmfFallbackWriter::SetClip(const Path& path, CombineMode mode) {
  ValueRecord(emf::kEmrSetPolyFillMode, path.GetFillMode() == FillMode::Winding ? 2 : 1);
  PathRecords(path);
  ValueRecord(emf::kEmrSelectClipPath, mode == CombineMode::Replace ? 5 : 1);
}

void EmfFallbackWriter::ResetClip() {
  Bytes b;
  ByteWriter w(b);
  w.U32(0);  // no region data
  w.U32(5);  // copy: back to the default clip
  Record(emf::kEmrExtSelectClipRgn, b);
}

void EmfFallbackWriter::Save() {
  Record(emf::kEmrSaveDc, {});
}

void EmfFallbackWriter::Restore(int levels) {
  ValueRecord(emf::kEmrRestoreDc, uint32_t(-levels));  // relative: that many levels back
}

void EmfFallbackWriter::DrawImage(const Image& image, float alphaFactor, const RectF& source,
                                  const Matrix& placement) {
  const int iw = image.Width(), ih = image.Height();
  const int32_t sx = WholeUnits(source.x), sw = WholeUnits(std::round(source.width));
  const int32_t sh = WholeUnits(std::round(source.height));
  // Source rows count from the bottom in a bottom-up bitmap.
  const int32_t sy = WholeUnits(double(ih) - WholeUnits(source.y) - sh);
  if (sw <= 0 || sh <= 0 || !placement.IsInvertible()) return;  // covers no pixel
  // The whole image is stored at no more pixels than it covers on the device: EMF readers
  // draw at the device's resolution, and a photograph shown small is many times that.
  std::span<const uint32_t> pixels = image.Pixels();
  std::vector<uint32_t> reduced;
  int w = iw, h = ih;
  int32_t bx = sx, by = sy, bw = sw, bh = sh;
  const bool whole = sx == 0 && WholeUnits(source.y) == 0 && sw == iw && sh == ih;
  if (whole) {
    const double across = std::hypot(placement.m11, placement.m12) * sw;
    const double down = std::hypot(placement.m21, placement.m22) * sh;
    const int tw = int(std::clamp(std::ceil(across - 1e-6), 1.0, double(iw)));
    const int th = int(std::clamp(std::ceil(down - 1e-6), 1.0, double(ih)));
    if (tw < iw || th < ih) {
      reduced = ReducedPixels(pixels, iw, ih, tw, th);
      pixels = reduced;
      w = bw = tw, h = bh = th;
    }
  }
  const bool blend = image.HasAlpha() || alphaFactor < 1.0f;
  // Opaque images go as 24-bit rows, blended ones as premultiplied 32-bit rows.
  const size_t stride = blend ? size_t(w) * 4 : (size_t(w) * 3 + 3) & ~size_t{3};
  const size_t bitsSize = stride * h;
  Bytes info;
  ByteWriter hw(info);
  hw.U32(40), hw.I32(w), hw.I32(h), hw.U16(1), hw.U16(blend ? 32 : 24), hw.U32(0);
  hw.U32(uint32_t(bitsSize));
  hw.I32(0), hw.I32(0), hw.U32(0), hw.U32(0);

  // The bitmap is drawn onto (0, 0, bw, bh) under a world transform that puts that rectangle
  // where the image goes, turned and sheared with it. The paths' transform is set again after
  // it, not restored with the device context: some readers keep the transform through that.
  const double fx = double(sw) / bw, fy = double(sh) / bh;
  SetTransform({placement.m11 * fx, placement.m12 * fx, placement.m21 * fy, placement.m22 * fy,
                placement.dx, placement.dy});
  RectF box;
  {
    Path corners;
    corners.AddRectangle(RectF{0, 0, float(sw), float(sh)});
    corners.Transform(placement);
    box = corners.GetBounds();
  }
  const int32_t srcX = whole ? 0 : bx, srcY = whole ? 0 : by;
  Bytes b;
  ByteWriter r(b);
  PutBounds(r, box);
  if (!blend) {
    r.I32(0), r.I32(0), r.I32(srcX), r.I32(srcY), r.I32(bw), r.I32(bh);
    r.U32(80), r.U32(40), r.U32(120), r.U32(uint32_t(bitsSize));
    r.U32(0);           // RGB colours
    r.U32(0x00CC0020);  // copy
    r.I32(bw), r.I32(bh);
    r.Raw(info.data(), info.size());
    Record(emf::kEmrStretchDiBits, b, bitsSize,
           [&](uint8_t* out) { BottomUpBits(pixels, w, h, 1.0f, false, out); });
  } else {
    r.I32(0), r.I32(0), r.I32(bw), r.I32(bh);
    r.U8(0), r.U8(0), r.U8(255), r.U8(1);  // source-over with per-pixel alpha
    r.I32(srcX), r.I32(srcY);
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}) r.F32(v);
    r.U32(0);  // background colour
    r.U32(0);  // RGB colours
    r.U32(108), r.U32(40), r.U32(148), r.U32(uint32_t(bitsSize));
    r.I32(bw), r.I32(bh);
    r.Raw(info.data(), info.size());
    Record(emf::kEmrAlphaBlend, b, bitsSize,
           [&](uint8_t* out) { BottomUpBits(pixels, w, h, alphaFactor, true, out); });
  }
  SetTransform(kPathTransform);
}

}  // namespace vx::gfx
