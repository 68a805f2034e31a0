#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/emf_records.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/metafile_player.h"

namespace vx::gfx {

// An EMF+ record's header.
struct PlusHeader {
  uint16_t type = 0, flags = 0;
  uint32_t recordSize = 0, dataSize = 0;
};

// The header of the EMF+ record at `at` of the `size` bytes at `data`; false when the record is
// damaged or does not fit in them.
bool ReadPlusHeader(const uint8_t* data, size_t size, size_t at, PlusHeader& h);

// Whether the EMF+ records at `at` (of the `size` bytes at `data`) are a glyph's group as
// RecordingGraphics::FillGlyph writes it: a Save, a text hint or none, a transform, one whole
// path object, its solid fill and the Restore of that Save. `group` gets its offsets from
// `data`, `fill` the fill record's payload, `firstInside` and `restore` the offsets of the
// records after the Save and of the Restore.
bool MatchGlyphGroup(const uint8_t* data, size_t size, size_t at, GlyphRows::Group& group,
                     const uint8_t*& fill, size_t& firstInside, size_t& restore);

// A rectangle and a matrix as EMF+ records store them: floats, in that order.
RectF ReadRect(emf::ByteReader& r);
Matrix ReadMatrix(emf::ByteReader& r);

}  // namespace vx::gfx
