/*
 * Turns output settings into what pages are written with: a BMP depth from the pixel format, a
 * file extension and a file name per page, and a page's pixel size checked against the machine's
 * memory. ScaledPixelSize calls MaxBitmapBytes, so a page too large to hold fails before anything
 * is allocated. ImageFileName builds on ImageFileExtension and on stripping every ".pdf" from the
 * loaded file's name.
 */
#include "engine/component/image_output.h"

#include <unistd.h>

#include <cmath>
#include <limits>

#include "engine/base/exceptions.h"
#include "engine/base/utils.h"
#include "platform/graphics/image_writers.h"

namespace vx {

int TvxBitmap::BmpBitsPerPixel() const {
  return vx::BmpBitsPerPixel(PixelFormat, Monochrome);
}

// Monochrome wins over the format: format 7 with monochrome set still gives 1 bit.
int BmpBitsPerPixel(uint8_t pixelFormat, bool monochrome) {
  if (monochrome) return 1;
  switch (pixelFormat) {
    case 1:
      return 1;  // one bit
    case 3:
      return 8;  // eight bit (gray levels)
    case 7:
      return 32;  // 32 bit
    default:
      return 24;  // device and every other depth: true colour
  }
}

void TvxBitmap::SaveToFile(const std::string& path) const {
  gfx::SaveBmp(Pixels, path, BmpBitsPerPixel(), XPixelsPerMeter, YPixelsPerMeter);
}

std::string ImageFileExtension(TvxOutputFormat format) {
  switch (format) {
    case ofBMP:
      return ".bmp";
    case ofJPEG:
      return ".jpeg";
    case ofEMF:
      return ".emf";
    case ofTIFF:
    case ofMultiPageTIFF:
      return ".tiff";
  }
  // Reached for a value the enum does not name; the file name then has no extension.
  return {};
}

namespace {

// Every ".pdf" in any case, removed in one pass from left to right.
std::string WithoutPdfExtensions(const std::string& name) {
  // Letters are matched by setting bit 0x20, so ".PDF" and ".Pdf" match too; "a.pdf.PDFx" becomes
  // "ax".
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    if (i + 4 <= name.size() && name[i] == '.' && (name[i + 1] | 0x20) == 'p' &&
        (name[i + 2] | 0x20) == 'd' && (name[i + 3] | 0x20) == 'f') {
      i += 4;
      continue;
    }
    out.push_back(name[i++]);
  }
  return out;
}

}  // namespace

// Example: no prefix, loaded "/docs/Report.PDF ", page 3, BMP: the last component "Report.PDF "
// loses ".PDF", is trimmed to "Report", and gives "Report_Page_3.bmp".
std::string ImageFileName(TvxOutputFormat format, const std::string& prefix,
                          const std::string& loadedFileName, int32_t pageNo) {
  const std::string ext = ImageFileExtension(format);
  const std::string n = std::to_string(pageNo);
  if (!prefix.empty()) return prefix + "_" + n + ext;
  if (!loadedFileName.empty()) {
    // On Linux only "/" separates folders; a "\" is part of the name.
    const size_t slash = loadedFileName.rfind('/');
    const std::string base =
        slash == std::string::npos ? loadedFileName : loadedFileName.substr(slash + 1);
    // The extension is removed before trimming, so blanks left in front of a removed ".pdf" are
    // trimmed as well.
    const std::string clean = TrimBlanks(WithoutPdfExtensions(base));
    if (format == ofMultiPageTIFF) return clean + ext;
    return clean + "_Page_" + n + ext;
  }
  if (format == ofMultiPageTIFF) return "TEMP_" + n + ext;
  return "Page_" + n + ext;
}

uint64_t MaxBitmapBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  // When sysconf cannot report the memory, the limit is 2 GiB.
  if (pages <= 0 || pageSize <= 0) return uint64_t{1} << 31;
  // With 16 GiB of physical memory, bitmaps may take up to 8 GiB.
  return uint64_t(pages) * uint64_t(pageSize) / 2;
}

TvxPixelSize ScaledPixelSize(double width, double height, double xDpi, double yDpi) {
  // Round to nearest, ties to even, as the rest of the engine rounds.
  const double w = std::nearbyint(width * xDpi / 72.0);
  const double h = std::nearbyint(height * yDpi / 72.0);
  constexpr double kMaxSide = std::numeric_limits<int32_t>::max();
  // The negated comparisons also catch NaN, so such a size raises instead of being converted to
  // int32_t; an infinite side raises too.
  if (!(w <= kMaxSide) || !(h <= kMaxSide)) throw StreamExceptions::ExOutofMemory();
  // Negative sizes become 0 and then 1 pixel; a 612 × 792 point page at 96 dpi gives 816 × 1056
  // pixels.
  TvxPixelSize size{std::max<int32_t>(1, int32_t(std::max(0.0, w))),
                    std::max<int32_t>(1, int32_t(std::max(0.0, h)))};
  // Four bytes per pixel, multiplied in 64 bits so two sides near the int32_t limit cannot
  // overflow.
  const uint64_t bytes = uint64_t(size.Width) * uint64_t(size.Height) * 4;
  if (bytes > MaxBitmapBytes()) throw StreamExceptions::ExOutofMemory();
  return size;
}

}  // namespace vx
