#pragma once

#include "engine/base/exceptions.h"

namespace vx::gfx {

// A graphics operation the layer cannot carry out (unreadable image data, a bitmap too large
// for memory, a malformed metafile).
class EGraphicsError : public vx::Exception {
 public:
  using vx::Exception::Exception;
  const char* ClassName() const noexcept override { return "EGraphicsError"; }
};

}  // namespace vx::gfx
