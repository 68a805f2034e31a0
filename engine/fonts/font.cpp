#include "engine/fonts/font.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <optional>

#include "engine/base/exceptions.h"
#include "engine/base/memory_stream.h"
#include "engine/base/platform_stream.h"
#include "engine/base/utils.h"
#include "engine/fonts/cid_font.h"
#include "engine/fonts/font_name.h"
#include "engine/fonts/font_processor.h"
#include "engine/fonts/glyph_choice.h"
#include "engine/fonts/stream_data.h"
#include "engine/model/base_doc.h"
#include "engine/model/document.h"
#include "engine/model/typed_access.h"

namespace vx {

namespace {

// The descriptor name of an installed font standing in for each standard 14 font (same order).
constexpr std::array<std::string_view, 14> kInstalledNames = {
    "CourierNew",    "CourierNewBold",    "CourierNewBoldItalic",    "CourierNewItalic",
    "Arial",         "ArialBold",         "ArialBoldItalic",         "ArialItalic",
    "Symbol",        "TimesNewRomanBold", "TimesNewRomanBoldItalic", "TimesNewRomanItalic",
    "TimesNewRoman", "ArialUnicodeMS"};

bool Contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// Whether `name` begins with a standard 14 family as PostScript spells it ("Helvetica,Bold",
// "Times,Italic", "Helvetica-Compressed"), a spelling that no installed-font list knows.
bool InStandardSpelling(std::string_view name) {
  const std::string_view family = name.substr(0, name.find_first_of(",-"));
  return family == "Times" || Standard14Index(family) >= 0;
}

// "Family,Style" where Family is a standard 14 name (or one the standard-font map knows, or
// "Times" for Times-Roman) and Style is Bold, Italic, Oblique or both: the standard 14 name of that
// style; else empty.
std::string StyledStandardName(std::string_view name) {
  const size_t comma = name.find(',');
  if (comma == std::string_view::npos) return {};
  std::string_view family = name.substr(0, comma);
  const std::string_view style = name.substr(comma + 1);
  if (family == "Times") family = "Times-Roman";
  for (const TvxStdFontMapEntry& e : GetStdFontMap())
    if (e.name == family) family = e.standardName;
  if (Standard14Index(family) < 0) return {};
  const bool bold = Contains(style, "Bold") || Contains(family, "Bold");
  const bool italic = Contains(style, "Italic") || Contains(style, "Oblique") ||
                      Contains(family, "Italic") || Contains(family, "Oblique");
  if (!bold && !italic && style != "Regular" && style != "Roman") return {};
  static constexpr std::string_view kStyled[3][4] = {
      {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
      {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
      {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}};
  const int row = family.starts_with("Courier")     ? 0
                  : family.starts_with("Times")     ? 1
                  : family.starts_with("Helvetica") ? 2
                                                    : -1;
  if (row < 0) return std::string(family);  // Symbol and ZapfDingbats have one style
  return std::string(kStyled[row][(bold ? 1 : 0) + (italic ? 2 : 0)]);
}

}  // namespace

TvxPDFont::TvxPDFont(TvxPDDocument* doc, TvxPDElement* resources, TvxPDDictionary* fontDict,
                     std::string_view resourceName, std::string_view baseFont, TvxFontKind kind)
    : TvxPDElement(doc, fontDict, resources),
      resourceName_(resourceName),
      kind_(kind),
      baseFont_(baseFont),
      writtenBaseFont_(baseFont) {}

TvxPDFont::~TvxPDFont() = default;

std::unique_ptr<TvxPDFont> TvxPDFont::CreateFont(TvxPDDocument* doc, TvxPDElement* resources,
                                                 std::string_view resourceName,
                                                 TvxPDDictionary* fontDict) {
  if (!fontDict) return nullptr;
  const TvxPDName* subtype = AsName(fontDict->GetValue("Subtype"));
  if (!subtype) return nullptr;
  const std::string baseFont(NameOr(fontDict, "BaseFont", ""));
  const std::string& s = subtype->GetValue();
  TvxFontKind kind = fkOther;
  if (s == "Type1" || s == "MMType1") {
    kind = fkType1;
  } else if (s == "Type1C") {
    kind = fkType1C;
  } else if (s == "Type3") {
    kind = fkType3;
  } else if (s == "TrueType") {
    kind = fkTrueType;
  }
  // Every read inside is kind-checked; should the object model still raise while loading an
  // object the font names, the page loses this font only, never the rest of its content.
  try {
    if (s == "Type0")
      return std::make_unique<TvxPDCIDFont>(doc, resources, fontDict, resourceName, baseFont);
    return std::make_unique<TvxPD8bitFont>(doc, resources, fontDict, resourceName, baseFont, kind);
  } catch (const EScrivlet& e) {
    if (TvxPDBaseDoc* d = doc ? doc->GetBaseDoc() : fontDict->GetDocument())
      d->GetDiagnostics().Add("font not made: " + e.Message(),
                              "font /" + std::string(resourceName));
    return nullptr;
  }
}

bool TvxPDFont::DecodeChar(std::string_view text, size_t index, TvxDecodedChar& out) {
  out = TvxDecodedChar{};
  return false;
}

TvxPDBaseDoc* TvxPDFont::BaseDoc() const {
  if (GetDocument()) return GetDocument()->GetBaseDoc();
  return GetObject() ? GetObject()->GetDocument() : nullptr;
}

void TvxPDFont::Note(const std::string& what) const {
  if (TvxPDBaseDoc* doc = BaseDoc()) doc->GetDiagnostics().Add(what, "font /" + resourceName_);
}

void TvxPDFont::LoadFontProgram() {
  programLoaded_ = true;
  TvxPDBaseDoc* doc = BaseDoc();
  if (fontFileObjNum_ == -1 || !doc) return;
  TvxPDStream* stream = AsStream(doc->GetObject(fontFileObjNum_));
  if (!stream) {
    Note("font program " + std::to_string(fontFileObjNum_) + " is not a stream; not embedded");
    return;
  }
  std::string error;
  std::optional<Bytes> bytes = ReadStreamData(stream, kMaxFontProgramBytes, &error);
  if (!bytes) {
    Note("font program " + std::to_string(fontFileObjNum_) + " not read (" + error +
         "); not embedded");
    return;
  }
  programKey_ = MurmurHash2(bytes->data(), bytes->size(), kFontProgramHashSeed);
  // Read in growing chunks, the buffer may have up to twice the program's size; it is kept as
  // long as the font and every processor drawing with it, so the spare room goes.
  bytes->shrink_to_fit();
  const auto size = static_cast<int64_t>(bytes->size());
  programData_ = std::make_shared<TMemoryStream>(std::move(*bytes));
  programBytes_ = programData_->SharedData();
  program_ = MakeRef<TvxMemoryStream>(programData_, 0, size, false);
}

TvxStream* TvxPDFont::GetFontProgram() {
  if (!programLoaded_) LoadFontProgram();
  if (program_) program_->Seek(0, 0);
  return program_.get();
}

const SharedBytes& TvxPDFont::GetFontProgramBytes() {
  if (!programLoaded_) LoadFontProgram();
  return programBytes_;
}

uint32_t TvxPDFont::GetFontProgramKey() {
  if (!programLoaded_) LoadFontProgram();
  return programKey_;
}

bool TvxPDFont::IsBold() const {
  return bold_ || (flags_ & ffForceBold) != 0 || fontWeight_ >= 600;
}
bool TvxPDFont::IsItalic() const {
  return italic_ || (flags_ & ffItalic) != 0;
}

// One /FontFile, /FontFile2 or /FontFile3 entry: the object number it refers to, -1 when
// absent. A value that is not a reference cannot name a program (streams are always
// indirect): it is reported and taken as absent.
int32_t TvxPDFont::FontFileEntry(const TvxPDDictionary* descriptor, std::string_view key) {
  const TvxPDBaseObject* raw = descriptor->GetValueRaw(key);
  if (!raw) return -1;
  if (!raw->IsIndirectRef()) {
    Note("/" + std::string(key) + " is not a reference; taken as absent");
    return -1;
  }
  return raw->GetObjNum();
}

void TvxPDFont::ReadFontDescriptor(TvxPDDictionary* fontDict) {
  flags_ = ffSerif;
  missingWidth_ = 0;
  const bool subset = baseFont_.find('+') == 6;
  const TvxPDDictionary* fd = AsDictionary(fontDict->GetValue("FontDescriptor"));
  if (!fd) return;
  if (const TvxPDInteger* f = AsInteger(fd->GetValue("Flags")))
    flags_ = static_cast<uint32_t>(f->GetValue());
  if (const TvxPDName* n = AsName(fd->GetValue("FontName"))) fontName_ = n->GetValue();
  fontWeight_ = NumberOr(fd, "FontWeight", 0.0);

  bool embedded = false;
  // A CID-keyed (CIDFontType0) descendant's program is a CFF whichever entry holds it: its
  // glyphs are found by CID, never by name as a simple Type 1 font's.
  const bool cidKeyed = kind_ == fkCIDType0;
  if (const int32_t num = FontFileEntry(fd, "FontFile"); num != -1) {
    embedded = true;
    fontFileObjNum_ = num;
    if (!cidKeyed) kind_ = fkType1;
  }
  if (fontFileObjNum_ == -1) {
    if (const int32_t num = FontFileEntry(fd, "FontFile2"); num != -1) {
      embedded = true;
      fontFileObjNum_ = num;
      if (kind_ == fkCIDType0) {
        kind_ = fkCIDType2;
      } else if (kind_ != fkTrueType && kind_ != fkCIDType2) {
        kind_ = fkTrueType;
      }
    }
  }
  if (fontFileObjNum_ == -1) {
    if (const int32_t num = FontFileEntry(fd, "FontFile3"); num != -1) {
      embedded = true;
      TvxPDBaseDoc* doc = BaseDoc();
      TvxPDStream* stream = doc ? AsStream(doc->GetObject(num)) : nullptr;
      const std::string_view sub =
          NameOr(stream ? stream->GetDictionary() : nullptr, "Subtype", "");
      TvxFontKind kind = kind_;
      bool known = true;
      if (sub == "Type1") {
        kind = cidKeyed ? fkCIDType0 : fkType1;
      } else if (sub == "Type1C") {
        kind = cidKeyed ? fkCIDType0C : fkType1C;
      } else if (sub == "TrueType") {
        kind = fkTrueType;
      } else if (sub == "CIDFontType0C") {
        kind = fkCIDType0C;
      } else if (sub == "OpenType") {
        if (kind == fkTrueType) kind = fkTrueTypeOpenType;
        if (kind == fkType1) kind = fkType1OpenType;
        if (kind == fkCIDType0) kind = fkCIDType0OpenType;
        if (kind == fkCIDType2) kind = fkCIDType2OpenType;
      } else {
        known = false;
      }
      if (known) {
        fontFileObjNum_ = num;
        kind_ = kind;
      }
    }
  }
  embedded_ = !embedded ? esNotEmbedded : subset ? esEmbeddedSubset : esEmbedded;

  if (const TvxPDInteger* mw = AsInteger(fd->GetValue("MissingWidth"))) {
    missingWidth_ = mw->GetValue();
  } else if (std::optional<double> r = AsNumber(fd->GetValue("MissingWidth"))) {
    missingWidth_ = static_cast<int32_t>(std::clamp(std::round(*r), -1e9, 1e9));
  }
  if (const double a = NumberOr(fd, "Ascent", 0.0); a != 0.0) ascent_ = a * 0.001;
  if (const double d = NumberOr(fd, "Descent", 0.0); d != 0.0) descent_ = -std::fabs(d) * 0.001;
  if (const TvxPDArray* box = AsArray(fd->GetValue("FontBBox"))) {
    double v[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < 4 && i < box->GetCount(); ++i)
      v[i] = AsNumber(box->GetItem(i)).value_or(0.0) * 0.001;
    fontBox_ = TvxPDRect(v[0], v[1], v[2], v[3]);
  }
}

void TvxPDFont::ReadToUnicode(TvxPDDictionary* fontDict) {
  TvxPDStream* stream = AsStream(fontDict->GetValue("ToUnicode"));
  if (!stream) return;
  std::string error;
  std::optional<Bytes> bytes = ReadStreamData(stream, kMaxToUnicodeBytes, &error);
  if (!bytes) {
    Note("/ToUnicode not read (" + error + ")");
    return;
  }
  toUnicodeData_.assign(bytes->begin(), bytes->end());
}

TvxPD8bitFont::TvxPD8bitFont(TvxPDDocument* doc, TvxPDElement* resources, TvxPDDictionary* fontDict,
                             std::string_view resourceName, std::string_view baseFontName,
                             TvxFontKind kind)
    : TvxPDFont(doc, resources, fontDict, resourceName, baseFontName, kind) {
  // Blanks and control characters around the name do not count.
  std::string_view name = baseFont_;
  while (!name.empty() && static_cast<unsigned char>(name.front()) <= ' ') name.remove_prefix(1);
  while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.remove_suffix(1);
  std::string stdName(name);
  bool mapped = false;
  bool renamed = false;
  for (const TvxStdFontMapEntry& e : GetStdFontMap()) {
    if (e.name == stdName || e.standardName == stdName) {
      stdName = e.standardName;
      baseFont_ = e.name;
      mapped = true;
      // A map name in the standard spelling ("Helvetica,Bold") is no installed font's: such a
      // font is named as the map first names its standard font.
      renamed = InStandardSpelling(e.name);
      break;
    }
  }
  // A standard name with a style after a comma ("Times-Roman,Bold", "Times,Bold") is that
  // style's standard font, named as the map names it for the installed fonts.
  if (!mapped) {
    if (const std::string styled = StyledStandardName(stdName); !styled.empty()) {
      stdName = styled;
      renamed = true;
    }
  }
  if (renamed) {
    for (const TvxStdFontMapEntry& e : GetStdFontMap()) {
      if (e.standardName == stdName) {
        baseFont_ = e.name;
        break;
      }
    }
  }
  const std::unique_ptr<TvxBuiltInFont> builtIn = TvxBuiltInFont::CreateBuiltInFont(stdName);
  auto takeBuiltInMetrics = [&] {
    ascent_ = builtIn->GetAscent() * 0.001;
    descent_ = builtIn->GetDescent() * 0.001;
    const TvxPDRect box = builtIn->GetFontBox();
    fontBox_ = TvxPDRect(box.GetLeft() * 0.001, box.GetBottom() * 0.001, box.GetRight() * 0.001,
                         box.GetTop() * 0.001);
  };
  if (builtIn) {
    takeBuiltInMetrics();
  } else {
    ascent_ = 0.95;
    descent_ = -0.35;
  }
  ReadFontDescriptor(fontDict);

  // A font that is drawn by an installed font: its style from the descriptor's name, and the
  // installed font's name for a standard one.
  if (!fontName_.empty() && fontFileObjNum_ == -1 &&
      (kind_ == fkTrueType || embedded_ == esNotEmbedded)) {
    std::string s = CleanFontName(fontName_, TvxFontNameCleaning::KeepStyle, bold_, italic_);
    if (Standard14Index(s) < 0 && InStandardSpelling(fontName_))
      s = StyledStandardName(fontName_);  // "Helvetica,Bold" is Helvetica-Bold
    if (const int i = Standard14Index(s); i >= 0)
      fontName_ = kInstalledNames[static_cast<size_t>(i)];
  }
  // An embedded standard font keeps the standard metrics.
  if (builtIn && fontFileObjNum_ != -1) takeBuiltInMetrics();
  // Type 3 glyphs are drawn in their own space whatever the font is named.
  if (!builtIn || kind_ == fkType3) {
    hasFontMatrix_ = true;
    const std::optional<std::vector<double>> m = NumberArrayOf(fontDict, "FontMatrix");
    if (m && m->size() >= 6) {
      fontMatrix_ = {(*m)[0], (*m)[1], (*m)[2], (*m)[3], (*m)[4], (*m)[5]};
    } else if (AsArray(fontDict->GetValue("FontMatrix"))) {
      // An array with missing or non-numeric items: the numbers it has, 0 for the rest.
      const TvxPDArray* a = AsArray(fontDict->GetValue("FontMatrix"));
      double v[6] = {0, 0, 0, 0, 0, 0};
      for (int32_t i = 0; i < 6 && i < a->GetCount(); ++i)
        v[i] = AsNumber(a->GetItem(i)).value_or(0.0);
      fontMatrix_ = {v[0], v[1], v[2], v[3], v[4], v[5]};
    }
  }
  ChooseEncoding(fontDict, builtIn.get());
  ApplyDifferences(fontDict);
  const std::bitset<256> unmeasured = ReadWidths(fontDict, builtIn.get());
  ReadToUnicode(fontDict);
  zapfDingbats_ = Contains(baseFont_, "ZapfDingbats");
  symbolName_ = Contains(baseFont_, "Symbol");
  if (unmeasured.any()) MeasureFromProgram(unmeasured);
}

void TvxPD8bitFont::ChooseEncoding(TvxPDDictionary* fontDict, const TvxBuiltInFont* builtIn) {
  const TvxEncodingTable* table = nullptr;
  if (Contains(baseFont_, "ZapfDingbats")) {
    table = &GetEncodingTable(TvxEncodingId::ZapfDingbats);
    encodingName_ = kWinAnsiEncodingName;
    hasEncoding_ = true;
  }
  const TvxPDBaseObject* enc = fontDict->GetValue("Encoding");
  const TvxPDName* encName = AsName(enc);
  if (const TvxPDDictionary* d = AsDictionary(enc)) encName = AsName(d->GetValue("BaseEncoding"));
  const std::string_view n = encName ? std::string_view(encName->GetValue()) : "";
  bool chosen = table != nullptr;
  if (n == kMacRomanEncodingName || n == kMacExpertEncodingName || n == kWinAnsiEncodingName) {
    table = &GetEncodingTable(n == kMacRomanEncodingName    ? TvxEncodingId::MacRoman
                              : n == kMacExpertEncodingName ? TvxEncodingId::MacExpert
                                                            : TvxEncodingId::WinAnsi);
    encodingName_ = n;
    hasEncoding_ = true;
    chosen = true;
  }
  if (!chosen) {
    if (builtIn && fontFileObjNum_ == -1) {
      table = &builtIn->GetEncoding();
      encodingName_ = builtIn->GetEncodingName();
      hasEncoding_ = true;
    } else if (kind_ == fkTrueType) {
      table = &GetEncodingTable(TvxEncodingId::WinAnsi);
      encodingName_ = kWinAnsiEncodingName;
    } else if (!IsSymbolic()) {
      table = &GetEncodingTable(TvxEncodingId::Standard);
      encodingName_ = kStandardEncodingName;
    }
  }
  if (table)
    for (size_t i = 0; i < 256; ++i) encoding_[i] = (*table)[i];
}

void TvxPD8bitFont::ApplyDifferences(TvxPDDictionary* fontDict) {
  const TvxPDDictionary* enc = AsDictionary(fontDict->GetValue("Encoding"));
  const TvxPDArray* diffs = enc ? AsArray(enc->GetValue("Differences")) : nullptr;
  if (!diffs) return;
  hasEncoding_ = true;
  hasDifferences_ = true;
  baseEncodingName_ = encodingName_;
  encodingName_ = kCustomEncodingName;
  int64_t code = 0;
  for (int32_t i = 0; i < diffs->GetCount(); ++i) {
    const TvxPDBaseObject* item = diffs->GetItem(i);
    if (const TvxPDInteger* n = AsInteger(item)) {
      code = n->GetValue();
    } else if (const TvxPDName* name = AsName(item)) {
      // A font drawn without a program of its own has no .notdef glyph to show: such a code
      // keeps the glyph (and so the width) its base encoding gives it.
      const bool keepsBase =
          name->GetValue() == ".notdef" && fontFileObjNum_ == -1 && kind_ != fkType3;
      if (code >= 0 && code <= 255 && !keepsBase)
        encoding_[static_cast<size_t>(code)] = name->GetValue();
      ++code;
    }
  }
}

std::bitset<256> TvxPD8bitFont::ReadWidths(TvxPDDictionary* fontDict,
                                           const TvxBuiltInFont* builtIn) {
  const double missing = missingWidth_ * 0.001;
  widths_.fill(missing);
  int32_t first = IntOr(fontDict, "FirstChar", 0);
  int32_t last = IntOr(fontDict, "LastChar", 0);
  if (first < 0 || first > 255) first = 0;
  if (last < 0 || last > 255) last = 255;
  const double scale = kind_ == fkType3 ? fontMatrix_.a : 0.001;

  std::bitset<256> unmeasured;
  if (const TvxPDArray* widths = AsArray(fontDict->GetValue("Widths"))) {
    flags_ |= ffFixedPitch;
    const int32_t count = widths->GetCount();
    if (count < last - first + 1) last = first + count - 1;
    for (int32_t code = first; code <= last; ++code) {
      const std::optional<double> w = AsNumber(widths->GetItem(code - first));
      if (!w) continue;
      widths_[static_cast<size_t>(code)] = *w * scale;
      if (widths_[static_cast<size_t>(code)] != widths_[static_cast<size_t>(first)])
        flags_ &= ~static_cast<uint32_t>(ffFixedPitch);
    }
    return unmeasured;
  }
  // Without /Widths: a standard font's own metrics by glyph name; any other font's program
  // advances (measured later), which only the widths of the standard font closest to what the
  // descriptor says stand in for.
  if (!builtIn && kind_ != fkType3 && fontFileObjNum_ != -1) unmeasured.set();
  std::unique_ptr<TvxBuiltInFont> substitute;
  if (!builtIn) {
    static constexpr std::string_view kFamilies[3][4] = {
        {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"},
        {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"},
        {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}};
    const int family = IsFixedPitch() ? 0 : IsSerif() ? 1 : 2;
    const int style = (IsBold() ? 1 : 0) + (IsItalic() ? 2 : 0);
    substitute = TvxBuiltInFont::CreateBuiltInFont(kFamilies[family][style]);
    builtIn = substitute.get();
  }
  for (size_t code = 0; code < 256; ++code) {
    // A glyph the metrics lack is measured in the program; without one it keeps the missing
    // width (never a negative advance).
    const double w = builtIn->GetGlyphWidth(encoding_[code]);
    if (w >= 0.0) {
      widths_[code] = w * 0.001;
    } else if (kind_ != fkType3 && fontFileObjNum_ != -1) {
      unmeasured.set(code);
    }
  }
  return unmeasured;
}

void TvxPD8bitFont::MeasureFromProgram(const std::bitset<256>& codes) {
  const SharedBytes& program = GetFontProgramBytes();
  if (!program || program->empty()) return;
  uint8_t error = 0;
  TvxFontProcessor processor(program, error);
  if (error || !processor.HasFace()) return;
  processor.SetCharMapEncoding(CharMapFor(*this));
  for (size_t code = 0; code < 256; ++code) {
    if (!codes[code]) continue;
    const Decoded& d = DecodeByte(static_cast<uint8_t>(code));
    uint32_t glyph = 0;
    if (ChooseGlyph(processor, *this, static_cast<uint16_t>(d.code ? d.code : code), d.glyphName,
                    glyph) != 0)
      continue;
    if (const std::optional<double> advance = processor.GlyphAdvance(glyph))
      widths_[code] = *advance;
  }
}

const TvxPD8bitFont::Decoded& TvxPD8bitFont::DecodeByte(uint8_t b) {
  Decoded& d = decoded_[b];
  if (d.ready) return d;
  d.ready = true;
  const bool zapf = zapfDingbats_;
  const bool sym = symbolName_;
  // ZapfDingbats fonts decode through the font's own encoding whatever the dictionary says.
  const std::string_view name =
      zapf ? GetEncodingTable(TvxEncodingId::ZapfDingbats)[b] : std::string_view(encoding_[b]);
  if (kind_ == fkType1 || kind_ == fkType1C || kind_ == fkType1OpenType) {
    if (IsSymbolic() && name.empty()) {
      d.code = b;
    } else {
      d.glyphName = name;
    }
    if (d.code == 0) d.code = sym && !hasDifferences_ ? b : LookupGlyphUnicode(name, zapf);
    if (sym && fontFileObjNum_ == -1) {
      d.code = UnicodeToSymbolCode(static_cast<uint16_t>(d.code));
      if (d.code == 0) d.code = b;
    }
  } else if (kind_ == fkTrueType && hasEncoding_ && hasDifferences_ && !IsSymbolic()) {
    d.code = LookupGlyphUnicode(name, zapf);
  } else if (!hasEncoding_ || IsSymbolic() || sym || embedded_ != esNotEmbedded) {
    d.code = b;
  } else {
    d.code = LookupGlyphUnicode(name, zapf);
  }
  if (kind_ == fkTrueType || kind_ == fkTrueTypeOpenType) {
    // The program's glyph is found by the encoding's name where there is one; a code whose
    // name has no Unicode value still stands for its byte.
    d.glyphName = name;
    if (d.code == 0) d.code = b;
  }
  d.code &= 0xFFFF;
  return d;
}

bool TvxPD8bitFont::DecodeChar(std::string_view text, size_t index, TvxDecodedChar& out) {
  // Field by field: the name's buffer is reused from one code to the next.
  out.byteCount = 1;
  out.verticalWidth = out.verticalOriginX = out.verticalOriginY = 0.0;
  if (index >= text.size()) {
    out.code = 0;
    out.glyphName.clear();
    out.width = 0.0;
    return false;
  }
  const auto b = static_cast<uint8_t>(text[index]);
  const Decoded& d = DecodeByte(b);
  out.code = d.code;
  out.glyphName.assign(d.glyphName);
  out.width = widths_[b];
  return true;
}

double TvxPD8bitFont::GetWidth(int64_t code) const {
  return code >= 0 && code < 256 ? widths_[static_cast<size_t>(code)] : 0.0;
}

}  // namespace vx
