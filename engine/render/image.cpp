#include "engine/render/image.h"

namespace vx {

TvxPDImage::TvxPDImage(TvxPDDocument* doc, TvxPDElement* owner, TvxPDBaseObject* object)
    : TvxPDXObject(doc, owner, object) {
  SetKind(kImage);
}

TvxPDImage::~TvxPDImage() = default;

}  // namespace vx
