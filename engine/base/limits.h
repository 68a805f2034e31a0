#pragma once

// The bounds that keep a hostile file within memory and time, in one place. Each is far above
// what real files use (the corpus test reports the peaks) and each ends in the behaviour given
// to damage: the item is dropped or read as absent, the rest of a content stream is skipped,
// and the page is still written.
#include <cstddef>
#include <cstdint>

namespace vx::limits {

// --- Reading the file ---
// Arrays and dictionaries nested deeper read as error objects (the parser recurses).
inline constexpr int kObjectNesting = 128;
// Indirect objects each needing the next to be read: a deeper chain answers nothing (stack).
inline constexpr int kObjectLoadDepth = 32;
// Object streams built inside another's construction: deeper ones give no objects.
inline constexpr int kObjectStreamNesting = 8;
// Filters in one chain: the ones after it are not applied.
inline constexpr int kFilterStages = 32;
// Bytes of one predictor row: larger rows fail like a failed allocation.
inline constexpr int64_t kPredictorRowBytes = int64_t{64} << 20;
// Samples of one JPEG frame, padding included: larger frames fail before allocating.
inline constexpr int64_t kJpegSamples = int64_t{1} << 28;
// Columns of a fax row: wider rows give no data.
inline constexpr int32_t kFaxColumns = 1 << 20;
// Pixels of a JBIG2 page (16384 x 16384, A3 at 1200 dpi) and what the decoder may hold.
inline constexpr int64_t kJbig2PagePixels = int64_t{1} << 28;
inline constexpr size_t kJbig2MemoryBytes = size_t{96} << 20;
// Encoded JBIG2 data read (globals and page): more is cut off.
inline constexpr int64_t kJbig2SourceBytes = int64_t{64} << 20;
// Entries kept in a document's diagnostics list; later ones are counted only.
inline constexpr size_t kDiagnostics = 1000;

// --- Content streams ---
// Operands waiting for their operator: further ones are dropped.
inline constexpr int kOperands = 32;
// Saved graphics states (q): deeper ones are counted and ignored with their Q.
inline constexpr int32_t kSaveDepth = 65536;
// Containers nested inside content (inline image dictionaries, marked-content operands).
inline constexpr int kContentNesting = 128;
// Points of one path: further points are dropped with the segments they would make.
inline constexpr int64_t kPathPoints = int64_t{1} << 22;
// Data bytes of one inline image: beyond it the data is skipped, not kept.
inline constexpr size_t kInlineImageBytes = size_t{64} << 20;
// Forms and annotation appearances drawn inside one another.
inline constexpr int kFormDepth = 32;
// Form fields nested through /Kids when their widgets' appearances are drawn.
inline constexpr int kAnnotationNesting = 64;
// Work of one page, forms included: operators run and content streams started. Past either
// the rest of the page's content is skipped (a form drawing another twice, thirty deep,
// would otherwise run a billion times).
inline constexpr int64_t kPageOperators = int64_t{1} << 23;
inline constexpr int64_t kPageStreamRuns = int64_t{1} << 16;

// --- Colour and functions ---
// Colour spaces nested through bases, alternates and underlying spaces (real files use 2-3).
inline constexpr int kColorSpaceDepth = 8;
// Stitching functions nested, and the parts one function may hold in all (shared parts
// would otherwise multiply at every level).
inline constexpr int kFunctionDepth = 8;
inline constexpr int kFunctionParts = 4096;
// Samples of one sampled function (all outputs).
inline constexpr int64_t kFunctionSamples = int64_t{1} << 24;

// --- Images ---
// Pixels one image may decode to and samples one row may read: larger images are skipped
// (noted in the diagnostics) rather than exhausting memory.
inline constexpr int64_t kImagePixels = int64_t{1} << 27;
inline constexpr int64_t kImageRowSamples = int64_t{1} << 28;
// Pixels of one image handed to the graphics layer (1 GB of 32-bit pixels).
inline constexpr int64_t kDeviceImagePixels = int64_t{1} << 28;
// Pixels along either side of an image handed to the graphics layer: a longer side is reduced
// to it while the image is decoded, never dropped. cairo addresses 32767 pixels, and its
// smoothing filter reads up to half the reduction factor past the image's far edge; at half
// that limit an image draws at every scale.
inline constexpr int32_t kDeviceImageSide = 16384;
// Pixels of all the images one page draws, forms included (each decoded anew): past it the
// rest of the page's content is skipped, as past the other page budgets (one large image
// drawn a million times would otherwise take hours). Twice the largest image allowed.
inline constexpr int64_t kPageImagePixels = int64_t{1} << 28;

// --- Fonts and CMaps ---
// Decoded font program bytes: a larger program counts as not embedded (a few bytes of Flate
// data may expand without bound).
inline constexpr int64_t kFontProgramBytes = int64_t{128} << 20;
// Decoded /ToUnicode bytes kept, and embedded CMap data parsed: larger data give no map.
inline constexpr int64_t kToUnicodeBytes = int64_t{16} << 20;
inline constexpr int64_t kEmbeddedCMapBytes = int64_t{16} << 20;
// A CMap file read from the installed set (the largest known is about 330 KB).
inline constexpr size_t kCMapFileBytes = size_t{4} << 20;
// Entries of a CID-to-glyph map: every 16-bit CID.
inline constexpr size_t kCIDToGIDEntries = 65536;
// Points of built glyph outlines a document's recording keeps for reuse (some 16 MB with their
// types and the paths' overhead); past it they are dropped whole.
inline constexpr size_t kRecordedGlyphPoints = size_t{1} << 20;
// Font programs a document's recording keeps open across pages; past it they are all closed at
// the next page.
inline constexpr size_t kKeptFontPrograms = 64;
// Bytes of glyph masks kept by the player's cache; the oldest go first. Misses against the bound
// (pdfrender --glyph-cache-bytes N --time) on the 14 pages of tracemonkey.pdf, 69,325 lookups, at
// 200 pixels per inch: 2,644 at 1 MB, 2,281 at 2, 2,134 at 3, 2,024 at 4, 2,022 from 6 MB on; at
// 400: 1,679, 1,640, 1,379, then 1,361 from 4 MB on (within a few with --bands). The other text
// documents tools/speed.py picks miss as often at 1 MB as at 16. Past 4 MB hits stop growing.
inline constexpr size_t kGlyphCacheBytes = size_t{4} << 20;

// --- Playing metafiles ---
// Points of one clip: a larger shape is dropped like any record that cannot be carried out.
inline constexpr size_t kClipPoints = size_t{1} << 20;

}  // namespace vx::limits
