#include "engine/component/tiff_processor.h"

namespace vx {

TvxTiffProcessor::~TvxTiffProcessor() {
  // Pages already added are on disk; closing can only fail on the file's last flush, which
  // nobody is left to hear about here.
  if (writer_) {
    try {
      writer_->Close();
    } catch (const std::exception&) {
    }
  }
}

void TvxTiffProcessor::SaveSinglePage(const gfx::Bitmap& page, const std::string& fileName,
                                      double xDpi, double yDpi) {
  gfx::SaveTiff(page, fileName, xDpi, yDpi);
}

void TvxTiffProcessor::AddPage(const gfx::Bitmap& page, const std::string& fileName, int index,
                               int pageNo, double xDpi, double yDpi) {
  if (index == 0 || !writer_) {
    if (writer_) Finish();
    writer_ = std::make_unique<gfx::TiffWriter>(fileName);
  }
  writer_->AddPage(page, xDpi, yDpi);
}

void TvxTiffProcessor::Finish() {
  if (!writer_) return;
  std::unique_ptr<gfx::TiffWriter> writer = std::move(writer_);
  writer->Close();
}

}  // namespace vx
