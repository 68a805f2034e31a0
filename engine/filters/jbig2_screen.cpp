#include "engine/filters/jbig2_screen.h"

#include <algorithm>

namespace vx {

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool Has(size_t n) const { return static_cast<size_t>(end_ - p_) >= n; }
  uint32_t U8() { return *p_++; }
  uint32_t U16() {
    const uint32_t high = U8();
    return (high << 8) | U8();
  }
  uint32_t U32() {
    const uint32_t high = U16();
    return (high << 16) | U16();
  }
  void Skip(size_t n) { p_ = Has(n) ? p_ + n : end_; }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

// Segment types by what their headers promise.
bool IsTextRegion(uint32_t t) {
  return t == 4 || t == 6 || t == 7;
}
bool IsHalftoneRegion(uint32_t t) {
  return t == 20 || t == 22 || t == 23;
}
bool IsRegion(uint32_t t) {
  return IsTextRegion(t) || IsHalftoneRegion(t) || t == 36 || t == 38 || t == 39 || t == 40 ||
         t == 42 || t == 43;
}

constexpr uint32_t kOpenLength = 0xFFFFFFFF;
constexpr size_t kRegionInfoSize = 17;

// Whether the data of one segment keeps to the limits. Data too short to hold the fields
// looked at passes: the library reports that itself.
bool Plausible(uint32_t type, const uint8_t* data, size_t size, int64_t maxPixels) {
  Reader r(data, size);
  uint64_t area = 0;
  if (type == 48 || IsRegion(type)) {
    if (!r.Has(8)) return true;
    const uint32_t width = r.U32(), height = r.U32();
    // A page of open height grows stripe by stripe within the library's memory budget.
    if (type == 48 && height == kOpenLength) return true;
    area = uint64_t{width} * height;
    if (area > static_cast<uint64_t>(maxPixels)) return false;
    if (type == 48) return true;
    r.Skip(kRegionInfoSize - 8);
  }
  if (IsTextRegion(type)) {
    if (!r.Has(2)) return true;
    const uint32_t flags = r.U16();
    const bool huffman = flags & 1, refine = flags & 2, refineTemplate0 = !(flags & 0x8000);
    // Where the library reads the count: behind the Huffman table flags when the region is
    // Huffman-coded, otherwise behind the refinement pixel positions if it has them (it
    // never reads both, whatever the flags say).
    const size_t skip = huffman ? 2 : (refine && refineTemplate0 ? 4 : 0);
    if (!r.Has(skip + 4)) return true;
    r.Skip(skip);
    const uint32_t instances = r.U32();
    return instances <= kJBIG2MaxCount && instances <= area &&
           instances <= kJBIG2MaxInstancesPerByte * size;
  }
  if (IsHalftoneRegion(type)) {
    if (!r.Has(9)) return true;
    r.Skip(1);
    const uint32_t columns = r.U32(), rows = r.U32();
    return uint64_t{columns} * rows <= area;
  }
  if (type == 0) {  // symbol dictionary
    if (!r.Has(2)) return true;
    const uint32_t flags = r.U16();
    const bool huffman = flags & 1, refAgg = flags & 2;
    const uint32_t templ = (flags >> 10) & 3;
    const bool refineTemplate0 = !(flags & 0x1000);
    const size_t skip = (huffman ? 0 : (templ == 0 ? 8 : 2)) + (refAgg && refineTemplate0 ? 4 : 0);
    if (!r.Has(skip + 8)) return true;
    r.Skip(skip);
    const uint32_t exported = r.U32(), added = r.U32();
    return exported <= kJBIG2MaxCount && added <= kJBIG2MaxCount &&
           added <= kJBIG2MaxSymbolsPerByte * size;
  }
  if (type == 16) {  // pattern dictionary
    if (!r.Has(7)) return true;
    r.Skip(3);
    return r.U32() < 0x10000;
  }
  return true;
}

}  // namespace

size_t ScreenJBIG2Segments(const uint8_t* data, size_t size, int64_t maxPixels) {
  size_t pos = 0;
  while (pos < size) {
    Reader r(data + pos, size - pos);
    if (!r.Has(6)) return size;
    const uint32_t number = r.U32();
    const uint32_t flags = r.U8();
    const uint32_t type = flags & 0x3F;
    const size_t pageSize = (flags & 0x40) ? 4 : 1;
    uint32_t referred = r.U8();
    size_t header = 6;
    if ((referred >> 5) == 7) {  // long form: a 29-bit count and its retention bits
      if (!r.Has(3)) return size;
      const uint32_t low = (r.U8() << 16);
      referred = ((referred & 0x1F) << 24) | low | r.U16();
      header += 3 + (referred + 8) / 8;
    } else {
      referred >>= 5;
    }
    const size_t referenceSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    const uint64_t rest = uint64_t{referred} * referenceSize + pageSize + 4;
    if (header + rest > size - pos) return size;
    header += static_cast<size_t>(rest);
    Reader tail(data + pos + header - 4, 4);
    const uint32_t length = tail.U32();
    const uint8_t* body = data + pos + header;
    const size_t available = size - pos - header;
    if (!Plausible(type, body,
                   length == kOpenLength ? available : std::min<size_t>(length, available),
                   maxPixels))
      return pos;
    if (length == kOpenLength || length > available) return size;
    pos += header + length;
  }
  return size;
}

}  // namespace vx
