#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/graphics/geometry.h"
#include "platform/graphics/player_clip_geometry.h"

// Path objects read straight from the recording's bytes, without making a Path of them: a band
// passes over most of the paths it meets.
namespace vx::gfx {

// The device bounds of the stored path object's points under `m`, its rows as StoredPathRows
// gives them; false when they cannot be read.
bool StoredPathBox(const uint8_t* data, size_t size, const Matrix& m, DeviceBox& box);

// Whether the stored path object's points under `m` stay wholly above `top` or below `bottom`
// (as OutsideRows); false when they cannot be read.
bool StoredPathOutsideRows(const uint8_t* data, size_t size, const Matrix& m, int top, int bottom);

}  // namespace vx::gfx
