/*
 * Reads EMF+ record headers, rectangles and matrices from raw bytes, and recognises the fixed
 * record sequence of one glyph's fill group. MatchGlyphGroup walks the records with
 * ReadPlusHeader, advancing by each record's size. It rejects the group at the first record that
 * breaks the expected order.
 */
#include "platform/graphics/player_plus_records.h"

#include <cstring>

namespace vx::gfx {

using emf::ByteReader;

bool ReadPlusHeader(const uint8_t* data, size_t size, size_t at, PlusHeader& h) {
  // The header is twelve bytes: type and flags as 16-bit values, then record size and data size as
  // 32-bit values.
  if (size - at < 12) return false;
  ByteReader r(data + at, size - at);
  h.type = r.U16();
  h.flags = r.U16();
  h.recordSize = r.U32();
  h.dataSize = r.U32();
  // The record must cover its own header and fit in what remains, and its data must fit after the
  // header.
  return h.recordSize >= 12 && h.recordSize <= size - at && h.dataSize <= h.recordSize - 12;
}

bool MatchGlyphGroup(const uint8_t* data, size_t size, size_t at, GlyphRows::Group& group,
                     const uint8_t*& fill, size_t& firstInside, size_t& restore) {
  struct Record : PlusHeader {
    const uint8_t* payload = nullptr;
  };
  const auto next = [&](Record& rec) {
    if (!ReadPlusHeader(data, size, at, rec)) return false;
    rec.payload = data + at + 12;
    // Each call moves `at` past the record it read, so afterwards `at` is the offset of the
    // following record.
    at += rec.recordSize;
    return true;
  };
  const auto u32 = [](const Record& rec) {
    uint32_t v;
    std::memcpy(&v, rec.payload, 4);
    return v;
  };
  group.start = at;
  Record save, rec;
  // The Save's payload starts with a 32-bit value that the closing Restore must repeat; this is
  // compared through u32 below.
  if (!next(save) || save.type != emf::kPlusSave || save.dataSize < 4) return false;
  firstInside = at;
  if (!next(rec)) return false;
  // The text-rendering hint is optional: when present, it is skipped by reading one more record.
  if (rec.type == emf::kPlusSetTextRenderingHint && !next(rec)) return false;
  if (rec.type != emf::kPlusMultiplyWorldTransform) return false;
  const size_t object = at;
  // The object's type is in bits 8–14 of its flags. A continued object, split over several
  // records, is not accepted.
  if (!next(rec) || rec.type != emf::kPlusObject || (rec.flags & emf::kFlagContinued) ||
      ((rec.flags >> 8) & 0x7F) != emf::kObjPath)
    return false;
  // The slot is the low six bits of the flags, and the fill must name the same slot.
  const uint16_t slot = rec.flags & 0x3F;
  if (!next(rec) || rec.type != emf::kPlusFillPath || (rec.flags & 0x3F) != slot ||
      !(rec.flags & emf::kFlagSolidColor) || rec.dataSize < 4)
    return false;
  fill = rec.payload;
  restore = at;
  if (!next(rec) || rec.type != emf::kPlusRestore || rec.dataSize < 4 || u32(rec) != u32(save))
    return false;
  group.object = object;
  group.end = at;
  return true;
}

RectF ReadRect(ByteReader& r) {
  RectF rect;
  rect.x = r.F32();
  rect.y = r.F32();
  rect.width = r.F32();
  rect.height = r.F32();
  return rect;
}

Matrix ReadMatrix(ByteReader& r) {
  Matrix m;
  m.m11 = r.F32();
  m.m12 = r.F32();
  m.m21 = r.F32();
  m.m22 = r.F32();
  m.dx = r.F32();
  m.dy = r.F32();
  return m;
}

}  // namespace vx::gfx
