#pragma once

#include "engine/render/xobject.h"

namespace vx {

// An image XObject, or an inline image (BI ... ID ... EI) whose stream the interpreter owns
// for the duration of the draw.
class TvxPDImage : public TvxPDXObject {
 public:
  TvxPDImage(TvxPDDocument* doc, TvxPDElement* owner, TvxPDBaseObject* object);
  ~TvxPDImage() override;

  void SetInline() { inline_ = true; }
  bool IsInline() const { return inline_; }

 private:
  bool inline_ = false;
};

}  // namespace vx
