#pragma once

#include <memory>

#include "engine/devices/shared_images.h"
#include "engine/devices/text_painter.h"

namespace vx {

class TvxPDDocument;

// What the recording of a document's pages keeps from page to page: the text painter, whose
// font programs are found again by object number, and the decoded images. It belongs to one loaded
// file: the document drops it when it loads another, so no page is drawn with the last file's
// fonts.
class TvxPageRecorder {
 public:
  explicit TvxPageRecorder(TvxPDDocument& document);

  const std::shared_ptr<TvxTextPainter>& TextPainter() const { return textPainter_; }
  const std::shared_ptr<TvxSharedImages>& SharedImages() const { return sharedImages_; }

 private:
  std::shared_ptr<TvxTextPainter> textPainter_;
  std::shared_ptr<TvxSharedImages> sharedImages_ = std::make_shared<TvxSharedImages>();
};

}  // namespace vx
