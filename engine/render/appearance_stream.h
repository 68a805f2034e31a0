#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/element.h"
#include "engine/model/rect.h"

namespace vx {

class TvxPDXObject;

// The normal appearance of a widget annotation.
class TvxPDAppearanceStream : public TvxPDElement {
 public:
  TvxPDAppearanceStream(TvxPDDocument* doc, TvxPDDictionary* annotation,
                        std::string_view stateName);
  ~TvxPDAppearanceStream() override;

  // /Rect; nullptr when it is not an array.
  const TvxPDRect* GetRect();
  // The /AP /N stream, or its entry for the state name (else /AS, else "Off"); nullptr when
  // there is none. Made once.
  TvxPDXObject* GetForm();

 private:
  bool rectRead_ = false;
  std::optional<TvxPDRect> rect_;
  bool formRead_ = false;
  std::unique_ptr<TvxPDXObject> form_;
  std::string stateName_;
};

}  // namespace vx
