#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/limits.h"

namespace vx {

class TMemoryStream;

// The largest page the driver hands on (16384 x 16384 pixels, A3 at 1200 dpi fits).
constexpr int64_t kJBIG2MaxPagePixels = limits::kJbig2PagePixels;
// What the library may hold at once: a page of the largest size twice over (the page and a
// region of the same size) and room for dictionaries.
constexpr size_t kJBIG2MemoryBudget = limits::kJbig2MemoryBytes;
// The library is fed in pieces of this many bytes.
constexpr size_t kJBIG2FeedPiece = 4096;
// The most messages (warnings, errors, notes) the library may give for one stream before it
// is stopped: real files give a handful, and a few milliseconds go to formatting this many.
constexpr uint64_t kJBIG2MostMessages = uint64_t{1} << 17;

// Appends a 1-bit page as a raw PBM: "P4\n<width> <height>\n", then ceil(width / 8) bytes
// of each row (1 = black, most significant bit first; rows start `stride` bytes apart).
void WritePbm(uint32_t width, uint32_t height, uint32_t stride, const uint8_t* rows,
              TMemoryStream& out);

// Decodes an embedded JBIG2 page stream, read from `page`'s position on, with the global
// segments read from `globals` (may be null), and appends the first finished page to
// `output` as a PBM. Returns 1 when `page` is null, else 0. The library's messages are
// dropped; a fatal error ends the feeding and whatever page exists is still completed and
// written. Past kJBIG2MostMessages messages the library is stopped where it stands and no
// page is written (unless one was already). Segments from the first one the screen turns away
// (ScreenJBIG2Segments) are not fed. A page larger than kJBIG2MaxPagePixels, or one whose decoding
// would need more than `memoryBudget` bytes, is not written.
int DecodeJBIG2Stream(TMemoryStream* page, TMemoryStream* globals, TMemoryStream& output,
                      size_t memoryBudget = kJBIG2MemoryBudget);

}  // namespace vx
