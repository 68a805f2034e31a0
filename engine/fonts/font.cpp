#include "engine/fonts/font.h"

#include "engine/model/document.h"

namespace vx {

TvxPDFont::TvxPDFont(TvxPDDocument* doc, TvxPDElement* resources, TvxPDDictionary* fontDict,
                     std::string_view resourceName, std::string_view baseFont, TvxFontKind kind)
    : TvxPDElement(doc, fontDict, resources),
      resourceName_(resourceName),
      kind_(kind),
      baseFont_(baseFont) {}

TvxPDFont::~TvxPDFont() = default;

std::unique_ptr<TvxPDFont> TvxPDFont::CreateFont(TvxPDDocument* doc, TvxPDElement* resources,
                                                 std::string_view resourceName,
                                                 TvxPDDictionary* fontDict) {
  return nullptr;
}

bool TvxPDFont::DecodeChar(std::string_view text, size_t index, TvxDecodedChar& out) {
  out = TvxDecodedChar{};
  return false;
}

TvxStream* TvxPDFont::GetFontProgram() {
  return nullptr;
}
const Bytes* TvxPDFont::GetFontProgramBytes() {
  return nullptr;
}
uint32_t TvxPDFont::GetFontProgramKey() {
  return 0;
}
bool TvxPDFont::IsBold() const {
  return bold_ || (flags_ & ffForceBold) != 0;
}
bool TvxPDFont::IsItalic() const {
  return italic_ || (flags_ & ffItalic) != 0;
}

TvxPDBaseDoc* TvxPDFont::BaseDoc() const {
  return GetDocument() ? GetDocument()->GetBaseDoc() : nullptr;
}
void TvxPDFont::ReadFontDescriptor(TvxPDDictionary*) {}
void TvxPDFont::ReadToUnicode(TvxPDDictionary*) {}
void TvxPDFont::LoadFontProgram() {}

TvxPD8bitFont::TvxPD8bitFont(TvxPDDocument* doc, TvxPDElement* resources, TvxPDDictionary* fontDict,
                             std::string_view resourceName, std::string_view baseFontName,
                             TvxFontKind kind)
    : TvxPDFont(doc, resources, fontDict, resourceName, baseFontName, kind) {}

bool TvxPD8bitFont::DecodeChar(std::string_view text, size_t index, TvxDecodedChar& out) {
  out = TvxDecodedChar{};
  if (index >= text.size()) return false;
  out.code = static_cast<uint8_t>(text[index]);
  return true;
}

double TvxPD8bitFont::GetWidth(int64_t code) const {
  return code >= 0 && code < 256 ? widths_[static_cast<size_t>(code)] : 0.0;
}

}  // namespace vx
