// Colour operators: the device families (g rg k and their stroke forms), cs/CS, sc/SC and
// scn/SCN.
#include "engine/devices/export_device.h"
#include "engine/render/content_stream.h"
#include "engine/render/resource.h"

namespace vx {

TvxColorComponents TvxPDContentStream::Components(std::span<const TvxOperand> o) {
  TvxColorComponents c{};
  for (size_t i = 0; i < o.size() && i < c.size(); ++i) c[i] = ToFixed(o[i]);
  return c;
}

void TvxPDContentStream::SetDeviceFill(int, std::span<const TvxOperand> o) {
  device_->UpdateFillColorSpace(state_.get());
  state_->SetFillColor(Components(o));
  device_->UpdateFillColor(state_.get());
}

void TvxPDContentStream::SetDeviceStroke(int, std::span<const TvxOperand> o) {
  device_->UpdateStrokeColorSpace(state_.get());
  state_->SetStrokeColor(Components(o));
  device_->UpdateStrokeColor(state_.get());
}

void TvxPDContentStream::SetColorSpace(std::string_view, bool) {}
void TvxPDContentStream::SetColorN(std::span<const TvxOperand>, bool) {}

void TvxPDContentStream::Paint(bool close, int fill, bool stroke) {
  if (!state_->IsCurrentPoint()) return;
  if (state_->IsPath()) {
    if (close) state_->ClosePath();
    if (fill == 1) device_->Fill(state_.get());
    if (fill == 2) device_->EoFill(state_.get());
    if (stroke) device_->Stroke(state_.get());
  }
  EndPath();
}

void TvxPDContentStream::OpFillGray(std::span<const TvxOperand> o) {
  SetDeviceFill(1, o);
}
void TvxPDContentStream::OpStrokeGray(std::span<const TvxOperand> o) {
  SetDeviceStroke(1, o);
}
void TvxPDContentStream::OpFillRGB(std::span<const TvxOperand> o) {
  SetDeviceFill(3, o);
}
void TvxPDContentStream::OpStrokeRGB(std::span<const TvxOperand> o) {
  SetDeviceStroke(3, o);
}
void TvxPDContentStream::OpFillCMYK(std::span<const TvxOperand> o) {
  SetDeviceFill(4, o);
}
void TvxPDContentStream::OpStrokeCMYK(std::span<const TvxOperand> o) {
  SetDeviceStroke(4, o);
}

void TvxPDContentStream::OpFillColorSpace(std::span<const TvxOperand> o) {
  SetColorSpace(o[0].text, false);
}
void TvxPDContentStream::OpStrokeColorSpace(std::span<const TvxOperand> o) {
  SetColorSpace(o[0].text, true);
}

void TvxPDContentStream::OpFillColor(std::span<const TvxOperand> o) {
  state_->SetFillColor(Components(o));
  device_->UpdateFillColor(state_.get());
}

void TvxPDContentStream::OpStrokeColor(std::span<const TvxOperand> o) {
  state_->SetStrokePattern(nullptr);
  state_->SetStrokeColor(Components(o));
  device_->UpdateStrokeColor(state_.get());
}

void TvxPDContentStream::OpFillColorN(std::span<const TvxOperand> o) {
  SetColorN(o, false);
}
void TvxPDContentStream::OpStrokeColorN(std::span<const TvxOperand> o) {
  SetColorN(o, true);
}

}  // namespace vx
