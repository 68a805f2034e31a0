#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/base/bytes.h"

// Record numbers and little-endian byte helpers shared by the metafile writer and reader.
namespace vx::gfx::emf {

// EMF records.
enum : uint32_t {
  kEmrHeader = 1,
  kEmrPolyBezierTo = 5,
  kEmrPolyLineTo = 6,
  kEmrSetPolyFillMode = 19,
  kEmrIntersectClipRect = 30,
  kEmrSaveDc = 33,
  kEmrRestoreDc = 34,
  kEmrSetWorldTransform = 35,
  kEmrSelectObject = 37,
  kEmrCreateBrushIndirect = 39,
  kEmrDeleteObject = 40,
  kEmrMoveToEx = 27,
  kEmrLineTo = 54,
  kEmrBeginPath = 59,
  kEmrEndPath = 60,
  kEmrCloseFigure = 61,
  kEmrFillPath = 62,
  kEmrStrokePath = 64,
  kEmrSelectClipPath = 67,
  kEmrComment = 70,
  kEmrExtSelectClipRgn = 75,
  kEmrStretchDiBits = 81,
  kEmrAlphaBlend = 114,
  kEmrExtCreatePen = 95,
  kEmrEof = 14,
};
constexpr uint32_t kEmfSignature = 0x464D4520;      // " EMF"
constexpr uint32_t kEmfPlusCommentId = 0x2B464D45;  // "EMF+"

// EMF+ records (the 0x4000 bit set, as stored).
enum : uint16_t {
  kPlusHeader = 0x4001,
  kPlusEndOfFile = 0x4002,
  kPlusComment = 0x4003,
  kPlusGetDc = 0x4004,
  kPlusObject = 0x4008,
  kPlusClear = 0x4009,
  kPlusFillRects = 0x400A,
  kPlusFillPath = 0x4014,
  kPlusDrawPath = 0x4015,
  kPlusDrawImage = 0x401A,
  kPlusSetAntiAliasMode = 0x401E,
  kPlusSetTextRenderingHint = 0x401F,
  kPlusSetTextContrast = 0x4020,
  kPlusSetInterpolationMode = 0x4021,
  kPlusSetPixelOffsetMode = 0x4022,
  kPlusSetCompositingQuality = 0x4024,
  kPlusSave = 0x4025,
  kPlusRestore = 0x4026,
  kPlusSetWorldTransform = 0x402A,
  kPlusResetWorldTransform = 0x402B,
  kPlusMultiplyWorldTransform = 0x402C,
  kPlusTranslateWorldTransform = 0x402D,
  kPlusScaleWorldTransform = 0x402E,
  kPlusRotateWorldTransform = 0x402F,
  kPlusSetPageTransform = 0x4030,
  kPlusResetClip = 0x4031,
  kPlusSetClipRect = 0x4032,
  kPlusSetClipPath = 0x4033,
};

// EMF+ object kinds (bits 8 to 14 of an object record's flags).
enum : uint8_t {
  kObjBrush = 1,
  kObjPen = 2,
  kObjPath = 3,
  kObjImage = 5,
  kObjImageAttributes = 8,
};

constexpr uint32_t kPlusGraphicsVersion = 0xDBC01002;
constexpr uint16_t kFlagSolidColor = 0x8000;   // FillPath/FillRects: the brush is an ARGB value
constexpr uint16_t kFlagContinued = 0x8000;    // Object: more records of this object follow
constexpr uint16_t kFlagAppend = 0x2000;       // world transform operations: post-multiply
constexpr uint16_t kFlagDualFile = 0x0001;     // Header: EMF fallback records present
constexpr uint32_t kPathFlagWinding = 0x2000;  // stored in a path's point flags: winding fill

constexpr uint16_t kFlagCompressed = 0x4000;     // FillRects, DrawImage: 16-bit rects (not written)
constexpr uint32_t kPathFlagRunLength = 0x1000;  // point types run-length encoded (not written)
constexpr uint32_t kPathFlagIntPoints = 0x4000;  // points as 16-bit integers (not written)
// Which optional fields a pen object carries, in the order they are stored after its width.
constexpr uint32_t kPenTransform = 0x0001;
constexpr uint32_t kPenStartCap = 0x0002;
constexpr uint32_t kPenEndCap = 0x0004;
constexpr uint32_t kPenJoin = 0x0008;
constexpr uint32_t kPenMiterLimit = 0x0010;
constexpr uint32_t kPenDashStyle = 0x0020;
constexpr uint32_t kPenDashCap = 0x0040;
constexpr uint32_t kPenDashOffset = 0x0080;
constexpr uint32_t kPenDashLengths = 0x0100;
constexpr uint32_t kPenAlignment = 0x0200;
constexpr uint32_t kPenCompoundAndCustomCaps = 0x1C00;  // not written

constexpr uint32_t kPixelFormat32bppArgb = 0x0026200A;
constexpr uint32_t kPixelFormat32bppRgb = 0x00022009;
// The bitmap data type of an image object whose pixels stay with the recording in memory.
constexpr uint32_t kBitmapDataHeld = 0x48454C44;
constexpr size_t kMaxObjectChunk = 65000;  // data bytes of one object record
constexpr int kObjectSlots = 64;
// Private data in an EMF+ comment: the exact frame in pixels as two doubles, which the EMF
// header can only give in hundredths of a millimetre.
constexpr uint32_t kFrameCommentTag = 0x72467852;  // "RxFr"
constexpr size_t kFrameCommentSize = 4 + 16;

// Appends little-endian values to a byte vector.
class ByteWriter {
 public:
  explicit ByteWriter(Bytes& out) : out_(out) {}
  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { Raw(&v, 2); }
  void U32(uint32_t v) { Raw(&v, 4); }
  void I32(int32_t v) { Raw(&v, 4); }
  void F32(float v) { Raw(&v, 4); }
  void Raw(const void* p, size_t n);
  void Pad4() {
    while (out_.size() % 4) out_.push_back(0);
  }
  size_t Size() const { return out_.size(); }
  void PatchU32(size_t at, uint32_t v) { std::memcpy(out_.data() + at, &v, 4); }

 private:
  Bytes& out_;
};

// GCC 12 at -O3 takes the insert into a fresh vector for an overflow (a known false positive
// of -Wstringop-overflow).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
inline void ByteWriter::Raw(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  out_.insert(out_.end(), b, b + n);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Reads little-endian values with bounds checks; a read past the end sets the failed flag and
// yields zero.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Failed() const { return failed_; }
  size_t Remaining() const { return failed_ ? 0 : size_ - pos_; }
  size_t Position() const { return pos_; }
  const uint8_t* Here() const { return data_ + pos_; }
  bool Skip(size_t n) {
    if (n > size_ - pos_) return failed_ = true, false;
    pos_ += n;
    return true;
  }
  uint8_t U8() {
    uint8_t v = 0;
    Get(&v, 1);
    return v;
  }
  uint16_t U16() {
    uint16_t v = 0;
    Get(&v, 2);
    return v;
  }
  uint32_t U32() {
    uint32_t v = 0;
    Get(&v, 4);
    return v;
  }
  int32_t I32() {
    int32_t v = 0;
    Get(&v, 4);
    return v;
  }
  float F32() {
    float v = 0;
    Get(&v, 4);
    return v;
  }
  void Get(void* p, size_t n) {
    if (n == 0) return;  // an empty vector's data() may be null, which memset must not see
    if (failed_ || n > size_ - pos_) {
      failed_ = true;
      std::memset(p, 0, n);
      return;
    }
    std::memcpy(p, data_ + pos_, n);
    pos_ += n;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace vx::gfx::emf
