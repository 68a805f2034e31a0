/*
 * Builds a composite font from a Type0 dictionary and decodes the codes of shown strings through
 * it. The constructor sets default metrics, then Construct reads the first descendant font, its
 * kind, its system info and the code map named or embedded in /Encoding. Each of these steps can
 * return early with a note, and that leaves cmap_ empty so every decode call returns false. Once
 * the code map exists, Construct reads widths, vertical metrics, the CID-to-glyph map and the
 * ToUnicode map. The metric readers fill run lists and build interval indexes that WidthOf and
 * Decode search. DecodeChar and DecodeCode both end in Decode, which chooses metrics by writing
 * mode and the output code by whether a font program is present.
 */
#include "engine/fonts/cid_font.h"

#include <utility>

#include "engine/base/code_page.h"
#include "engine/base/exceptions.h"
#include "engine/base/utils.h"
#include "engine/fonts/cmap_files.h"
#include "engine/model/containers.h"
#include "engine/model/document.h"
#include "engine/model/typed_access.h"

namespace vx {
namespace {

// A /CIDSystemInfo string as 8-bit text; a hex string may hold UTF-16 ("FEFF...").
std::string SystemInfoText(const TvxPDString& s) {
  // A literal string is kept byte for byte; only a hex string is turned into wide text and then
  // into the code page.
  return s.IsHex() ? WideToCodePage(HexToWideString(s.GetValue())) : s.GetValue();
}

// The bounds of 16-bit CIDs, checked before the uint16_t casts in the run lists so that no value
// wraps around.
bool IsCID(int64_t v) {
  return v >= 0 && v <= 0xFFFF;
}

}  // namespace

TvxPDCIDFont::TvxPDCIDFont(TvxPDDocument* doc, TvxPDElement* resources, TvxPDDictionary* fontDict,
                           std::string_view resourceName, std::string_view baseFontName)
    : TvxPDFont(doc, resources, fontDict, resourceName, baseFontName, fkOther) {
  // Set before Construct, so a font that returns early still has these metrics and an empty box.
  ascent_ = 0.95;
  descent_ = -0.35;
  fontBox_ = TvxPDRect{0.0, 0.0, 0.0, 0.0};
  Construct(fontDict);
}

TvxPDCIDFont::~TvxPDCIDFont() = default;

void TvxPDCIDFont::Construct(TvxPDDictionary* fontDict) {
  if (!fontDict) return;
  // Only the first descendant is read; an empty array or a first item that is not a dictionary
  // gives no font.
  const TvxPDArray* descendants = AsArray(fontDict->GetValue("DescendantFonts"));
  TvxPDDictionary* descendant =
      descendants && descendants->GetCount() > 0 ? AsDictionary(descendants->GetItem(0)) : nullptr;
  if (!descendant) return Note("no descendant font: nothing is shown");
  const std::string_view subtype = NameOr(descendant, "Subtype", "");
  if (subtype == "CIDFontType0")
    kind_ = fkCIDType0;
  else if (subtype == "CIDFontType2")
    kind_ = fkCIDType2;
  else
    return Note("descendant font of /Subtype /" + std::string(subtype) + ": nothing is shown");
  ReadFontDescriptor(descendant);

  const TvxPDDictionary* info = AsDictionary(descendant->GetValue("CIDSystemInfo"));
  const TvxPDString* registry = info ? AsString(info->GetValue("Registry")) : nullptr;
  const TvxPDString* ordering = info ? AsString(info->GetValue("Ordering")) : nullptr;
  // /Supplement must be an integer, but its value is not used. Registry "Adobe" and Ordering
  // "Japan1" give "Adobe-Japan1-UCS2", the Unicode map looked for with the Identity names.
  if (!registry || !ordering || !AsInteger(info->GetValue("Supplement")))
    return Note("no usable /CIDSystemInfo: nothing is shown");
  const std::string registryOrdering =
      SystemInfoText(*registry) + "-" + SystemInfoText(*ordering) + "-UCS2";

  // A stream is an embedded CMap named "Custom" and a name is looked up in the folders. Any other
  // type leaves cmap_ null, which ends construction at the note below.
  TvxPDBaseObject* encoding = fontDict->GetValue("Encoding");
  if (TvxPDStream* stream = AsStream(encoding)) {
    encodingName_ = "Custom";
    cmap_ = TvxPDCMap::CreateFromStream(stream, registryOrdering, encodingName_);
  } else if (const TvxPDName* name = AsName(encoding)) {
    encodingName_ = name->GetValue();
    TvxPDDocument* doc = GetDocument();
    const std::vector<std::string> folders = CMapFolders(doc ? doc->GetCMapPath() : "./CMAPS/");
    if (doc) {
      // With a document, parses are shared through its cache; without one, a temporary cache lasts
      // only for this lookup.
      cmap_ = TvxPDCMap::CreateByName(registryOrdering, encodingName_, folders, CMapCacheOf(*doc));
    } else {
      TvxCMapCache cache;
      cmap_ = TvxPDCMap::CreateByName(registryOrdering, encodingName_, folders, cache);
    }
  }
  if (!cmap_) return Note("CMap /" + encodingName_ + " not found or unreadable: nothing is shown");

  // /DW is in thousandths, so 1000 gives 1.0. Only an integer is read; a real /DW keeps the
  // default.
  if (const TvxPDInteger* value = AsInteger(descendant->GetValue("DW")))
    defaultWidth_ = value->GetValue() * 0.001;
  ReadWidths(descendant);
  ReadVerticalMetrics(descendant);
  // Only a CIDFontType2 descendant gets a glyph map; for CIDFontType0 the CID itself is the glyph
  // index.
  if (kind_ == fkCIDType2) ReadCIDToGID(descendant);

  ReadToUnicode(fontDict);
  // ToUnicode data that were read but not yet parsed are parsed here, so that Decode can use
  // GetToUnicodeMap.
  if (HasToUnicode() && !GetToUnicodeMap())
    SetToUnicodeMap(
        std::make_shared<TvxPDCMapParser>(TvxPDCMapParser::FromText(GetToUnicodeData())));
}

void TvxPDCIDFont::ReadWidths(TvxPDDictionary* descendant) {
  const TvxPDArray* items = AsArray(descendant->GetValue("W"));
  if (!items) return;
  auto add = [this](int64_t first, int64_t last, double width) {
    // CIDs are 16-bit; runs outside them hold no CID.
    if (IsCID(first) && IsCID(last))
      widths_.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(last), width});
  };
  const int32_t count = items->GetCount();
  // Each step needs two items to choose a form: integer and integer is a range, integer and array
  // is a list, and anything else skips one item. For example, [1 [500 600] 10 20 1000] gives CID 1
  // → 0.5, CID 2 → 0.6 and CIDs 10–20 → 1.0.
  for (int32_t i = 0; i + 1 < count;) {
    const TvxPDInteger* first = AsInteger(items->GetItem(i));
    TvxPDBaseObject* next = items->GetItem(i + 1);
    if (first && AsInteger(next)) {
      // first last width
      if (i + 2 < count)
        if (std::optional<double> width = AsNumber(items->GetItem(i + 2)))
          add(first->GetValue(), AsInteger(next)->GetValue(), *width * 0.001);
      // The step is three items even when the width is missing or past the end, which ends the
      // loop.
      i += 3;
    } else if (const TvxPDArray* list = first ? AsArray(next) : nullptr) {
      // first [w1 w2 ...]: one width per CID from first on; other items take no CID.
      int64_t cid = first->GetValue();
      for (int32_t k = 0; k < list->GetCount(); ++k)
        if (std::optional<double> width = AsNumber(list->GetItem(k)))
          add(cid, cid, *width * 0.001), ++cid;
      i += 2;
    } else {
      ++i;
    }
  }
  // Built even when no runs were read. With Wins::First, where runs overlap, the earliest run in
  // /W order is the one found.
  widthIndex_.Build(
      widths_.size(), [this](size_t k) { return std::pair(widths_[k].first, widths_[k].last); },
      TvxIntervalIndex::Wins::First);
}

