// The font side of resources. The font code fills the list from /Font.
#include "engine/render/resource.h"

namespace vx {

struct TvxPDResource::FontList {};

void TvxPDResource::LoadFonts() {}

TvxPDFont* TvxPDResource::GetFont(std::string_view) {
  return nullptr;
}

int32_t TvxPDResource::GetFontCount() {
  return 0;
}

}  // namespace vx
