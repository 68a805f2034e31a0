/*
 * Writes rendered pages to TIFF, either one file per page or as a multi-page file kept open across
 * AddPage calls. The multi-page path holds a writer and a temporarily named file as a pair. Finish
 * closes the writer and commits the file only when a page went in, and the destructor calls Finish
 * too.
 */
#include "engine/component/tiff_processor.h"

namespace vx {

TvxTiffProcessor::~TvxTiffProcessor() {
  // Pages already added are on disk; closing can only fail on the file's last flush, which
  // nobody is left to hear about here.
  try {
    Finish();
  } catch (const std::exception&) {
  }
}

void TvxTiffProcessor::SaveSinglePage(const gfx::Bitmap& page, const std::string& fileName,
                                      double xDpi, double yDpi) {
  gfx::SaveTiff(page, fileName, xDpi, yDpi);
}

void TvxTiffProcessor::SaveSinglePage(gfx::RowSource& page, const std::string& fileName,
                                      double xDpi, double yDpi) {
  gfx::TiffWriter writer(fileName);
  writer.AddPage(page, xDpi, yDpi);
  writer.Close();
}

void TvxTiffProcessor::AddPage(const gfx::Bitmap& page, const std::string& fileName, int index,
                               int pageNo, double xDpi, double yDpi) {
  // Wraps the bitmap as a row source so both overloads share one writing path.
  gfx::BitmapRows rows(page);
  AddPage(rows, fileName, index, pageNo, xDpi, yDpi);
}

void TvxTiffProcessor::AddPage(gfx::RowSource& page, const std::string& fileName, int index,
                               int /*pageNo*/, double xDpi, double yDpi) {
  // A new file starts at index 0 even when one is open, and at any index when none is open.
  if (index == 0 || !writer_) {
    if (writer_) Finish();
    file_ = std::make_unique<gfx::FileUnderTemporaryName>(fileName);
    writer_ = std::make_unique<gfx::TiffWriter>(file_->TemporaryPath());
  }
  writer_->AddPage(page, xDpi, yDpi);
}

void TvxTiffProcessor::Finish() {
  if (!writer_) return;
  // Moving both members out first leaves the processor empty even if Close throws, so the
  // destructor does not close the same writer again.
  std::unique_ptr<gfx::TiffWriter> writer = std::move(writer_);
  std::unique_ptr<gfx::FileUnderTemporaryName> file = std::move(file_);
  writer->Close();
  // A file with no pages is never committed under its final name.
  if (writer->PageCount() > 0) file->Commit();
}

}  // namespace vx
