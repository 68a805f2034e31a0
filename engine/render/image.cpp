#include "engine/render/image.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/base/platform_stream.h"
#include "engine/filters/dct_stream.h"
#include "engine/filters/jbig2_stream.h"
#include "engine/model/base_doc.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/page_tree.h"
#include "engine/model/typed_access.h"
#include "engine/render/image_color_map.h"
#include "engine/render/image_stream.h"
#include "engine/render/resource.h"
#include "engine/render/rows_alongside.h"
#include "engine/render/state.h"

namespace vx {

namespace {

// Images this large convert their rows on a second thread while the rows after are decoded.
constexpr int64_t kConvertAlongsidePixels = int64_t{1} << 20;

bool IsValidDepth(int32_t bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

// The header of a bitmap whose rows the decoders fill; false when it is too large.
bool Allocate(BmpImage& out, int32_t width, int32_t height, int bitsPerPixel) {
  out = BmpImage{};
  out.width = width;
  out.height = height;
  out.bitsPerPixel = bitsPerPixel;
  if (bitsPerPixel == 8) {
    // A gray ramp: one-bit images with /Decode, Indexed or Separation colours keep their
    // mid grays neutral.
    out.palette.resize(256);
    for (uint32_t i = 0; i < 256; ++i) out.palette[i] = i << 16 | i << 8 | i;
  }
  // 32-bit rows have no padding, and every decoder writes each of their pixels; so do the
  // decoders of stencil bits each row's bytes.
  return out.Allocate(kMaxImagePixels * 4 + int64_t{height} * 4,
                      bitsPerPixel != 32 && bitsPerPixel != 1);
}

// Packs 32-bit pixels into 24-bit ones.
void PackRow24(const uint8_t* bgra, int32_t width, uint8_t* out) {
  for (int32_t x = 0; x < width; ++x, bgra += 4, out += 3) {
    out[0] = bgra[0];
    out[1] = bgra[1];
    out[2] = bgra[2];
  }
}

// The source index that output index i of a resampling from `from` to `to` items reads
// (nearest below).
std::vector<int32_t> SampleIndexes(int32_t to, int32_t from) {
  std::vector<int32_t> idx(static_cast<size_t>(to));
  for (int32_t i = 0; i < to; ++i) idx[i] = static_cast<int32_t>(int64_t{i} * from / to);
  return idx;
}

// The colour of pixel x of a row of a 1- or 8-bit palette bitmap (the JBIG2 filter's page).
uint32_t PaletteColor(const BmpImage& bmp, const uint8_t* row, int32_t x) {
  uint32_t index = 0;
  if (bmp.bitsPerPixel == 1)
    index = (row[x >> 3] >> (7 - (x & 7))) & 1;
  else if (bmp.bitsPerPixel == 8)
    index = row[x];
  return index < bmp.palette.size() ? bmp.palette[index] : 0;
}

// Shrinks a 32-bit bitmap in place so that neither side exceeds what the graphics layer can
// hold; each kept pixel is the source pixel at or before its place. Output pixel k reads
// source pixel s(k) >= k, with s growing with k, so no source pixel is overwritten before
// it is read.
void ReduceToDeviceSide(BmpImage& bmp) {
  const int32_t w = std::min(bmp.width, limits::kDeviceImageSide);
  const int32_t h = std::min(bmp.height, limits::kDeviceImageSide);
  if (bmp.bitsPerPixel != 32 || (w == bmp.width && h == bmp.height)) return;
  const std::vector<int32_t> cols = SampleIndexes(w, bmp.width);
  uint32_t* pixels = reinterpret_cast<uint32_t*>(bmp.pixels.data());
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* in = pixels + int64_t{y} * bmp.height / h * bmp.width;
    uint32_t* out = pixels + int64_t{y} * w;
    for (int32_t x = 0; x < w; ++x) out[x] = in[cols[x]];
  }
  bmp.width = w;
  bmp.height = h;
  bmp.pixels.resize(static_cast<size_t>(int64_t{w} * h * 4));
  bmp.pixels.shrink_to_fit();
}

}  // namespace

// What Plan found out about an image before its rows are read.
struct TvxPDImage::Layout {
  enum class Mode : uint8_t { Gray, ImageMask, ColorKey, Stencil, SoftMask, Color };
  Mode mode = Mode::Color;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits = 8;        // depth of the data
  int32_t components = 1;  // samples per pixel in the data
  TvxPDImageColorMap* map = nullptr;
  TvxPDImage* mask = nullptr;  // the stencil or soft mask
};

TvxPDImage::TvxPDImage(TvxPDDocument* doc, TvxPDElement* owner, TvxPDBaseObject* object)
    : TvxPDXObject(doc, owner, object), stream_(AsStream(object)) {
  SetKind(kImage);
}

void TvxPDImage::SetState(const TvxPDState* state) {
  if (state) state->GetFillRGB(fill_);
}

TvxPDImage::~TvxPDImage() = default;

const TvxPDDictionary* TvxPDImage::Dict() const {
  return stream_ ? stream_->GetDictionary() : nullptr;
}

TvxPDBaseObject* TvxPDImage::Value(const char* key, const char* abbreviation) const {
  const TvxPDDictionary* dict = Dict();
  if (!dict) return nullptr;
  TvxPDBaseObject* v = dict->GetValue(key);
  return v ? v : dict->GetValue(abbreviation);
}

int32_t TvxPDImage::GetWidth() {
  if (width_ >= 0) return width_;
  const TvxPDInteger* w = AsInteger(Value("Width", "W"));
  if (!w) return 0;
  width_ = w->GetValue() == -1 ? 0 : w->GetValue();
  return width_;
}

int32_t TvxPDImage::GetHeight() {
  if (height_ >= 0) return height_;
  const TvxPDInteger* h = AsInteger(Value("Height", "H"));
  if (!h) return -1;
  height_ = h->GetValue() == -1 ? 0 : h->GetValue();
  return height_;
}

int32_t TvxPDImage::GetBitsPerComponent() {
  if (bits_ != -1) return bits_;
  if (const TvxPDInteger* b = AsInteger(Value("BitsPerComponent", "BPC"))) {
    bits_ = b->GetValue();
    return bits_;
  }
  return IsImageMask() ? 1 : -1;
}

bool TvxPDImage::IsImageMask() {
  if (!stream_) return maskFlag_;
  if (imageMaskRead_ < 0) {
    const TvxPDBoolean* b = AsBoolean(Value("ImageMask", "IM"));
    imageMaskRead_ = b && b->GetValue() ? 1 : 0;
    if (imageMaskRead_) maskFlag_ = true;
  }
  return maskFlag_;
}

const TvxPDColorSpace* TvxPDImage::GetColorSpace() {
  if (colorSpace_) return colorSpace_.get();
  TvxPDBaseObject* value = Value("ColorSpace", "CS");
  if (!value) return nullptr;
  // Names other than the device spaces are looked up in the resources the image was found
  // in: the owner itself, or a page's.
  TvxPDElement* resources = GetParent();
  if (auto* page = dynamic_cast<TvxPDPage*>(resources)) resources = page->GetResources();
  const TvxPDDictionary* dict =
      dynamic_cast<TvxPDResource*>(resources) ? DictionaryOf(resources->GetObject()) : nullptr;
  const TvxPDDictionary* spaces = dict ? AsDictionary(dict->GetValue("ColorSpace")) : nullptr;
  colorSpace_ = TvxPDColorSpace::CreateColorSpace(
      value, {}, [this, spaces](std::string_view name) -> TvxPDBaseObject* {
        readResources_ = true;
        return spaces ? spaces->GetValue(name) : nullptr;
      });
  return colorSpace_.get();
}

TvxPDImageColorMap* TvxPDImage::GetColorMap() {
  if (!colorMap_) {
    const int32_t bits = GetBitsPerComponent();
    // Sixteen-bit samples index the tables by their high byte.
    colorMap_ = std::make_unique<TvxPDImageColorMap>(bits == 16 ? 8 : bits, GetColorSpace(),
                                                     AsArray(Value("Decode", "D")));
  }
  return colorMap_.get();
}

TvxPDImage* TvxPDImage::GetMask() {
  if (role_ != Role::Image) return nullptr;
  if (mask_) return mask_.get();
  TvxPDBaseObject* value = Dict() ? Dict()->GetValue("Mask") : nullptr;
  if (TvxPDStream* s = AsStream(value)) {
    // A mask of the image itself, directly or through its own /Mask, draws nothing more
    // than a stencil: the mask image never reads masks of its own.
    mask_ = std::make_unique<TvxPDImage>(GetDocument(), GetParent(), s);
    // A mask stream that does not declare itself an image mask holds gray levels: it is
    // read as a soft mask, as other readers do, not as a stencil of its one bits.
    const TvxPDBoolean* declared = AsBoolean(mask_->Value("ImageMask", "IM"));
    mask_->role_ = declared && declared->GetValue() ? Role::Stencil : Role::SoftMask;
    mask_->fill_ = fill_;
    return mask_.get();
  }
  if (const TvxPDArray* a = AsArray(value)) {
    hasColorKeyMask_ = true;
    colorKeyMin_.clear();
    colorKeyMax_.clear();
    for (int32_t i = 0; i + 1 < a->GetCount(); i += 2) {
      colorKeyMin_.push_back(AsNumber(a->GetItem(i)).value_or(0));
      colorKeyMax_.push_back(AsNumber(a->GetItem(i + 1)).value_or(0));
    }
  }
  return nullptr;
}

TvxPDImage* TvxPDImage::GetSoftMask() {
  if (role_ != Role::Image) return nullptr;
  if (softMask_) return softMask_.get();
  TvxPDStream* s = AsStream(Dict() ? Dict()->GetValue("SMask") : nullptr);
  if (!s || s == stream_) return nullptr;
  softMask_ = std::make_unique<TvxPDImage>(GetDocument(), GetParent(), s);
  softMask_->role_ = Role::SoftMask;
  return softMask_.get();
}

int TvxPDImage::GetStreamKind() {
  TvxStream* data = stream_ ? stream_->GetStream() : nullptr;
  return data ? data->GetKind() : skEOF;
}

bool TvxPDImage::HasMaskEntry() {
  const TvxPDDictionary* dict = Dict();
  return dict && (dict->GetValue("Mask") || AsStream(dict->GetValue("SMask")));
}

int32_t TvxPDImage::ObjectNumber() const {
  return !inline_ && stream_ ? stream_->GetObjNum() : 0;
}

bool TvxPDImage::ReadResources() const {
  return readResources_ || (mask_ && mask_->readResources_) ||
         (softMask_ && softMask_->readResources_);
}

void TvxPDImage::Skip(const std::string& why) {
  TvxPDBaseDoc* base = GetDocument() ? GetDocument()->GetBaseDoc() : nullptr;
  if (!base) return;
  std::string where = inline_ ? "inline image" : "image";
  if (stream_ && stream_->GetObjNum() > 0)
    where = "image " + std::to_string(stream_->GetObjNum()) + " 0 R";
  base->GetDiagnostics().Add("image not drawn: " + why, where);
}

int TvxPDImage::JpegComponentCount() {
  // Reading the header resets the decoder, which for a progressive JPEG decodes the whole
  // frame: asked several times a draw, it is read once.
  if (jpegComponents_ >= 0) return jpegComponents_;
  auto* dct = dynamic_cast<TvxDCTStream*>(stream_ ? stream_->GetStream() : nullptr);
  if (!dct) return jpegComponents_ = 0;
  stream_->Reset();
  return jpegComponents_ = dct->DCTDecoder()->ComponentCount();
}

bool TvxPDImage::Plan(Layout& l) {
  if (GetStreamKind() == skJPX) {
    // The chain hands JPEG 2000 data on undecoded: read as samples it would be noise.
    Skip("JPEG 2000 data");
    return false;
  }
  l.width = GetWidth();
  l.height = GetHeight();
  if (l.width <= 0 || l.height <= 0) {
    Skip("no usable width and height");
    return false;
  }
  const bool dct = GetStreamKind() == skDCT;
  if (dct && JpegComponentCount() == 0) {
    // Without a frame header there is not one sample to show; padding the whole declared size
    // would only cost time (a few bytes can declare tens of millions of pixels).
    Skip("JPEG data without a usable frame header");
    return false;
  }
  const bool stencil = role_ == Role::Stencil || (role_ == Role::Image && IsImageMask());
  // The DCT decoder always delivers 8-bit samples; masks are one bit deep.
  l.bits = stencil ? 1 : dct ? 8 : GetBitsPerComponent();
  if (!IsValidDepth(l.bits)) {
    Skip("bits per component " + std::to_string(l.bits));
    return false;
  }
  if (!stencil && !GetColorSpace()) {
    if (dct) {
      // Without a colour space a JPEG image is read in the colours its data carry.
      const int n = JpegComponentCount();
      colorSpace_ = n == 1   ? DeviceGraySpace()
                    : n == 3 ? DeviceRGBSpace()
                    : n == 4 ? DeviceCMYKSpace()
                             : nullptr;
    }
    // A soft mask holds gray levels whatever it declares.
    if (!colorSpace_ && role_ == Role::SoftMask) colorSpace_ = DeviceGraySpace();
    if (!colorSpace_ && l.bits != 1) {
      Skip("no colour space");
      return false;
    }
  }
  if (bits_ != l.bits && (stencil || dct)) bits_ = l.bits;
  const TvxPDColorSpace* cs = stencil ? nullptr : GetColorSpace();
  l.components = cs ? cs->GetComponentCount() : 1;
  if (l.components < 1) {
    Skip("a colour space without components");
    return false;
  }
  if (int64_t{l.width} * l.components > kMaxImageRowSamples) {
    Skip("rows too long");
    return false;
  }
  if (stencil && !colorMap_) {
    colorMap_ = std::make_unique<TvxPDImageColorMap>(1, nullptr, AsArray(Value("Decode", "D")));
  }
  l.map = GetColorMap();

  int baseComponents = 1;
  if (cs && cs->GetKind() == TvxColorSpaceKind::Indexed) {
    const TvxPDColorSpace* base = static_cast<const TvxPDIndexedColorSpace*>(cs)->GetBase();
    baseComponents = base ? base->GetComponentCount() : 1;
  }
  if (l.bits == 1 && l.map->GetComponentCount() == 1 && baseComponents == 1) {
    l.mode = stencil ? Layout::Mode::ImageMask : Layout::Mode::Gray;
  } else if (TvxPDImage* mask = GetMask(); mask || hasColorKeyMask_) {
    l.mode = hasColorKeyMask_                ? Layout::Mode::ColorKey
             : mask->role_ == Role::SoftMask ? Layout::Mode::SoftMask
                                             : Layout::Mode::Stencil;
    l.mask = mask;
  } else if ((l.mask = GetSoftMask())) {
    l.mode = Layout::Mode::SoftMask;
  } else {
    l.mode = Layout::Mode::Color;
  }
  return l.mode == Layout::Mode::Gray || WithinPixelLimit(l.width, l.height);
}

bool TvxPDImage::WithinPixelLimit(int64_t width, int64_t height) {
  if (width * height <= kMaxImagePixels) return true;
  Skip("larger than " + std::to_string(kMaxImagePixels) + " pixels");
  return false;
}

bool TvxPDImage::DecodeToBitmap(BmpImage& bitmap, bool argb) {
  if (!DecodeRows(bitmap, argb)) return false;
  // What the device draws must fit the graphics layer: a longer side is reduced, not dropped.
  if (argb) ReduceToDeviceSide(bitmap);
  return true;
}

bool TvxPDImage::DecodeRows(BmpImage& bitmap, bool argb) {
  if (GetStreamKind() == skJBIG2) return DecodeJbig2(bitmap, argb);
  Layout l;
  if (!Plan(l)) return false;
  return DecodePlanned(l, bitmap, argb);
}

bool TvxPDImage::DecodePlanned(const Layout& l, BmpImage& bitmap, bool argb) {
  switch (l.mode) {
    case Layout::Mode::Gray:
      return DecodeGrayRows(l, bitmap, argb);
    case Layout::Mode::ImageMask:
      return DecodeImageMaskRows(l, bitmap);
    case Layout::Mode::ColorKey:
      return DecodeColorKeyRows(l, bitmap);
    case Layout::Mode::Stencil:
      return DecodeMaskedRows(l, bitmap, false);
    case Layout::Mode::SoftMask:
      return DecodeMaskedRows(l, bitmap, true);
    case Layout::Mode::Color:
      return DecodeColorRows(l, bitmap, argb);
  }
  return false;
}

bool TvxPDImage::DecodeToStream(TMemoryStream& stream) {
  if (GetStreamKind() == skJBIG2) {
    auto* jbig2 = static_cast<TvxJBIG2Stream*>(stream_->GetStream());
    TMemoryStream* file = jbig2->GetBitmapStream();
    if (!file) {
      Skip("no JBIG2 page");
      return false;
    }
    const std::vector<uint8_t>& bytes = file->Bytes();
    stream.Clear();
    stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    stream.SetPosition(0);
    return true;
  }
  BmpImage bitmap;
  if (!DecodeRows(bitmap, false)) return false;
  const Bytes file = EncodeBmp(bitmap);
  stream.Clear();
  stream.Write(file.data(), static_cast<int64_t>(file.size()));
  stream.SetPosition(0);
  return true;
}

bool TvxPDImage::JpegShowsItself() {
  // The graphics layer cannot hold a longer side: such a JPEG is decoded and reduced.
  if (GetWidth() > limits::kDeviceImageSide || GetHeight() > limits::kDeviceImageSide) return false;
  const TvxPDColorSpace* cs = GetColorSpace();
  if (!cs) return JpegComponentCount() == 3;
  const TvxPDColorSpace* conv = cs;
  if (cs->GetKind() == TvxColorSpaceKind::ICCBased)
    conv = static_cast<const TvxPDICCBasedColorSpace*>(cs)->GetAlternate();
  if (!conv || cs->GetComponentCount() != 3) return false;
  const TvxColorSpaceKind k = conv->GetKind();
  if (k != TvxColorSpaceKind::DeviceRGB && k != TvxColorSpaceKind::CalRGB) return false;
  const std::optional<std::vector<double>> decode = NumberArray(Value("Decode", "D"));
  return !decode || *decode == std::vector<double>{0, 1, 0, 1, 0, 1};
}

bool TvxPDImage::PrepareForDevice(TvxDeviceImage& out) {
  out.jpeg.clear();
  out.gray = false;
  out.stencil = false;
  // Lab colours or an inverting /Decode would be lost if the stored JPEG were drawn as it
  // is, so only RGB JPEGs are handed on whole.
  if (!inline_ && GetStreamKind() == skDCT && !IsImageMask() && !HasMaskEntry() &&
      JpegShowsItself()) {
    out.jpeg = StoredJpeg();
    if (!out.jpeg.empty()) return true;
  }
  if (GetStreamKind() == skJBIG2) {
    // Image masks are held as their bits, as other image masks are below.
    if (IsImageMask() && DecodeJbig2Stencil(out.pixels)) {
      out.stencil = true;
      out.paint = PaintPixel();
      return true;
    }
    // Scans are held as gray levels, as one-bit images are below.
    switch (DecodeJbig2Gray(out.pixels)) {
      case GrayDecode::Done:
        out.gray = true;
        return true;
      case GrayDecode::Failed:
        return false;
      case GrayDecode::NotGray:
        return DecodeToBitmap(out.pixels, true);
    }
  }
  Layout l;
  if (!Plan(l)) return false;
  if (l.mode == Layout::Mode::Gray) {
    // One-bit scans are held as gray levels, unless the graphics layer must have them reduced.
    if (!DecodeGrayRows(l, out.pixels, false, true)) return false;
    if (out.pixels.width <= limits::kDeviceImageSide &&
        out.pixels.height <= limits::kDeviceImageSide) {
      out.gray = true;
      return true;
    }
  } else if (l.mode == Layout::Mode::ImageMask && l.width <= limits::kDeviceImageSide &&
             l.height <= limits::kDeviceImageSide && DecodeStencilBits(l, out.pixels)) {
    // Image masks are held as their bits, whatever their size: a scanned figure drawn small
    // would otherwise take 4 bytes a sample.
    out.stencil = true;
    out.paint = PaintPixel();
    return true;
  } else if (l.mode == Layout::Mode::Color && l.width <= limits::kDeviceImageSide &&
             l.height <= limits::kDeviceImageSide && l.map->GivesGrays()) {
    // So are images of gray samples, and others whose colours are all grays.
    out.gray = DecodeLevelRows(l, out.pixels);
    return out.gray;
  }
  if (!DecodePlanned(l, out.pixels, true)) return false;
  ReduceToDeviceSide(out.pixels);
  return true;
}

bool TvxPDImage::SaveImageData(TMemoryStream& stream, bool keepDCT, TvxImageFormat& format) {
  stream.Clear();
  if (keepDCT && GetStreamKind() == skDCT) {
    const TvxPDColorSpace* cs = GetColorSpace();
    const int n = cs ? cs->GetComponentCount() : JpegComponentCount();
    if (n == 3 || GetBitsPerComponent() == 1) {
      if (!inline_) {
        const Bytes jpeg = StoredJpeg();
        stream.Write(jpeg.data(), static_cast<int64_t>(jpeg.size()));
        stream.SetPosition(0);
        format = TvxImageFormat::Jpeg;
        return true;
      }
      return SaveRgbBmp(stream, format);
    }
  }
  const TvxPDColorSpace* cs = GetColorSpace();
  if (GetBitsPerComponent() == 1 && cs && cs->GetComponentCount() == 1 &&
      GetStreamKind() != skJBIG2) {
    // A PBM file: 1 is black there, so the bytes are inverted.
    const int32_t w = GetWidth(), h = GetHeight();
    if (w <= 0 || h <= 0) {
      Skip("no usable width and height");
      return false;
    }
    if (!WithinPixelLimit(w, h)) return false;
    const std::string header = "P4\r" + std::to_string(w) + " " + std::to_string(h) + "\r";
    stream.Write(header.data(), static_cast<int64_t>(header.size()));
    const int64_t rowBytes = (int64_t{w} + 7) / 8;
    std::vector<uint8_t> row(static_cast<size_t>(rowBytes));
    stream_->Reset();
    TvxStream* data = stream_->GetStream();
    for (int32_t y = 0; y < h; ++y) {
      const int64_t got = data->ReadBytes(row.data(), rowBytes);
      std::fill(row.begin() + std::max<int64_t>(got, 0), row.end(), 0xFF);
      for (uint8_t& b : row) b ^= 0xFF;
      stream.Write(row.data(), rowBytes);
    }
    data->Close();
    stream.SetPosition(0);
    format = TvxImageFormat::Pbm;
    return true;
  }
  return SaveRgbBmp(stream, format);
}

Bytes TvxPDImage::StoredJpeg() {
  TvxStream* source = static_cast<TvxDCTStream*>(stream_->GetStream())->GetSourceStream();
  source->Reset();
  Bytes jpeg = source->ReadAll();
  source->Close();
  return jpeg;
}

bool TvxPDImage::SaveRgbBmp(TMemoryStream& stream, TvxImageFormat& format) {
  Layout l;
  BmpImage bitmap;
  if (!Plan(l) || !DecodeColorRows(l, bitmap, false)) return false;
  const Bytes file = EncodeBmp(bitmap);
  stream.Write(file.data(), static_cast<int64_t>(file.size()));
  stream.SetPosition(0);
  format = TvxImageFormat::Bmp;
  return true;
}

std::optional<BmpImage> TvxPDImage::Jbig2Page() {
  TMemoryStream* file = static_cast<TvxJBIG2Stream*>(stream_->GetStream())->GetBitmapStream();
  if (!file) return std::nullopt;
  return DecodeBmp(file->Bytes().data(), file->Bytes().size());
}

bool TvxPDImage::DecodeJbig2(BmpImage& out, bool argb) {
  std::optional<BmpImage> bmp = Jbig2Page();
  if (!bmp) {
    Skip("no JBIG2 page");
    return false;
  }
  if (!argb) {
    out = std::move(*bmp);
    return true;
  }
  if (!WithinPixelLimit(bmp->width, bmp->height) || !Allocate(out, bmp->width, bmp->height, 32))
    return false;
  // The page is 1 or 8 bits per pixel over a palette. An image mask paints its dark pixels
  // (the filter has already applied /Decode) with the fill colour and leaves the rest
  // transparent, as any other image mask does.
  const bool stencil = IsImageMask();
  const uint32_t paint = uint32_t{FixedToByte(fill_[2])} | uint32_t{FixedToByte(fill_[1])} << 8 |
                         uint32_t{FixedToByte(fill_[0])} << 16 | 0xFF000000u;
  for (int32_t y = 0; y < bmp->height; ++y) {
    const uint8_t* in = bmp->Row(y);
    uint32_t* o = reinterpret_cast<uint32_t*>(out.Row(y));
    for (int32_t x = 0; x < bmp->width; ++x) {
      const uint32_t rgb = PaletteColor(*bmp, in, x);
      if (stencil)
        o[x] = (rgb & 0xFF) < 128 ? paint : 0x00FFFFFFu;
      else
        o[x] = rgb | 0xFF000000u;
    }
  }
  return true;
}

TvxPDImage::GrayDecode TvxPDImage::DecodeJbig2Gray(BmpImage& out) {
  if (IsImageMask()) return GrayDecode::NotGray;
  const std::optional<BmpImage> bmp = Jbig2Page();
  if (!bmp || (bmp->bitsPerPixel != 1 && bmp->bitsPerPixel != 8) ||
      bmp->width > limits::kDeviceImageSide || bmp->height > limits::kDeviceImageSide)
    return GrayDecode::NotGray;
  for (const uint32_t c : bmp->palette)
    if ((c >> 16 & 0xFF) != (c & 0xFF) || (c >> 8 & 0xFF) != (c & 0xFF)) return GrayDecode::NotGray;
  if (!WithinPixelLimit(bmp->width, bmp->height) || !Allocate(out, bmp->width, bmp->height, 8))
    return GrayDecode::Failed;
  // The level of each pixel is its palette colour's, as the 32-bit pixels would show it.
  for (int32_t y = 0; y < bmp->height; ++y) {
    const uint8_t* in = bmp->Row(y);
    uint8_t* o = out.Row(y);
    for (int32_t x = 0; x < bmp->width; ++x) o[x] = uint8_t(PaletteColor(*bmp, in, x));
  }
  return GrayDecode::Done;
}

bool TvxPDImage::DecodeJbig2Stencil(BmpImage& out) {
  const std::optional<BmpImage> bmp = Jbig2Page();
  if (!bmp || (bmp->bitsPerPixel != 1 && bmp->bitsPerPixel != 8) ||
      bmp->width > limits::kDeviceImageSide || bmp->height > limits::kDeviceImageSide ||
      int64_t{bmp->width} * bmp->height > kMaxImagePixels ||
      !Allocate(out, bmp->width, bmp->height, 1))
    return false;
  // A pixel paints where the 32-bit pixels would: where its palette colour is dark.
  for (int32_t y = 0; y < bmp->height; ++y) {
    const uint8_t* in = bmp->Row(y);
    uint8_t* o = out.Row(y);
    std::fill(o, o + out.Stride(), uint8_t{0});
    for (int32_t x = 0; x < bmp->width; ++x)
      if ((PaletteColor(*bmp, in, x) & 0xFF) < 128) o[x >> 3] |= uint8_t(0x80 >> (x & 7));
  }
  return true;
}

bool TvxPDImage::DecodeGrayRows(const Layout& l, BmpImage& out, bool argb, bool forDevice) {
  // Very large one-bit images (scans) are reduced: to 1/4 above 5000 pixels in either
  // direction, to 2/5 above 10000, keeping at least one pixel each way.
  int64_t num = 1, den = 1;
  if (l.width > 10000 || l.height > 10000) {
    num = 2;
    den = 5;
  } else if (l.width > 5000 || l.height > 5000) {
    num = 1;
    den = 4;
  }
  const int32_t w = static_cast<int32_t>(std::max<int64_t>(1, l.width * num / den));
  const int32_t h = static_cast<int32_t>(std::max<int64_t>(1, l.height * num / den));
  if (!WithinPixelLimit(w, h) || !Allocate(out, w, h, argb ? 32 : 8)) return false;
  // Output pixel x reads source column x / f; output row y reads the last of the source
  // rows up to (y + 1) / f.
  std::vector<int32_t> cols(static_cast<size_t>(w));
  for (int32_t x = 0; x < w; ++x)
    cols[x] = static_cast<int32_t>(std::min<int64_t>(x * den / num, l.width - 1));
  stream_->Reset();
  TvxPDImageStream reader(stream_->GetStream(), l.width, 1, l.bits);
  std::vector<uint8_t> gray(static_cast<size_t>(l.width));
  std::vector<uint8_t> picked(static_cast<size_t>(w));
  if (num == den) {
    // Unreduced: each stored byte expands to eight pixels through a table of the two gray
    // levels.
    const uint8_t samples[2] = {0, 1};
    uint8_t levels[2];
    l.map->ConvertRowToGray(samples, 2, levels);
    const int64_t fullBytes = l.width / 8;
    const int32_t rest = l.width % 8;
    const auto expand = [&](const uint8_t* packed, auto* o, const auto* values) {
      for (int64_t i = 0; i < fullBytes; ++i, o += 8)
        for (int b = 0; b < 8; ++b) o[b] = values[(packed[i] >> (7 - b)) & 1];
      for (int b = 0; b < rest; ++b) o[b] = values[(packed[fullBytes] >> (7 - b)) & 1];
    };
    const uint32_t pixel[2] = {levels[0] * 0x010101u | 0xFF000000u,
                               levels[1] * 0x010101u | 0xFF000000u};
    ConvertRows(
        h, static_cast<size_t>(reader.RowBytes()),
        (argb || forDevice) && int64_t{w} * h >= kConvertAlongsidePixels,
        [&] { return reader.GetPackedLine(); },
        [&](int32_t y, const uint8_t* packed) {
          if (argb)
            expand(packed, reinterpret_cast<uint32_t*>(out.Row(y)), pixel);
          else
            expand(packed, out.Row(y), levels);
        });
    return true;
  }
  int32_t nextSource = 0;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t source =
        static_cast<int32_t>(std::min<int64_t>((y + 1) * den / num - 1, l.height - 1));
    while (nextSource < source) {
      reader.SkipLine();
      ++nextSource;
    }
    const uint8_t* row = reader.GetLine();
    ++nextSource;
    const uint8_t* values = row;
    if (num != den) {
      for (int32_t x = 0; x < w; ++x) picked[x] = row[cols[x]];
      values = picked.data();
    }
    if (argb) {
      l.map->ConvertRowToGray(values, w, gray.data());
      uint32_t* o = reinterpret_cast<uint32_t*>(out.Row(y));
      for (int32_t x = 0; x < w; ++x) o[x] = gray[x] * 0x010101u | 0xFF000000u;
    } else {
      l.map->ConvertRowToGray(values, w, out.Row(y));
    }
  }
  return true;
}

