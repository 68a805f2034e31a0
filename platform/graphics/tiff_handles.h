#pragma once

#include <tiffio.h>

#include <string>

namespace vx::gfx {

// libtiff's messages about one handle, kept with it rather than printed: whether an error came,
// and the first one. Warnings are dropped.
struct TiffMessages {
  bool failed = false;
  std::string message;
};

// A handle on a file that libtiff reaches through the given procedures (nothing mapped), its
// messages kept in `messages`; null when libtiff refuses it.
TIFF* OpenTiffHandle(const char* name, thandle_t file, TIFFReadWriteProc read,
                     TIFFReadWriteProc write, TIFFSeekProc seek, TIFFCloseProc close,
                     TIFFSizeProc size, TiffMessages* messages);

// The fields of an 8-bit RGB page that shape its strips' bytes: LZW with the horizontal
// predictor.
void SetRgbLzwFields(TIFF* tif, int width, int height);

// The rest of a page's fields: its resolution and its place among the file's pages. The page is
// then cut into the default strips (one row a strip for pages wider than some 2700 pixels); their
// height is returned.
int SetPageFields(TIFF* tif, double xDpi, double yDpi, int pageIndex);

}  // namespace vx::gfx
