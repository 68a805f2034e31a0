#pragma once

#include <memory>
#include <optional>

#include "engine/base/recursion_guard.h"
#include "engine/model/rect.h"
#include "engine/render/matrix.h"
#include "engine/render/xobject.h"

namespace vx {

class TvxPDExportDevice;
class TvxPDResource;
class TvxPDState;

// A form XObject, or the form of an annotation appearance.
class TvxPDForm : public TvxPDXObject {
 public:
  TvxPDForm(TvxPDDocument* doc, TvxPDElement* owner, TvxPDBaseObject* object);
  ~TvxPDForm() override;

  // /BBox when it is an array; nullptr otherwise.
  const TvxPDRect* GetBBox();
  // The box the form's content is clipped to: /BBox when it is an array of four numbers;
  // nothing for a missing or damaged box.
  std::optional<TvxPDRect> GetClipBox();
  // /Matrix when it is an array (identity when it has fewer than six numbers); nothing
  // otherwise.
  std::optional<TvxPDMatrix> GetMatrix();
  // /Resources; nullptr without.
  TvxPDResource* GetResources();

 private:
  bool bboxRead_ = false;
  std::optional<TvxPDRect> bbox_;
  std::unique_ptr<TvxPDResource> resources_;
  bool resourcesRead_ = false;
};

// What identifies a form among those being drawn: its object number, else its object.
TvxRecursionKey FormKey(const TvxPDXObject* form);

}  // namespace vx
