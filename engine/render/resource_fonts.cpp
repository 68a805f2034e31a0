// The font side of resources: /Font's entries become fonts on the first request, in dictionary
// order; an entry that makes no font is not listed.
#include <memory>
#include <vector>

#include "engine/fonts/font.h"
#include "engine/model/typed_access.h"
#include "engine/render/resource.h"

namespace vx {

struct TvxPDResource::FontList {
  std::vector<std::unique_ptr<TvxPDFont>> items;
  TvxNameMap<TvxPDFont*> byName;  // the first font listed under a name
};

void TvxPDResource::LoadFonts() {
  fonts_ = std::make_shared<FontList>();
  ownsFonts_ = true;
  const TvxPDDictionary* resources = GetObject();
  TvxPDDictionary* fonts = resources ? DictionaryOf(resources->GetValue("Font")) : nullptr;
  if (!fonts) return;
  for (int32_t i = 0; i < fonts->GetCount(); ++i) {
    const std::string key = fonts->GetKey(i);
    std::unique_ptr<TvxPDFont> font =
        TvxPDFont::CreateFont(GetDocument(), this, key, DictionaryOf(fonts->GetValueAt(i)));
    if (!font) continue;
    fonts_->byName.emplace(key, font.get());
    fonts_->items.push_back(std::move(font));
  }
}

TvxPDFont* TvxPDResource::GetFont(std::string_view name) {
  if (!fonts_) LoadFonts();
  auto it = fonts_->byName.find(name);
  return it == fonts_->byName.end() ? nullptr : it->second;
}

int32_t TvxPDResource::GetFontCount() {
  if (!fonts_) LoadFonts();
  return static_cast<int32_t>(fonts_->items.size());
}

}  // namespace vx