uint32_t TvxPDImage::PaintPixel() const {
  return uint32_t{FixedToByte(fill_[2])} | uint32_t{FixedToByte(fill_[1])} << 8 |
         uint32_t{FixedToByte(fill_[0])} << 16 | 0xFF000000u;
}

bool TvxPDImage::DecodeStencilBits(const Layout& l, BmpImage& out) {
  // The 32-bit pixels paint where a sample's level is 0 and show the level, transparent,
  // elsewhere: bits say it all when that level is white.
  const uint8_t samples[2] = {0, 1};
  uint8_t levels[2];
  l.map->ConvertRowToGray(samples, 2, levels);
  if ((levels[0] != 0 && levels[0] != 255) || (levels[1] != 0 && levels[1] != 255)) return false;
  if (!Allocate(out, l.width, l.height, 1)) return false;
  // A stored byte's bits become painted bits: kept where samples of 1 paint, inverted where
  // samples of 0 do, all set or all clear where both or neither do.
  const uint8_t keep = levels[1] == 0 ? 0xFF : 0x00;
  const uint8_t invert = levels[0] == 0 ? 0xFF : 0x00;
  stream_->Reset();
  TvxPDImageStream reader(stream_->GetStream(), l.width, 1, 1);
  const size_t rowBytes = static_cast<size_t>(reader.RowBytes());
  for (int32_t y = 0; y < l.height; ++y) {
    const uint8_t* packed = reader.GetPackedLine();
    uint8_t* o = out.Row(y);
    for (size_t i = 0; i < rowBytes; ++i)
      o[i] = uint8_t((packed[i] & keep) | (~packed[i] & invert));
    // The bits past the last pixel stay clear.
    if (l.width % 8) o[rowBytes - 1] &= uint8_t(0xFF00 >> (l.width % 8));
    std::fill(o + rowBytes, o + out.Stride(), uint8_t{0});
  }
  return true;
}

