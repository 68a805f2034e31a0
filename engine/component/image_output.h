#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/bitmap.h"

namespace vx {

// The kinds of file a page is saved as; any other value writes nothing.
enum TvxOutputFormat : uint8_t {
  ofBMP = 0,
  ofJPEG = 1,
  ofEMF = 2,
  ofTIFF = 3,           // one file per page
  ofMultiPageTIFF = 4,  // one file for all pages of a call
};

// How pages are saved: BMP depth, JPEG settings and the output resolution in dots per inch.
class TvxImageProperties {
 public:
  uint8_t PixelFormat = 0;  // class-library pixel format: 0 device, 1 one bit, 3 eight, 6 24, 7 32
  bool Monochrome = false;
  uint8_t JPEGPixelFormat = 0;  // 0 24 bit, 1 eight-bit gray
  uint8_t JPEGScale = 0;        // affects decoding only; kept for the settings' sake
  bool JPEGSmoothing = false;   // likewise
  uint8_t JPEGQuality = 0;      // 1 to 100; 0 keeps the JPEG writer's default (90)
  int32_t XResolution = 96;
  int32_t YResolution = 96;
};

// The conversion's speed features, each on unless turned off (developer switches, for measuring
// what each gains). None changes the files written, their names or order, or what OnSaving sees
// and when; without the glyph mask cache bitmaps differ only in antialiasing.
// From this many pixels a page is large: a Letter or A4 page is about 0.9 million at Low (96
// pixels per inch), 3.7 million at Medium and 15 million at High.
constexpr int64_t kLargePagePixels = 2'000'000;
// The memory pages written ahead of their turn may hold at once: two Letter pages at Medium
// (one played while the one before is written), one at High.
constexpr uint64_t kPagesInFlightBytes = uint64_t{32} << 20;

struct TvxRenderSettings {
  // Page n played, encoded and written on a worker thread while page n+1 is recorded; a banded
  // BMP page n+1 is then played and written too, into a file with no name until its turn.
  bool Pipelined = true;
  // Glyph fills blitted from masks rasterised once (see gfx::GlyphMaskCache).
  bool GlyphMaskCache = true;
  // Bitmap and TIFF pages played from the recording in memory, without EMF fallback records,
  // rather than from its EMF bytes parsed again.
  bool DirectPlayback = true;
  // BMP and JPEG pages without images or drawings cut by the clip (gfx::BandsPayFor) played in
  // bands on all cores and streamed to the writer, with no page-sized bitmap; RenderToBitmap
  // plays its bands straight into its bitmap. Bands pass over the glyphs outside their rows,
  // but each still walks the page's other records: at every size only when asked (TIFF pages
  // are always streamed from bands)...
  bool Banded = false;
  // ...and by default for pages of kLargePagePixels or more (Medium and High) on four cores or
  // more, where the bands' playing and encoding overlap the writing and a band's memory stands
  // for a page's. At Low the bands' fixed costs outweigh what they save.
  bool BandLargePages = true;
  // Pipelined, bitmap pages played and written ahead of their turn, several at once, each into a
  // file with no name until its turn (when a page's bands cannot keep the cores busy, the next
  // pages' can); at most one page for two cores and three in all, and no more than
  // PagesInFlightBytes of bitmaps and recordings (one page at least) between recording and
  // writing.
  bool PagesAtOnce = true;
  uint64_t PagesInFlightBytes = kPagesInFlightBytes;
};

// The bits per pixel a BMP file is written with for the class-library pixel format.
int BmpBitsPerPixel(uint8_t pixelFormat, bool monochrome);

// A page rendered for BMP or JPEG output: the pixels and the resolution its BMP header carries.
struct TvxBitmap {
  explicit TvxBitmap(gfx::Bitmap b) : Pixels(std::move(b)) {}
  gfx::Bitmap Pixels;
  int32_t XPixelsPerMeter = 0;
  int32_t YPixelsPerMeter = 0;
  uint8_t PixelFormat = 0;
  bool Monochrome = false;
  // The bits per pixel the BMP file is written with.
  int BmpBitsPerPixel() const;
  void SaveToFile(const std::string& path) const;
};

// The file extension of a format, with its dot; empty for an unknown format.
std::string ImageFileExtension(TvxOutputFormat format);

// The name a page's file gets: "<prefix>_<n><ext>" with a prefix; with a loaded file name, that
// name's last path component without any ".pdf" (any case), trimmed, then "_Page_<n><ext>"
// ("<name>.tiff" for a multi-page TIFF); otherwise "Page_<n><ext>" ("TEMP_<n>.tiff").
std::string ImageFileName(TvxOutputFormat format, const std::string& prefix,
                          const std::string& loadedFileName, int32_t pageNo);

// A rendered page's size in pixels: Round(value × dpi / 72) for each side (ties to even), at
// least one pixel. Raises ExOutofMemory when a bitmap of that size cannot be held in memory, so
// nothing is allocated for a page that can never be drawn.
struct TvxPixelSize {
  int32_t Width = 0;
  int32_t Height = 0;
};
TvxPixelSize ScaledPixelSize(double width, double height, double xDpi, double yDpi);
// The largest 32-bit bitmap, in bytes, that pages may allocate: half the machine's memory.
uint64_t MaxBitmapBytes();

}  // namespace vx
