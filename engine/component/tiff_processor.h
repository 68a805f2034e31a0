#pragma once

#include <memory>
#include <string>

#include "platform/graphics/banded_playback.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/file_output.h"
#include "platform/graphics/image_writers.h"

namespace vx {

// Writes rendered pages as TIFF: one page per file, or every page of a call appended straight
// into one multi-page file (no temporary files). Each page is complete on disk once added, so a
// file closed early (a cancel, an error) is a valid TIFF of the pages written.
class TvxTiffProcessor {
 public:
  TvxTiffProcessor() = default;
  ~TvxTiffProcessor();
  TvxTiffProcessor(const TvxTiffProcessor&) = delete;
  TvxTiffProcessor& operator=(const TvxTiffProcessor&) = delete;

  void Init() {}
  void SaveSinglePage(const gfx::Bitmap& page, const std::string& fileName, double xDpi,
                      double yDpi);
  void SaveSinglePage(gfx::RowSource& page, const std::string& fileName, double xDpi, double yDpi);
  // Index 0 creates `fileName`; later pages are appended to that file whatever their name.
  // The multi-page file is written under a temporary name and takes its own once closed with
  // at least one page (a file whose first page failed is not left behind).
  void AddPage(const gfx::Bitmap& page, const std::string& fileName, int index, int pageNo,
               double xDpi, double yDpi);
  void AddPage(gfx::RowSource& page, const std::string& fileName, int index, int pageNo,
               double xDpi, double yDpi);
  // Closes the multi-page file; raises when the last writes fail.
  void Finish();
  int PageCount() const { return writer_ ? writer_->PageCount() : 0; }

 private:
  std::unique_ptr<gfx::FileUnderTemporaryName> file_;
  std::unique_ptr<gfx::TiffWriter> writer_;
};

}  // namespace vx
