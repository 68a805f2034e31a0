/*
 * Builds the two page errors' messages, with the page number or the range text in parentheses.
 */
#include "engine/component/errors.h"

namespace vx {

EInvalidPageError EInvalidPageError::Number(long long page) {
  return EInvalidPageError("Invalid page number (" + std::to_string(page) + ")");
}

EInvalidPageError EInvalidPageError::Range(const std::string& text) {
  return EInvalidPageError("Invalid page range (" + text + ")");
}

}  // namespace vx
