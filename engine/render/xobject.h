#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/model/element.h"

namespace vx {

class TvxPDBaseObject;

// An XObject listed in resources: an image (TvxPDImage), a form or a PostScript fragment.
class TvxPDXObject : public TvxPDElement {
 public:
  enum : uint8_t { kImage = 0, kForm = 1, kPostScript = 2 };

  // `object` is the XObject's stream (or dictionary), owned by the document.
  TvxPDXObject(TvxPDDocument* doc, TvxPDElement* owner, TvxPDBaseObject* object);
  ~TvxPDXObject() override;

  // By /Subtype: Image, Form or PS; nullptr for anything else. Without /Subtype a stream
  // whose owner is an appearance counts as a form.
  static std::unique_ptr<TvxPDXObject> CreateXObject(TvxPDDocument* doc, TvxPDElement* owner,
                                                     TvxPDBaseObject* object,
                                                     std::string_view name);

  uint8_t GetKind() const { return kind_; }
  void SetKind(uint8_t kind) { kind_ = kind; }
  const std::string& GetName() const { return name_; }
  void SetName(std::string_view name) { name_ = name; }
  bool HasName(std::string_view name) const { return name_ == name; }
  // The XObject's stream or dictionary.
  TvxPDBaseObject* GetBaseObject() const { return base_; }

 private:
  uint8_t kind_ = kImage;
  std::string name_;
  TvxPDBaseObject* base_;
};

// A PostScript XObject: listed, never drawn.
class TvxPDPostScript : public TvxPDXObject {
 public:
  using TvxPDXObject::TvxPDXObject;
};

}  // namespace vx
