#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/model/element.h"

namespace vx {

class TvxPDColorSpace;
class TvxPDFont;

// Resource names to their items, found by a view without building a string.
struct TvxNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
template <class V>
using TvxNameMap = std::unordered_map<std::string, V, TvxNameHash, std::equal_to<>>;
class TvxPDGState;
class TvxPDXObject;

// A resource dictionary that a page, a page-tree node or a form hands to the content it
// draws. Each kind (fonts, colour spaces, ExtGStates, XObjects) is made as a whole on its first
// request and then found by exact name through an index.
class TvxPDResource : public TvxPDElement {
 public:
  TvxPDResource(TvxPDDocument* doc, TvxPDDictionary* dict, TvxPDElement* owner);
  ~TvxPDResource() override;

  // The font under `name`; nullptr when none.
  TvxPDFont* GetFont(std::string_view name);
  int32_t GetFontCount();
  // Borrows another resource's fonts (an appearance without /Font shows its text with the
  // page's fonts).
  void AssignFontList(TvxPDResource& from);
  bool OwnsFonts() const { return ownsFonts_; }

  // The space listed under `name` in /ColorSpace; nullptr when none or not a space.
  std::shared_ptr<const TvxPDColorSpace> GetColorSpace(std::string_view name);
  TvxPDGState* GetExtGState(std::string_view name);
  TvxPDXObject* GetXObject(std::string_view name);
  // Patterns are not drawn.
  const void* GetPattern(std::string_view) { return nullptr; }

  void Update() override;

  // The font list; its definition belongs to the font code (LoadFonts).
  struct FontList;

 private:
  // Makes the font list from /Font (resource_fonts.cpp).
  void LoadFonts();

  template <class T>
  struct Kind {
    bool loaded = false;
    std::vector<std::unique_ptr<T>> items;
    TvxNameMap<T*> byName;
  };

  bool ownsFonts_ = true;
  std::shared_ptr<FontList> fonts_;
  Kind<TvxPDXObject> xobjects_;
  bool colorSpacesLoaded_ = false;
  TvxNameMap<std::shared_ptr<const TvxPDColorSpace>> colorSpaces_;
  Kind<TvxPDGState> extGStates_;
};

}  // namespace vx
