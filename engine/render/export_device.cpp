#include "engine/render/export_device.h"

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

}  // namespace vx