void TvxPDCIDFont::ReadVerticalMetrics(TvxPDDictionary* descendant) {
  // /DW2 [originY advance], the advance negative for a column written downwards.
  if (const std::optional<std::vector<double>> dw2 = NumberArray(descendant->GetValue("DW2"));
      dw2 && dw2->size() == 2) {
    // The advance is stored with its sign flipped, so /DW2 [880 -1000] gives an origin of 0.88 and
    // an advance of 1.0.
    defaultVerticalOrigin_ = (*dw2)[0] * 0.001;
    defaultVerticalAdvance_ = -(*dw2)[1] * 0.001;
  }
  const TvxPDArray* items = AsArray(descendant->GetValue("W2"));
  if (!items) return;
  auto number = [items](int32_t i) { return AsNumber(items->GetItem(i)); };
  auto add = [this](int64_t first, int64_t last, double w1, double vx, double vy) {
    if (IsCID(first) && IsCID(last))
      verticals_.push_back({static_cast<uint16_t>(first), static_cast<uint16_t>(last), -w1 * 0.001,
                            vx * 0.001, vy * 0.001});
  };
  const int32_t count = items->GetCount();
  // The same walk as /W, but the range form has five items: first, last, w1, vx and vy.
  for (int32_t i = 0; i + 1 < count;) {
    const TvxPDInteger* first = AsInteger(items->GetItem(i));
    const TvxPDInteger* last = AsInteger(items->GetItem(i + 1));
    if (first && last) {
      // first last w1 vx vy
      if (i + 4 < count && number(i + 2) && number(i + 3) && number(i + 4))
        add(first->GetValue(), last->GetValue(), *number(i + 2), *number(i + 3), *number(i + 4));
      // The step is five items even when some of them are missing or not numbers.
      i += 5;
    } else if (const TvxPDArray* list = first ? AsArray(items->GetItem(i + 1)) : nullptr) {
      // first [w1 vx vy w1 vx vy ...]: one triple per CID from first on.
      int64_t cid = first->GetValue();
      // Only complete triples are read; one or two numbers left at the end are ignored.
      for (int32_t k = 0; k + 2 < list->GetCount(); k += 3) {
        const auto w1 = AsNumber(list->GetItem(k)), vx = AsNumber(list->GetItem(k + 1)),
                   vy = AsNumber(list->GetItem(k + 2));
        if (w1 && vx && vy) add(cid, cid, *w1, *vx, *vy);
        // Unlike the /W lists, the CID moves on even for a bad triple, so the triples after it
        // keep their CIDs.
        ++cid;
      }
      i += 2;
    } else {
      ++i;
    }
  }
  verticalIndex_.Build(
      verticals_.size(),
      [this](size_t k) { return std::pair(verticals_[k].first, verticals_[k].last); },
      TvxIntervalIndex::Wins::First);
}