bool TvxPDImage::DecodeImageMaskRows(const Layout& l, BmpImage& out) {
  if (!Allocate(out, l.width, l.height, 32)) return false;
  const uint32_t paint = PaintPixel();
  stream_->Reset();
  TvxPDImageStream reader(stream_->GetStream(), l.width, 1, 1);
  std::vector<uint8_t> gray(static_cast<size_t>(l.width));
  ConvertRows(
      l.height, static_cast<size_t>(reader.SampleCount()),
      int64_t{l.width} * l.height >= kConvertAlongsidePixels, [&] { return reader.GetLine(); },
      [&](int32_t y, const uint8_t* row) {
        l.map->ConvertRowToGray(row, l.width, gray.data());
        uint32_t* o = reinterpret_cast<uint32_t*>(out.Row(y));
        // Samples that decode to 0 paint with the fill colour; the rest stay transparent.
        for (int32_t x = 0; x < l.width; ++x) o[x] = gray[x] ? gray[x] * 0x010101u : paint;
      });
  return true;
}

bool TvxPDImage::DecodeColorRows(const Layout& l, BmpImage& out, bool argb) {
  if (!WithinPixelLimit(l.width, l.height) || !Allocate(out, l.width, l.height, argb ? 32 : 24))
    return false;
  stream_->Reset();
  TvxPDImageStream reader(stream_->GetStream(), l.width, l.components, l.bits);
  std::vector<uint8_t> scratch(argb ? 0 : static_cast<size_t>(l.width) * 4);
  ConvertRows(
      l.height, static_cast<size_t>(reader.SampleCount()),
      argb && int64_t{l.width} * l.height >= kConvertAlongsidePixels && l.map->ConvertsFromTables(),
      [&] { return reader.GetLine(); },
      [&](int32_t y, const uint8_t* row) {
        if (argb) {
          l.map->ConvertRow(row, l.width, out.Row(y));
        } else {
          l.map->ConvertRow(row, l.width, scratch.data());
          PackRow24(scratch.data(), l.width, out.Row(y));
        }
      });
  return true;
}

