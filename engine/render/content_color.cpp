// Colour operators: the device families (g rg k and their stroke forms), cs/CS, sc/SC and
// scn/SCN.
#include "engine/model/containers.h"
#include "engine/render/color_space.h"
#include "engine/render/content_stream.h"
#include "engine/render/export_device.h"
#include "engine/render/resource.h"

namespace vx {

// Operands are converted to fixed point in order into a zeroed array, so missing components read
// as 0 and operands past the thirty-second are dropped; for example "0.5 g" gives component 0 as
// ToFixed(0.5) and leaves the rest at 0.
TvxColorComponents TvxPDContentStream::Components(std::span<const TvxOperand> o) {
  TvxColorComponents c{};
  for (size_t i = 0; i < o.size() && i < c.size(); ++i) c[i] = ToFixed(o[i]);
  return c;
}

namespace {

// Any count other than 1 or 3 selects CMYK; the callers pass 1, 3 or 4.
TvxColorSpaceRef DeviceSpace(int components) {
  return components == 1   ? DeviceGraySpace()
         : components == 3 ? DeviceRGBSpace()
                           : DeviceCMYKSpace();
}

// The Pattern space that "cs /Pattern" names without resources: no underlying space.
TvxColorSpaceRef BarePatternSpace() {
  // The array is a function-local static, so the array pointer the space keeps stays valid for the
  // life of the process; the lambda builds it once.
  static TvxPDArray* const array = [] {
    static TvxPDArray a;
    a.Add(std::make_unique<TvxPDName>("Pattern"));
    return &a;
  }();
  // The space is made once, on the first call, and the same reference is returned after that; when
  // it is null, SetColorSpace ignores the operator.
  static const TvxColorSpaceRef space = TvxPDColorSpace::CreateColorSpace(array);
  return space;
}

bool IsPattern(const TvxPDColorSpace* space) {
  return space && space->GetKind() == TvxColorSpaceKind::Pattern;
}

}  // namespace

// The state's space is replaced only when it is not already the same singleton, but the device is
// told of the space and then of the colour on every call; the operand count is not compared with
// the component count.
void TvxPDContentStream::SetDeviceFill(int components, std::span<const TvxOperand> o) {
  const TvxColorSpaceRef& space = DeviceSpace(components);
  if (state_->GetFillColorSpace() != space.get()) state_->SetFillColorSpace(space);
  device_->UpdateFillColorSpace(state_.get());
  state_->SetFillColor(Components(o));
  device_->UpdateFillColor(state_.get());
}

void TvxPDContentStream::SetDeviceStroke(int components, std::span<const TvxOperand> o) {
  const TvxColorSpaceRef& space = DeviceSpace(components);
  if (state_->GetStrokeColorSpace() != space.get()) state_->SetStrokeColorSpace(space);
  device_->UpdateStrokeColorSpace(state_.get());
  state_->SetStrokeColor(Components(o));
  device_->UpdateStrokeColor(state_.get());
}

// A space found in the resources wins over the four fixed names, which are tried only when the
// lookup finds nothing or there are no resources; any other unresolved name leaves the state
// unchanged. The default colour is read before the space is moved into the state, and the device
// hears of the new space before its colour. A Pattern space writes no default, so its colour stays
// all zero.
void TvxPDContentStream::SetColorSpace(std::string_view name, bool stroke) {
  TvxColorSpaceRef space = resources_ ? resources_->GetColorSpace(name) : nullptr;
  if (!space) {
    if (name == "DeviceGray")
      space = DeviceGraySpace();
    else if (name == "DeviceRGB")
      space = DeviceRGBSpace();
    else if (name == "DeviceCMYK")
      space = DeviceCMYKSpace();
    else if (name == "Pattern")
      space = BarePatternSpace();
    if (!space) return;
  }
  TvxColorComponents c{};
  space->GetDefaultColor(c);
  if (stroke) {
    state_->SetStrokeColorSpace(std::move(space));
    device_->UpdateStrokeColorSpace(state_.get());
    state_->SetStrokeColor(c);
    device_->UpdateStrokeColor(state_.get());
  } else {
    state_->SetFillColorSpace(std::move(space));
    device_->UpdateFillColorSpace(state_.get());
    state_->SetFillColor(c);
    device_->UpdateFillColor(state_.get());
  }
}

// In a Pattern space the last operand names the pattern and the ones before it are the colour for
// the underlying space. With DeviceRGB underneath, "0.1 0.2 0.3 /P1 scn" has 4 operands, 3
// components match 4 - 1, and the colour becomes (0.1, 0.2, 0.3); a lone "/P1 scn" or a count
// mismatch changes nothing. In other spaces a wrong count is ignored, a null space takes any
// count, and the pattern is cleared before the colour is set.
void TvxPDContentStream::SetColorN(std::span<const TvxOperand> o, bool stroke) {
  const TvxPDColorSpace* space =
      stroke ? state_->GetStrokeColorSpace() : state_->GetFillColorSpace();
  auto apply = [&](const TvxColorComponents& c) {
    if (stroke) {
      state_->SetStrokeColor(c);
      device_->UpdateStrokeColor(state_.get());
    } else {
      state_->SetFillColor(c);
      device_->UpdateFillColor(state_.get());
    }
  };
  if (IsPattern(space)) {
    // Patterns are not drawn; a colour for an uncoloured pattern's underlying space is kept.
    if (o.size() > 1) {
      const TvxPDColorSpace* under = static_cast<const TvxPDPatternColorSpace*>(space)->GetUnder();
      if (!under || static_cast<size_t>(under->GetComponentCount()) != o.size() - 1) return;
      apply(Components(o.first(o.size() - 1)));
    }
    return;
  }
  if (space && static_cast<size_t>(space->GetComponentCount()) != o.size()) return;
  if (stroke)
    state_->SetStrokePattern(nullptr);
  else
    state_->SetFillPattern(nullptr);
  apply(Components(o));
}

// Without a current point nothing happens, not even EndPath. The path is closed before filling and
// stroking so both see the closing segment, and it is ended even when pattern paint skips drawing.
void TvxPDContentStream::Paint(bool close, TvxPathFill fill, bool stroke) {
  if (!state_->IsCurrentPoint()) return;
  if (state_->IsPath()) {
    if (close) state_->ClosePath();
    // Pattern paint is not drawn: the path is still ended.
    if (fill != TvxPathFill::None && !IsPattern(state_->GetFillColorSpace())) {
      if (fill == TvxPathFill::NonZero) device_->Fill(state_.get());
      if (fill == TvxPathFill::EvenOdd) device_->EoFill(state_.get());
    }
    if (stroke && !IsPattern(state_->GetStrokeColorSpace())) device_->Stroke(state_.get());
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

// Reads o[0].text, so the operator needs at least one operand.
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

// A count that differs from the stroke space's component count is ignored; otherwise the stroke
// pattern is cleared and then the colour is set.
void TvxPDContentStream::OpStrokeColor(std::span<const TvxOperand> o) {
  const TvxPDColorSpace* space = state_->GetStrokeColorSpace();
  if (space && static_cast<size_t>(space->GetComponentCount()) != o.size()) return;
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
