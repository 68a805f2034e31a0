// Text operators: text state, text positioning and text showing. Positions are kept in text
// space; the device combines the text matrix, the rise and the CTM when it draws.
#include <charconv>
#include <cmath>
#include <string>

#include "engine/base/exceptions.h"
#include "engine/fonts/cid_font.h"
#include "engine/fonts/font.h"
#include "engine/model/containers.h"
#include "engine/model/typed_access.h"
#include "engine/render/content_stream.h"
#include "engine/render/export_device.h"
#include "engine/render/resource.h"

namespace vx {

namespace {

// The value of a group of one to four hex digits, read as if zeros led it. A damaged hex
// string ends the content stream it is shown in.
uint32_t HexGroup(std::string_view digits) {
  uint32_t v = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
  if (error != std::errc() || end != digits.data() + digits.size())
    throw PDBaseExceptions::ExInvalidObject();
  return v;
}

// A composite font whose code map declares codes of other lengths than two bytes.
bool UsesOwnCodeLengths(TvxPDFont& font) {
  auto* cid = font.IsCIDFont() ? dynamic_cast<TvxPDCIDFont*>(&font) : nullptr;
  const TvxPDCMap* cmap = cid ? cid->GetCMap() : nullptr;
  return cmap && cmap->GetCodeMap() && cmap->GetCodeMap()->HasCodesOtherThanTwoBytes();
}

}  // namespace

void TvxPDContentStream::ShowText(std::string_view bytes, bool wideCode) {
  TvxPDState& st = *state_;
  TvxPDFont* font = st.GetFont();
  if (!font) return;
  TvxPDExportDevice& dev = *device_;
  const bool vertical = font->IsVertical();
  const bool omitted = font->GetFontKind() == fkType3 && dev.OmitType3Text;
  if (!dev.DrawPerCharacter) {
    // The device takes the whole string and keeps the current point where it is.
    if (!omitted) dev.DrawString(&st, bytes, st.GetCurX(), st.GetCurY());
    return;
  }
  dev.BeginString(&st, bytes);
  if (!omitted) {
    const bool decode = dev.MapCIDCodes || !font->IsCIDFont();
    const double size = st.GetFontSize();
    TvxDecodedChar ch;
    size_t i = 0;
    while (i < bytes.size()) {
      // The unit of the string at i: one byte, or the whole two-byte code of a hex group.
      const uint32_t unit = wideCode ? (static_cast<uint32_t>(static_cast<uint8_t>(bytes[0])) << 8 |
                                        static_cast<uint8_t>(bytes.size() > 1 ? bytes[1] : 0))
                                     : static_cast<uint8_t>(bytes[i]);
      uint32_t code;
      size_t consumed;
      if (decode) {
        ch.glyphName.clear();
        // A hex string's group is one code, whatever the lengths of the code map's codes.
        auto* cid = wideCode ? dynamic_cast<TvxPDCIDFont*>(font) : nullptr;
        if (cid) {
          cid->DecodeCode(static_cast<uint16_t>(unit), ch);
          consumed = bytes.size();
        } else {
          font->DecodeChar(bytes, i, ch);
          // A decoder that claims no bytes must not stall the loop.
          consumed = ch.byteCount < 1 ? 1 : static_cast<size_t>(ch.byteCount);
        }
        code = ch.code;
        // A simple font's code 0 without a glyph name stands for the byte itself; a composite
        // font's glyph 0 is its missing-glyph shape (a CID beyond its glyph map) and stays.
        if (code == 0 && ch.glyphName.empty() && !font->IsCIDFont()) code = unit;
      } else {
        ch = TvxDecodedChar{};
        code = unit;
        consumed = wideCode ? bytes.size() : 1;
      }
      // Word spacing belongs to the single-byte code 32 only, not to every code that decodes
      // to 32 (a CID, a glyph index, a non-breaking space mapped to the space).
      const bool wordSpace = consumed == 1 && !wideCode && static_cast<uint8_t>(bytes[i]) == 32;
      i += consumed;
      double dx = 0, dy = 0;
      const double spacing = st.GetCharSpacing() + (wordSpace ? st.GetWordSpacing() : 0.0);
      // A vertical font's current point is the glyph's vertical origin. The advance runs down
      // the column and the spacing is added along y as written, so a positive Tc or Tw
      // shortens the step down and a negative one lengthens it.
      double x = st.GetCurX(), y = st.GetCurY();
      if (vertical) {
        dy = -ch.verticalWidth * size + spacing;
        x -= ch.verticalOriginX * size;
        y -= ch.verticalOriginY * size;
      } else {
        dx = (ch.width * size + spacing) * st.GetHorizontalScaling();
      }
      dev.DrawChar(&st, static_cast<uint16_t>(code), x, y, dx, dy, ch.glyphName);
      st.AdvanceTextPosition(dx, dy);
    }
  }
  dev.EndString(&st);
}

void TvxPDContentStream::ShowHexString(std::string_view digits) {
  TvxPDFont* font = state_->GetFont();
  if (!font) return;
  if (UsesOwnCodeLengths(*font)) {
    // A code map with codes of other lengths than two bytes cuts the string's bytes itself:
    // groups of four digits would split its one-byte codes.
    std::string bytes;
    bytes.reserve(digits.size() / 2 + 1);
    for (size_t i = 0; i < digits.size(); i += 2) {
      const std::string_view pair = digits.substr(i, 2);
      // A last lone digit is the high half of its byte.
      bytes.push_back(static_cast<char>(HexGroup(pair) << (pair.size() == 1 ? 4 : 0)));
    }
    ShowText(bytes, false);
  } else if (font->IsCIDFont()) {
    // Four digits a code; a short last group counts as if zeros led it.
    for (size_t i = 0; i < digits.size(); i += 4) {
      const uint32_t code = HexGroup(digits.substr(i, 4));
      const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      ShowText(std::string_view(pair, 2), true);
    }
  } else {
    for (size_t i = 0; i < digits.size(); i += 2) {
      const char byte = static_cast<char>(HexGroup(digits.substr(i, 2)));
      ShowText(std::string_view(&byte, 1), false);
    }
  }
}

// --- Text objects, state and positioning ---------------------------------------------------

void TvxPDContentStream::OpBeginText(std::span<const TvxOperand>) {
  state_->SetTextMatrix(TvxPDMatrix::Identity());
  state_->SetTextLinePosition(0, 0);
  device_->BeginTextObject(state_.get());
  device_->UpdateTextMatrix(state_.get());
  device_->UpdateTextPosition(state_.get());
  fontChanged_ = true;
}

void TvxPDContentStream::OpEndText(std::span<const TvxOperand>) {
  device_->EndTextObject(state_.get());
}

void TvxPDContentStream::OpTextMatrix(std::span<const TvxOperand> o) {
  TvxPDMatrix m;
  m.SetValues(o[0].number, o[1].number, o[2].number, o[3].number, o[4].number, o[5].number);
  state_->SetTextMatrix(m);
  state_->SetTextLinePosition(0, 0);
  device_->UpdateTextMatrix(state_.get());
  device_->UpdateTextPosition(state_.get());
  fontChanged_ = true;
}

void TvxPDContentStream::OpTextMove(std::span<const TvxOperand> o) {
  // The same move in every writing mode: a vertical font's columns are placed like lines.
  state_->SetTextLinePosition(state_->GetTextLineX() + o[0].number,
                              state_->GetTextLineY() + o[1].number);
  device_->UpdateTextPosition(state_.get());
}

void TvxPDContentStream::OpTextMoveLeading(std::span<const TvxOperand> o) {
  const double tx = o[0].number, ty = o[1].number;
  state_->SetLeading(-ty);
  state_->SetTextLinePosition(state_->GetTextLineX() + tx, state_->GetTextLineY() + ty);
  device_->UpdateTextPosition(state_.get());
}

void TvxPDContentStream::OpTextNextLine(std::span<const TvxOperand>) {
  // From the line's start, whatever the text shown since moved the current point.
  state_->SetTextLinePosition(state_->GetTextLineX(),
                              state_->GetTextLineY() - state_->GetLeading());
  device_->UpdateTextPosition(state_.get());
}

void TvxPDContentStream::OpCharSpacing(std::span<const TvxOperand> o) {
  state_->SetCharSpacing(o[0].number);
  device_->UpdateCharSpacing(state_.get());
}

void TvxPDContentStream::OpWordSpacing(std::span<const TvxOperand> o) {
  state_->SetWordSpacing(o[0].number);
  device_->UpdateWordSpacing(state_.get());
}

void TvxPDContentStream::OpHorizontalScaling(std::span<const TvxOperand> o) {
  state_->SetHorizontalScaling(o[0].number / 100);
  device_->UpdateHorizontalScaling(state_.get());
  fontChanged_ = true;
}

void TvxPDContentStream::OpLeading(std::span<const TvxOperand> o) {
  state_->SetLeading(o[0].number);
}

void TvxPDContentStream::OpRenderMode(std::span<const TvxOperand> o) {
  state_->SetRenderMode(o[0].number);
  device_->UpdateRenderMode(state_.get());
}

void TvxPDContentStream::OpRise(std::span<const TvxOperand> o) {
  state_->SetRise(o[0].number);
  device_->UpdateRise(state_.get());
}

void TvxPDContentStream::OpFont(std::span<const TvxOperand> o) {
  if (!resources_) return;
  TvxPDFont* font = resources_->GetFont(o[0].text);
  if (!font) return;  // an unknown name keeps font and size
  state_->SetFont(font);
  state_->SetFontSize(o[1].number);
  fontChanged_ = true;
}

// --- Text showing --------------------------------------------------------------------------

bool TvxPDContentStream::BeginShow() {
  if (!state_->GetFont()) return false;
  if (fontChanged_) {
    device_->UpdateFont(state_.get());
    fontChanged_ = false;
  }
  return true;
}

void TvxPDContentStream::ShowString(const TvxOperand& s) {
  if (s.hex)
    ShowHexString(s.text);
  else
    ShowText(s.text, false);
}

void TvxPDContentStream::OpShowText(std::span<const TvxOperand> o) {
  if (!BeginShow()) return;
  device_->BeginTextShow(state_.get());
  ShowString(o[0]);
  device_->EndTextShow(state_.get());
}

void TvxPDContentStream::OpTextNextLineShow(std::span<const TvxOperand> o) {
  if (!BeginShow()) return;
  state_->SetTextLinePosition(state_->GetTextLineX(),
                              state_->GetTextLineY() - state_->GetLeading());
  device_->UpdateTextPosition(state_.get());
  device_->BeginTextShow(state_.get());
  ShowString(o[0]);
  device_->EndTextShow(state_.get());
}

void TvxPDContentStream::OpTextSpacingShow(std::span<const TvxOperand> o) {
  if (!BeginShow()) return;
  state_->SetWordSpacing(o[0].number);
  state_->SetCharSpacing(o[1].number);
  state_->SetTextLinePosition(state_->GetTextLineX(),
                              state_->GetTextLineY() - state_->GetLeading());
  device_->UpdateWordSpacing(state_.get());
  device_->UpdateCharSpacing(state_.get());
  device_->UpdateTextPosition(state_.get());
  device_->BeginTextShow(state_.get());
  ShowString(o[2]);
  device_->EndTextShow(state_.get());
}

void TvxPDContentStream::OpShowTextArray(std::span<const TvxOperand> o) {
  if (!BeginShow()) return;
  device_->BeginTextShow(state_.get());
  const bool vertical = state_->GetFont()->IsVertical();
  if (const TvxPDArray* array = AsArray(o[0].object)) {
    for (int32_t i = 0; i < array->GetCount(); ++i) {
      const TvxPDBaseObject* item = array->GetItemRaw(i);
      if (const auto n = AsNumber(item)) {
        // TJ numbers are thousandths of the unscaled em: the horizontal scaling is not applied.
        const double shift = -*n * 0.001 * std::fabs(state_->GetFontSize());
        if (vertical)
          state_->ShiftTextPosition(0, shift);
        else
          state_->ShiftTextPosition(shift, 0);
        device_->UpdateTextShift(state_.get(), *n);
      } else if (const TvxPDString* s = AsString(item)) {
        if (s->IsHex())
          ShowHexString(s->GetValue());
        else
          ShowText(s->GetValue(), false);
      }
      // Any other element is skipped.
    }
  }
  device_->EndTextShow(state_.get());
}

}  // namespace vx
