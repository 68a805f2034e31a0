#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/bytes.h"
#include "platform/graphics/banded_playback.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/file_output.h"
#include "platform/graphics/metafile.h"

namespace vx::gfx {

// The pixels-per-metre value stored for a resolution in dots per inch: d × 39.370079 rounded
// half to even, plus one (3781 for 96, 5907 for 150, 11812 for 300).
int32_t PixelsPerMeterFromDpi(double dpi);

// A rendered bitmap as a BMP file: bottom-up rows, 40-byte info header, at 24 bits per pixel
// unless asked for 32, 8 (gray levels) or 1 (black and white). Pixels are taken as composed on
// white where they are not opaque.
Bytes EncodeBitmapAsBmp(const Bitmap& bitmap, int bitsPerPixel = 24, int32_t xPixelsPerMeter = 0,
                        int32_t yPixelsPerMeter = 0);
void SaveBmp(const Bitmap& bitmap, const std::string& path, int bitsPerPixel = 24,
             int32_t xPixelsPerMeter = 0, int32_t yPixelsPerMeter = 0);
// The same file from rows asked bottom row first.
void SaveBmp(RowSource& rows, const std::string& path, int bitsPerPixel = 24,
             int32_t xPixelsPerMeter = 0, int32_t yPixelsPerMeter = 0);
// The same file, the bitmap's rows encoded where they are on all cores and written from there
// without a copy: its pixels are spent (for a bitmap drawn only to be written).
void SaveBmpSpending(Bitmap& bitmap, const std::string& path, int bitsPerPixel = 24,
                     int32_t xPixelsPerMeter = 0, int32_t yPixelsPerMeter = 0);
// The same into a file open for writing, closed once complete, the rows encoded on `threads`
// threads (pages written side by side share the cores).
void SaveBmpSpending(Bitmap& bitmap, FileWriter& file, int bitsPerPixel, int32_t xPixelsPerMeter,
                     int32_t yPixelsPerMeter, int threads);
// How a BMP file of that width and depth holds a row.
RowEncoding BmpRowEncoding(int width, int bitsPerPixel = 24);
// The same file from a page of that size played in bands that `bands` makes with the encoding
// it is given: each band's worker encodes its rows and writes them in their place in the file.
void SaveBmpBands(int width, int height,
                  const std::function<std::unique_ptr<BandedRows>(RowEncoding)>& bands,
                  const std::string& path, int bitsPerPixel = 24, int32_t xPixelsPerMeter = 0,
                  int32_t yPixelsPerMeter = 0);
// The same into a file open for writing, closed once complete.
void SaveBmpBands(int width, int height,
                  const std::function<std::unique_ptr<BandedRows>(RowEncoding)>& bands,
                  FileWriter& file, int bitsPerPixel = 24, int32_t xPixelsPerMeter = 0,
                  int32_t yPixelsPerMeter = 0);

constexpr int kDefaultJpegQuality = 90;

// A rendered bitmap as a baseline JPEG file (quality 1 to 100; 8-bit gray when `grayscale`),
// the resolution written into the JFIF header.
Bytes EncodeBitmapAsJpeg(const Bitmap& bitmap, int quality = kDefaultJpegQuality, int xDpi = 96,
                         int yDpi = 96, bool grayscale = false);
void SaveJpeg(const Bitmap& bitmap, const std::string& path, int quality = kDefaultJpegQuality,
              int xDpi = 96, int yDpi = 96, bool grayscale = false);
// The same into a file open for writing, closed once complete.
void SaveJpeg(const Bitmap& bitmap, FileWriter& file, int quality, int xDpi, int yDpi,
              bool grayscale);
// The same from rows asked top row first.
Bytes EncodeRowsAsJpeg(RowSource& rows, int quality = kDefaultJpegQuality, int xDpi = 96,
                       int yDpi = 96, bool grayscale = false);
void SaveJpeg(RowSource& rows, const std::string& path, int quality = kDefaultJpegQuality,
              int xDpi = 96, int yDpi = 96, bool grayscale = false);

// A TIFF file of one or more pages (24-bit RGB, LZW-compressed, resolution tags in dots per
// inch), written straight to its file as pages are added. Every failure raises: EFOpenError
// when the file cannot be created, EWriteError when writing or closing it fails. A page whose
// rows fail part way is left out; closing (or destroying the writer) keeps the pages added.
class TiffWriter {
 public:
  explicit TiffWriter(const std::string& path);
  ~TiffWriter();
  TiffWriter(const TiffWriter&) = delete;
  TiffWriter& operator=(const TiffWriter&) = delete;

  void AddPage(const Bitmap& bitmap, double xDpi, double yDpi);
  // Rows asked top row first, each strip written as its rows arrive.
  void AddPage(RowSource& rows, double xDpi, double yDpi);
  // Rasterises the metafile at its frame size (the resolution it was recorded at).
  void AddPage(const Metafile& metafile);
  int PageCount() const { return pages_; }
  void Close();

  struct Sink;  // the file behind the TIFF handle

 private:
  std::string path_;
  std::unique_ptr<Sink> sink_;
  void* tiff_ = nullptr;
  int pages_ = 0;
  bool pageOpen_ = false;      // a page begun and its directory not yet written
  uint64_t completeSize_ = 8;  // the file's size after the last complete page
  void DropUnfinishedPage();
  // The page's rows as strips of `stripRows` rows.
  void WriteStrips(RowSource& rows, int stripRows);
};

// One page in one TIFF file.
void SaveTiff(const Bitmap& bitmap, const std::string& path, double xDpi, double yDpi);
void SaveTiff(const Metafile& metafile, const std::string& path);

}  // namespace vx::gfx
