/*
 * Looks up a resource dictionary's graphics states, XObjects and colour spaces by name. Each kind
 * is built in full on its first lookup and cached, so later lookups, hits or misses, only search
 * the cache. Graphics states and XObjects are owned by the resource, and their pointers stay valid
 * while it lives. Fonts can be borrowed from another resource's list.
 */
#include "engine/render/resource.h"

#include "engine/model/typed_access.h"
#include "engine/render/color_space.h"
#include "engine/render/gstate.h"
#include "engine/render/xobject.h"

namespace vx {

TvxPDResource::TvxPDResource(TvxPDDocument* doc, TvxPDDictionary* dict, TvxPDElement* owner)
    : TvxPDElement(doc, dict, owner) {}

TvxPDResource::~TvxPDResource() = default;

namespace {

// The sub-dictionary of one resource kind; nullptr when absent or not a dictionary.
TvxPDDictionary* KindDictionary(const TvxPDDictionary* resources, std::string_view key) {
  return resources ? AsDictionary(resources->GetValue(key)) : nullptr;
}

}  // namespace

TvxPDGState* TvxPDResource::GetExtGState(std::string_view name) {
  if (!extGStates_.loaded) {
    // The flag is set first, so an absent or empty dictionary is not scanned again.
    extGStates_.loaded = true;
    if (TvxPDDictionary* d = KindDictionary(GetObject(), "ExtGState")) {
      for (int32_t i = 0; i < d->GetCount(); ++i) {
        TvxPDDictionary* value = AsDictionary(d->GetValueAt(i));
        if (!value) continue;  // a graphics state that is not a dictionary is no state
        const std::string key = d->GetKey(i);
        auto gs = std::make_unique<TvxPDGState>(GetDocument(), this, value, key);
        // If a key repeats, emplace keeps the first entry.
        extGStates_.byName.emplace(key, gs.get());
        extGStates_.items.push_back(std::move(gs));
      }
    }
  }
  auto it = extGStates_.byName.find(name);
  return it == extGStates_.byName.end() ? nullptr : it->second;
}

TvxPDXObject* TvxPDResource::GetXObject(std::string_view name) {
  if (!xobjects_.loaded) {
    xobjects_.loaded = true;
    if (TvxPDDictionary* d = KindDictionary(GetObject(), "XObject")) {
      for (int32_t i = 0; i < d->GetCount(); ++i) {
        const std::string key = d->GetKey(i);
        std::unique_ptr<TvxPDXObject> x =
            TvxPDXObject::CreateXObject(GetDocument(), this, d->GetValueAt(i), key);
        // A null result from CreateXObject is skipped, so a lookup of that name returns nullptr.
        if (!x) continue;
        xobjects_.byName.emplace(key, x.get());
        xobjects_.items.push_back(std::move(x));
      }
    }
  }
  auto it = xobjects_.byName.find(name);
  return it == xobjects_.byName.end() ? nullptr : it->second;
}

std::shared_ptr<const TvxPDColorSpace> TvxPDResource::GetColorSpace(std::string_view name) {
  if (!colorSpacesLoaded_) {
    colorSpacesLoaded_ = true;
    if (TvxPDDictionary* d = KindDictionary(GetObject(), "ColorSpace")) {
      // A space may name another one of this dictionary as its base or alternate.
      const TvxColorSpaceLookup lookup = [d](std::string_view n) { return d->GetValue(n); };
      for (int32_t i = 0; i < d->GetCount(); ++i) {
        const std::string key = d->GetKey(i);
        if (TvxColorSpaceRef space =
                TvxPDColorSpace::CreateColorSpace(d->GetValueAt(i), key, lookup))
          colorSpaces_.emplace(key, std::move(space));
      }
    }
  }
  auto it = colorSpaces_.find(name);
  return it == colorSpaces_.end() ? nullptr : it->second;
}

void TvxPDResource::AssignFontList(TvxPDResource& from) {
  // Loads the source's list if needed so both resources share it. Clearing ownsFonts_ stops Update
  // here from resetting the borrowed list.
  if (!from.fonts_) from.LoadFonts();
  fonts_ = from.fonts_;
  ownsFonts_ = false;
}

void TvxPDResource::Update() {
  // Only colour spaces and owned fonts are dropped, so the next GetColorSpace rebuilds. Graphics
  // states and XObjects stay cached.
  colorSpacesLoaded_ = false;
  colorSpaces_.clear();
  if (ownsFonts_) fonts_.reset();
}

}  // namespace vx
