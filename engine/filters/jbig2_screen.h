#pragma once

#include <cstddef>
#include <cstdint>

namespace vx {

// The decoding library loops as often as a segment's header says (instances of a text region,
// symbols of a dictionary, cells of a halftone grid, pixels of a region), reading past the end
// of the data when it has to. A damaged count can keep it busy for minutes. The screen walks
// the segment headers of an embedded stream (no file header) and finds where the first
// segment that promises more than a page can hold begins, so that the library is fed only
// what comes before it.
//
// Limits: a page or region of at most `maxPixels` pixels; a text region with at most one
// instance per pixel and kJBIG2MaxCount instances; a symbol dictionary with at most
// kJBIG2MaxCount new and exported symbols; at most 65536 patterns in a pattern dictionary;
// a halftone grid with at most one cell per pixel of its region.
//
// The library also goes on decoding past the end of a segment's data, making up instances
// and symbols from nothing, each costing up to a region's pixels. Real data spends bytes on
// every one (over four bytes an instance and ten a symbol in the files seen), so a count far
// beyond what its segment's length could carry is refused as well.
constexpr uint32_t kJBIG2MaxCount = uint32_t{1} << 20;
constexpr uint64_t kJBIG2MaxInstancesPerByte = 64;
constexpr uint64_t kJBIG2MaxSymbolsPerByte = 16;

// The length of the leading run of segments that keep to the limits. A truncated segment,
// or one whose data length is left open (an immediate generic region ends that way), ends
// the walk with everything taken: the library copes with those itself.
size_t ScreenJBIG2Segments(const uint8_t* data, size_t size, int64_t maxPixels);

}  // namespace vx