bool TvxPDImage::DecodeLevelRows(const Layout& l, BmpImage& out) {
  if (!WithinPixelLimit(l.width, l.height) || !Allocate(out, l.width, l.height, 8)) return false;
  stream_->Reset();
  TvxPDImageStream reader(stream_->GetStream(), l.width, l.components, l.bits);
  ConvertRows(
      l.height, static_cast<size_t>(reader.SampleCount()),
      int64_t{l.width} * l.height >= kConvertAlongsidePixels, [&] { return reader.GetLine(); },
      [&](int32_t y, const uint8_t* row) { l.map->ConvertRowToLevels(row, l.width, out.Row(y)); });
  return true;
}

bool TvxPDImage::DecodeColorKeyRows(const Layout& l, BmpImage& out) {
  if (!Allocate(out, l.width, l.height, 32)) return false;
  // Every component is tested against its range. Sixteen-bit rows hold the high byte of
  // each sample, so the ranges are taken down to it.
  const int keys = std::min<int>(static_cast<int>(colorKeyMin_.size()), l.components);
  const double scale = l.bits == 16 ? 1.0 / 256 : 1.0;
  std::vector<double> lo(static_cast<size_t>(keys)), hi(static_cast<size_t>(keys));
  for (int i = 0; i < keys; ++i) {
    lo[i] = std::floor(colorKeyMin_[i] * scale);
    hi[i] = std::floor(colorKeyMax_[i] * scale);
  }
  stream_->Reset();
  TvxPDImageStream reader(stream_->GetStream(), l.width, l.components, l.bits);
  for (int32_t y = 0; y < l.height; ++y) {
    const uint8_t* row = reader.GetLine();
    uint8_t* o = out.Row(y);
    l.map->ConvertRow(row, l.width, o);
    if (keys > 0) {
      for (int32_t x = 0; x < l.width; ++x) {
        const uint8_t* s = row + int64_t{x} * l.components;
        bool inside = true;
        for (int i = 0; i < keys && inside; ++i) inside = s[i] >= lo[i] && s[i] <= hi[i];
        if (inside) o[4 * int64_t{x} + 3] = 0;
      }
    }
  }
  // From now on the image answers as a mask: its bitmap carries alpha.
  maskFlag_ = true;
  return true;
}

