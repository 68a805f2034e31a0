#pragma once

#include "engine/model/element.h"

namespace vx {

// A resource dictionary that a page or a page-tree node hands to the content it draws.
// Its lookups (fonts, colour spaces, graphics states, XObjects) come with the renderer.
class TvxPDResource : public TvxPDElement {
 public:
  using TvxPDElement::TvxPDElement;
};

}  // namespace vx