void TvxPDCIDFont::ReadCIDToGID(TvxPDDictionary* descendant) {
  TvxPDStream* stream = AsStream(descendant->GetValue("CIDToGIDMap"));
  // When /CIDToGIDMap is not a stream, for instance a name, hasCidToGid_ stays false and Decode
  // uses the CID directly.
  if (!stream || !stream->GetStream()) return;
  Bytes data;
  try {
    stream->Reset();
    // Entries past the last 16-bit CID could never be asked for.
    data = stream->GetStream()->ReadAll(static_cast<int64_t>(kMaxCIDToGIDEntries) * 2);
  } catch (const EScrivlet&) {
    return;
  }
  // Entries are two bytes, high byte first, and an odd last byte is dropped. Bytes 01 02 give
  // glyph 258, and 5 bytes give 2 entries.
  cidToGid_.resize(data.size() / 2);
  for (size_t i = 0; i < cidToGid_.size(); ++i)
    cidToGid_[i] = static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
  hasCidToGid_ = true;
}

double TvxPDCIDFont::WidthOf(int64_t cid, double fallback) const {
  // Find gives an index into widths_, or a negative value when no run holds the CID.
  const int32_t found = widthIndex_.Find(cid);
  return found < 0 ? fallback : widths_[found].width;
}