bool TvxPDImage::DecodeMaskedRows(const Layout& l, BmpImage& out, bool soft) {
  // The bitmap takes the finer of the two grids in each direction, so neither the mask's
  // edges (a soft mask may hold text far finer than its image) nor the image's colours are
  // lost.
  const int32_t w = std::max(l.width, l.mask->GetWidth());
  const int32_t h = std::max(l.height, l.mask->GetHeight());
  if (!WithinPixelLimit(w, h)) return false;
  PixelBytes alpha;
  if (!l.mask->DecodeAlpha(w, h, soft, alpha)) return DecodeColorRows(l, out, true);
  if (!Allocate(out, w, h, 32)) return false;
  const std::vector<int32_t> cols = SampleIndexes(w, l.width);
  stream_->Reset();
  TvxPDImageStream reader(stream_->GetStream(), l.width, l.components, l.bits);
  std::vector<uint8_t> colors(static_cast<size_t>(l.width) * 4);
  // Output row y shows source row y * l.height / h; h is never below l.height, so every source
  // row shows in the rows from firstRowOf(s) to firstRowOf(s + 1).
  const auto firstRowOf = [&](int64_t source) {
    return static_cast<int32_t>((source * h + l.height - 1) / l.height);
  };
  ConvertRows(
      l.height, static_cast<size_t>(reader.SampleCount()),
      int64_t{w} * h >= kConvertAlongsidePixels && l.map->ConvertsFromTables(),
      [&] { return reader.GetLine(); },
      [&](int32_t source, const uint8_t* row) {
        l.map->ConvertRow(row, l.width, colors.data());
        const uint32_t* c = reinterpret_cast<const uint32_t*>(colors.data());
        for (int32_t y = firstRowOf(source), end = firstRowOf(source + 1); y < end; ++y) {
          uint32_t* o = reinterpret_cast<uint32_t*>(out.Row(y));
          const uint8_t* a = alpha.data() + int64_t{y} * w;
          for (int32_t x = 0; x < w; ++x) o[x] = (c[cols[x]] & 0x00FFFFFFu) | uint32_t{a[x]} << 24;
        }
      });
  return true;
}

