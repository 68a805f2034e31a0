/*
 * Opens libtiff write handles over caller-supplied I/O callbacks and sets the tags for RGB LZW
 * pages. Errors go to a TiffMessages record that keeps the first message and a failure flag.
 * Warnings are dropped and memory mapping is refused. SetRgbLzwFields and SetPageFields set a
 * page's image and page tags.
 */
#include "platform/graphics/tiff_handles.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace vx::gfx {
namespace {

// Returning 0 reports that no mapping is available, so libtiff goes through the read and seek
// callbacks instead.
int NoMap(thandle_t, void**, toff_t*) {
  return 0;
}
void NoUnmap(thandle_t, void*, toff_t) {}

int KeepError(TIFF*, void* user, const char*, const char* fmt, va_list ap) {
  auto* messages = static_cast<TiffMessages*>(user);
  // Without a messages record, the error is not recorded.
  if (!messages) return 1;
  char text[512];
  // Messages longer than 511 characters are truncated.
  std::vsnprintf(text, sizeof text, fmt, ap);
  messages->failed = true;
  // Only the first error's text is kept; later errors only leave `failed` set.
  if (messages->message.empty()) messages->message = text;
  return 1;
}

int DropWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

}  // namespace

TIFF* OpenTiffHandle(const char* name, thandle_t file, TIFFReadWriteProc read,
                     TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close,
                     TIFFSizeProc size, TiffMessages* messages) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, messages);
  TIFFOpenOptionsSetWarningHandlerExtR(options, DropWarning, nullptr);
  TIFF* tif =
      TIFFClientOpenExt(name, "w", file, read, write, seek, close, size, NoMap, NoUnmap, options);
  TIFFOpenOptionsFree(options);
  return tif;
}

void SetRgbLzwFields(TIFF* tif, int width, int height) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  // Horizontal differencing is applied before LZW compression.
  TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
}

int SetPageFields(TIFF* tif, double xDpi, double yDpi, int pageIndex) {
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(xDpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(yDpi));
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
  // The page-number tag takes the page index and a page total; 0 is passed as the total.
  TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(pageIndex), uint16_t(0));
  // Passing 0 lets libtiff choose the rows per strip, and the count is returned to the caller.
  const uint32_t stripRows = TIFFDefaultStripSize(tif, 0);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, stripRows);
  return int(stripRows);
}

}  // namespace vx::gfx