bool TvxPDCIDFont::DecodeChar(std::string_view text, size_t index, TvxDecodedChar& out) {
  // Cleared first, so a font without a code map returns false with every field at its default.
  out = TvxDecodedChar{};
  if (!cmap_) return false;
  int byteCount = 1;
  // CharCode sets byteCount, which is copied to out so the caller knows how far to advance.
  const int32_t code = cmap_->CharCode(text, index, byteCount);
  Decode(code, out);
  out.byteCount = byteCount;
  return true;
}

bool TvxPDCIDFont::DecodeCode(uint16_t code, TvxDecodedChar& out) {
  out = TvxDecodedChar{};
  if (!cmap_) return false;
  Decode(code, out);
  out.byteCount = 1;
  return true;
}

void TvxPDCIDFont::Decode(int32_t code, TvxDecodedChar& out) {
  // No range gives -1, kept as the 16-bit CID 0xFFFF.
  const int32_t cid = cmap_->CodeToCID(code) & 0xFFFF;
  // A writing mode other than 0 or 1 sets no metrics. Vertical mode sets no horizontal width.
  switch (cmap_->GetVertical()) {
    case 0:
      out.width = WidthOf(cid, defaultWidth_);
      break;
    case 1:
      if (const int32_t found = verticalIndex_.Find(cid); found >= 0) {
        out.verticalWidth = verticals_[found].advance;
        out.verticalOriginX = verticals_[found].originX;
        out.verticalOriginY = verticals_[found].originY;
      } else {
        // The glyph stands centred on the column: its origin half its width across.
        out.verticalWidth = defaultVerticalAdvance_;
        // With a default width of 1.0, the origin lies 0.5 across.
        out.verticalOriginX = WidthOf(cid, defaultWidth_) / 2;
        out.verticalOriginY = defaultVerticalOrigin_;
      }
      break;
    default:
      break;
  }

  if (GetFontProgramBytes()) {
    // The device draws the code as a glyph index: the CID itself, or through the map of an
    // embedded TrueType program (glyph 0, the missing glyph, past its end).
    out.code = static_cast<uint32_t>(cid);
    if (kind_ == fkCIDType2 && hasCidToGid_)
      out.code = static_cast<size_t>(cid) < cidToGid_.size() ? cidToGid_[cid] : 0;
    return;
  }
  // Drawn with an installed font: the Unicode value. /ToUnicode maps the string's own code;
  // the collection's Unicode map, the CID.
  if (const TvxPDCMapParser* toUnicode = GetToUnicodeMap()) {
    // The string's code, not the CID, is mapped. A result outside 0–0x10FFFF, such as -1 for an
    // unmapped code, falls through to the collection map.
    const int32_t unicode = toUnicode->MapCode(code);
    if (unicode >= 0 && unicode <= 0x10FFFF) {
      out.code = static_cast<uint32_t>(unicode);
      return;
    }
  }
  const TvxPDCMapParser* collection = cmap_->GetUnicodeMap();
  // The collection map's result is masked to 16 bits, so -1 becomes 0xFFFF. Without a collection
  // map, the CID itself is used.
  out.code = collection ? static_cast<uint32_t>(collection->MapCode(cid)) & 0xFFFF
                        : static_cast<uint32_t>(cid);
}

double TvxPDCIDFont::GetWidth(int64_t code) const {
  // The argument is looked up as a CID directly, without passing through the code map.
  if (!cmap_ || cmap_->GetVertical() != 0) return 0.0;
  return WidthOf(code, defaultWidth_);
}

}  // namespace vx