bool TvxPDImage::DecodeAlpha(int32_t width, int32_t height, bool soft, PixelBytes& alpha) {
  // Every row is written when this succeeds.
  alpha.clear();
  alpha.resize(static_cast<size_t>(int64_t{width} * height));
  // A JBIG2 page is read from the filter's own bitmap, whose palette says which pixels are
  // dark: the alpha never depends on the colour a stencil would be painted with.
  BmpImage page;
  const bool jbig2 = GetStreamKind() == skJBIG2;
  Layout l;
  if (jbig2 ? !DecodeJbig2(page, false) : !Plan(l)) return false;
  const int32_t sw = jbig2 ? page.width : l.width;
  const int32_t sh = jbig2 ? page.height : l.height;
  const std::vector<int32_t> cols = SampleIndexes(width, sw);
  std::vector<uint8_t> gray(static_cast<size_t>(sw));
  std::unique_ptr<TvxPDImageStream> reader;
  if (!jbig2) {
    stream_->Reset();
    reader =
        std::make_unique<TvxPDImageStream>(stream_->GetStream(), l.width, l.components, l.bits);
  }
  int32_t read = 0;
  for (int32_t y = 0; y < height; ++y) {
    const int32_t source = static_cast<int32_t>(int64_t{y} * sh / height);
    while (read <= source) {
      if (jbig2) {
        const uint8_t* row = page.Row(read);
        for (int32_t x = 0; x < sw; ++x) gray[x] = PaletteColor(page, row, x) & 0xFF;
      } else {
        // The colour map applies /Decode to every sample, soft masks' included.
        l.map->ConvertRowToGray(reader->GetLine(), sw, gray.data());
      }
      ++read;
    }
    uint8_t* a = alpha.data() + int64_t{y} * width;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t g = gray[cols[x]];
      if (soft)
        a[x] = g;
      else if (jbig2)
        a[x] = g < 128 ? 255 : 0;  // the filter has applied /Decode: dark pixels paint
      else
        a[x] = g == 0 ? 255 : 0;  // a stencil paints where its samples decode to 0
    }
  }
  return true;
}

}  // namespace vx
