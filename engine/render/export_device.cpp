#include "engine/render/export_device.h"

#include <optional>

#include "engine/model/typed_access.h"
#include "engine/render/content_stream.h"
#include "engine/render/form.h"
#include "engine/render/page_run.h"
#include "engine/render/resource.h"
#include "engine/render/state.h"

namespace vx {

void TvxPDExportDevice::SetDefaultMatrix(const TvxPDMatrix& m) {
  defaultMatrix_ = m;
  defaultInverse_ = m.Inverse();
}

void TvxPDExportDevice::DeviceToUser(double x, double y, double& ux, double& uy) {
  const TvxPDMatrix m = defaultInverse_.value_or(TvxPDMatrix{});
  m.Apply(x, y, ux, uy);
}

void TvxPDExportDevice::UserToDevice(double x, double y, double& dx, double& dy) {
  const TvxPDMatrix m = defaultMatrix_.value_or(TvxPDMatrix{});
  m.Apply(x, y, dx, dy);
  dx += 0.5;
  dy += 0.5;
}

void TvxPDExportDevice::UpdateAll(TvxPDState* state) {
  UpdateLineDash(state);
  UpdateFlatness(state);
  UpdateLineJoin(state);
  UpdateLineCap(state);
  UpdateMiterLimit(state);
  UpdateLineWidth(state);
  ReservedLineUpdate(state);
  UpdateFillColorSpace(state);
  UpdateFillColor(state);
  UpdateStrokeColorSpace(state);
  UpdateStrokeColor(state);
  ReservedColorUpdate(state);
  UpdateFillOpacity(state);
  UpdateStrokeOpacity(state);
  ReservedFillUpdate(state);
  ReservedStrokeUpdate(state);
  ReservedStateUpdate(state);
}

void TvxPDExportDevice::RunForm(TvxPDState* state, TvxPDForm* form) {
  if (!form || !state) return;
  TvxPDStream* stream = AsStream(form->GetBaseObject());
  if (!stream) return;
  // A form drawn outside any page still nests only so deep.
  std::optional<TvxPageRun> ownRun;
  if (!pageRun_) ownRun.emplace(*this);
  TvxRecursionGuard::Scope scope = pageRun_->GetFormGuard().Enter(FormKey(form));
  if (!scope) return;
  TvxPDResource* resources = form->GetResources();
  TvxPDContentStream run(form->GetDocument(), resources, stream);
  // The form starts without the caller's path under construction (Do is no path operator):
  // copying it for every Do of a form inside a long path would take quadratic time.
  run.Process(this, state->Copy(false), resources);
}

}  // namespace vx
