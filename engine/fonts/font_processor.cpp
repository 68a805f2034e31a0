/*
 * Draws glyphs of one in-memory font program through FreeType. Construction starts a library, and
 * the face is opened on first need through a cache collection item that holds the program bytes
 * for FreeType. Glyphs are found by code, index or name, and both hits and misses are cached.
 * ResolveGlyph finds the glyph, sets the pixel size and kerns against the glyph resolved before
 * it. DrawResolvedGlyph then loads the unhinted outline, turns it into a points list, shifts it to
 * the pen and passes it to the callback.
 */
#include "engine/fonts/font_processor.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <initializer_list>
#include <utility>

#include "platform/graphics/glyph_outline_path.h"

namespace vx {

namespace {

// Collects an outline's segments into a points list, in pixels with y pointing down.
class PointsSink : public gfx::OutlineSegments {
 public:
  // Coordinates arrive in 1/64 pixel units with y up, so each is divided by 64 and y is negated:
  // MoveTo(128, 640) appends {1, 2, -10}.
  explicit PointsSink(TvxPointsList& list) : list_(list) {}
  void MoveTo(double x, double y) override { Add({double{pcMoveTo}, x / 64, -y / 64}); }
  void LineTo(double x, double y) override { Add({double{pcLineTo}, x / 64, -y / 64}); }
  void ConicTo(double cx, double cy, double x, double y) override {
    Add({double{pcConicTo}, cx / 64, -cy / 64, x / 64, -y / 64});
  }
  void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override {
    Add({double{pcCubicTo}, c1x / 64, -c1y / 64, c2x / 64, -c2y / 64, x / 64, -y / 64});
  }

 private:
  void Add(std::initializer_list<double> values) { list_.insert(list_.end(), values); }
  TvxPointsList& list_;
};

// Moves every point of a list by (kerning + penX, penY), adding kerning first.
void Place(TvxPointsList& list, double kerning, double penX, double penY) {
  // Walks the list segment by segment, each an operation code followed by one, two or three (x, y)
  // pairs. With kerning 0.5, penX 10 and penY 20, {2, 3, -5} becomes {2, 13.5, 15}.
  size_t i = 0;
  while (i < list.size()) {
    int pairs = 0;
    switch (static_cast<int>(list[i])) {
      case pcMoveTo:
      case pcLineTo:
        pairs = 1;
        break;
      case pcConicTo:
        pairs = 2;
        break;
      case pcCubicTo:
        pairs = 3;
        break;
      default:
        return;  // the list is built here and holds only the four codes
    }
    for (int p = 0; p < pairs; ++p) {
      list[i + 1 + 2 * p] = list[i + 1 + 2 * p] + kerning + penX;
      list[i + 2 + 2 * p] += penY;
    }
    i += 1 + 2 * pairs;
  }
}

}  // namespace

TFontProcessorCacheCollectionItem::TFontProcessorCacheCollectionItem(SharedBytes fontProgram)
    : fontProgram_(std::move(fontProgram)) {}

TFontProcessorCacheCollectionItem::~TFontProcessorCacheCollectionItem() {
  // The body runs before fontProgram_ is destroyed, so the face closes while the bytes FreeType
  // reads from are still alive.
  if (face_) FT_Done_Face(face_);
}

TFontProcessorCacheCollectionItem& TFontProcessorCacheCollection::AddProgram(
    SharedBytes fontProgram) {
  items_.push_back(std::make_unique<TFontProcessorCacheCollectionItem>(std::move(fontProgram)));
  return *items_.back();
}

FT_Face TFontProcessorCacheCollection::LookupFace(TFontProcessorCacheCollectionItem& item) {
  if (item.opened_) return item.face_;
  // Marked opened before the attempt, so a program FreeType rejects is tried only once; later
  // calls return the stored nullptr.
  item.opened_ = true;
  if (!library_) return nullptr;
  FT_Face face = nullptr;
  FT_Error error;
  const Bytes& program = *item.fontProgram_;
  if (!program.empty()) {
    error = FT_New_Memory_Face(library_, program.data(), static_cast<FT_Long>(program.size()), 0,
                               &face);
  } else {
    error = FT_Err_Cannot_Open_Resource;
  }
  item.face_ = error ? nullptr : face;
  return item.face_;
}

TvxFontProcessor::TvxFontProcessor(TvxStream& fontProgram, uint8_t& error)
    : TvxFontProcessor(
          [&fontProgram] {
            // Reads the whole stream from position 0 into bytes, then delegates to the Bytes
            // constructor, which shares them.
            fontProgram.Seek(0, 0);
            return fontProgram.ReadAll();
          }(),
          error) {}

TvxFontProcessor::TvxFontProcessor(Bytes fontProgram, uint8_t& error)
    : TvxFontProcessor(std::make_shared<const Bytes>(std::move(fontProgram)), error) {}

TvxFontProcessor::TvxFontProcessor(SharedBytes fontProgram, uint8_t& error)
    : program_(fontProgram ? std::move(fontProgram) : std::make_shared<const Bytes>()) {
  error = creationError_ = InitLibrary();
}

TvxFontProcessor::~TvxFontProcessor() {
  // Left to member destruction, faces_ would only be destroyed after this body had already freed
  // the library.
  faces_.reset();  // faces close before their library
  if (library_) FT_Done_FreeType(library_);
}

uint8_t TvxFontProcessor::InitLibrary() {
  // Calling again after success does nothing; on failure library_ and faces_ stay null, so Face()
  // answers nullptr and nothing draws.
  if (!library_) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0 || !library) return kFontProcessorNoLibrary;
    library_ = library;
    faces_ = std::make_unique<TFontProcessorCacheCollection>(library_);
  }
  return kFontProcessorOk;
}

FT_Face TvxFontProcessor::Face() {
  if (!faces_) return nullptr;
  // The item is made once and reused, so every later call reaches the same cached face.
  if (!item_) item_ = &faces_->AddProgram(program_);
  return faces_->LookupFace(*item_);
}

uint8_t TvxFontProcessor::SetSize(FT_Face face, int size) {
  // Sizes past the limit would overflow FreeType's 16-bit pixel sizes and 16.16 scales.
  if (size < 1 || size > kFontProcessorMaxSize) return FT_Err_Invalid_Pixel_Size;
  if (size == currentSize_) return kFontProcessorOk;
  // Cleared before setting, so a failed FT_Set_Char_Size is retried on the next call instead of
  // being skipped as current.
  currentSize_ = 0;
  // Bitmap-only faces keep their fixed sizes; the size is still recorded.
  if (FT_IS_SCALABLE(face)) {
    // 26.6 points at 72 dpi make one point one pixel: size 12 becomes 768.
    const FT_F26Dot6 size64 = static_cast<FT_F26Dot6>(int64_t{size} * 64);
    if (FT_Error error = FT_Set_Char_Size(face, size64, size64, 72, 72)) return error;
  }
  currentSize_ = size;
  return kFontProcessorOk;
}

namespace {

// Whether a character map serves the wanted tag.
bool MapServes(FT_CharMap map, uint32_t wanted) {
  if (wanted == kCharMapAny) return true;
  // The font-encoding tag accepts any of the four Adobe encodings FreeType gives Type 1 and CFF
  // programs.
  if (wanted == kCharMapFontEncoding)
    return map->encoding == FT_ENCODING_ADOBE_STANDARD ||
           map->encoding == FT_ENCODING_ADOBE_EXPERT || map->encoding == FT_ENCODING_ADOBE_CUSTOM ||
           map->encoding == FT_ENCODING_ADOBE_LATIN_1;
  return map->encoding == static_cast<FT_Encoding>(wanted);
}

}  // namespace

bool TvxFontProcessor::HasCharMap(uint32_t tag) {
  FT_Face face = Face();
  for (FT_Int i = 0; face && i < face->num_charmaps; ++i)
    if (MapServes(face->charmaps[i], tag)) return true;
  return false;
}

uint8_t TvxFontProcessor::GlyphByCode(FT_Face face, char16_t code, uint32_t charMap,
                                      uint32_t& glyph) {
  // A program without an encoding of its own is read through whichever map it has.
  if (charMap == kCharMapFontEncoding && !HasCharMap(kCharMapFontEncoding)) charMap = kCharMapAny;
  // The map tag goes in the high 32 bits and the code in the low ones: 'A' looked up in
  // kCharMapUnicode keys 0x756E696300000041. Misses are cached as glyph 0 too.
  const uint64_t key = (uint64_t{charMap} << 32) | code;
  if (auto it = codeGlyphs_.find(key); it != codeGlyphs_.end()) {
    glyph = it->second;
    return glyph ? kFontProcessorOk : kFontProcessorNoGlyph;
  }
  if (face->num_charmaps == 0) FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  glyph = 0;
  // The maps serving the tag are tried in order until one yields a nonzero glyph; the last map set
  // stays current on the face.
  for (FT_Int i = 0; i < face->num_charmaps && glyph == 0; ++i) {
    FT_CharMap map = face->charmaps[i];
    if (!MapServes(map, charMap)) continue;
    // A variation-selector map (format 14) maps no codes and cannot be made current: it must
    // not end the search before the maps that follow it.
    if (FT_Get_CMap_Format(map) == 14) continue;
    if (FT_Error error = FT_Set_Charmap(face, map)) return error;
    glyph = FT_Get_Char_Index(face, code);
  }
  codeGlyphs_.emplace(key, glyph);
  return glyph ? kFontProcessorOk : kFontProcessorNoGlyph;
}

uint8_t TvxFontProcessor::GlyphByName(FT_Face face, std::u16string_view name, uint32_t& glyph) {
  std::string narrow;
  narrow.reserve(name.size());
  for (char16_t c : name) {
    if (c == 0 || c > 0xFF) return kFontProcessorNoGlyph;  // glyph names are 8-bit text
    narrow.push_back(static_cast<char>(c));
  }
  if (auto it = nameGlyphs_.find(narrow); it != nameGlyphs_.end()) {
    glyph = it->second;
  } else {
    // Programs without glyph names answer 0; misses are cached like hits.
    glyph = FT_HAS_GLYPH_NAMES(face) ? FT_Get_Name_Index(face, narrow.c_str()) : 0;
    nameGlyphs_.emplace(std::move(narrow), glyph);
  }
  return glyph ? kFontProcessorOk : kFontProcessorNoGlyph;
}

namespace {

// Outlines are asked for at one nominal size and scaled to whatever size the page shows, so
// they are loaded unhinted: hinting fitted to the nominal size's pixel grid would distort
// every other size (text came out some 3-4% heavier than the design). Unhinted loading also
// never runs a font's hinting programs, so a broken one cannot lose the glyph.
FT_Error LoadGlyph(FT_Face face, uint32_t glyph) {
  return FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING);
}

}  // namespace

void TvxFontProcessor::LoadOutline(FT_Face face, uint32_t glyph, Outline& outline,
                                   TvxPointsList& points) {
  outline = Outline{};
  points.clear();
  if (!FT_IS_SCALABLE(face)) {
    outline.error = kFontProcessorNotOutline;
  } else if (FT_Error error = LoadGlyph(face, glyph)) {
    outline.error = static_cast<uint8_t>(error);
  } else if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    outline.error = kFontProcessorNotOutline;
  } else {
    const FT_Outline& source = face->glyph->outline;
    points.reserve(static_cast<size_t>(source.n_points) * 3 + source.n_contours * 3);
    PointsSink sink(points);
    // A failed walk clears the points, so no partial outline is drawn; the fill flags and advances
    // are still read.
    if (!gfx::WalkOutline(source, sink)) {
      outline.error = FT_Err_Invalid_Outline;
      points.clear();
    }
    outline.evenOdd = (source.flags & FT_OUTLINE_EVEN_ODD_FILL) != 0;
    outline.reverseFill = (source.flags & FT_OUTLINE_REVERSE_FILL) != 0;
    outline.advanceX = face->glyph->advance.x / 64.0;
    outline.advanceY = face->glyph->advance.y / 64.0;
  }
}

uint8_t TvxFontProcessor::FindGlyph(std::u16string_view text, TvxGlyphMode mode, uint32_t charMap,
                                    uint32_t& glyph) {
  FT_Face face = Face();
  glyph = 0;
  switch (mode) {
    case TvxGlyphMode::ByCode:
      if (!face || text.empty()) return kFontProcessorNoGlyph;
      return GlyphByCode(face, text[0], charMap, glyph);
    case TvxGlyphMode::ByIndex:
      if (!face) return FT_Err_Invalid_Face_Handle;
      // The first code unit is taken as the glyph index unchecked; FreeType reports an index out
      // of range when the glyph is loaded.
      if (text.empty()) return kFontProcessorNoGlyph;
      glyph = text[0];
      return kFontProcessorOk;
    case TvxGlyphMode::ByName:
      if (!face) return kFontProcessorNoGlyph;
      return GlyphByName(face, text, glyph);
  }
  return kFontProcessorNoGlyph;
}

std::optional<double> TvxFontProcessor::GlyphAdvance(uint32_t glyph) {
  FT_Face face = Face();
  if (!face || !FT_IS_SCALABLE(face) || face->units_per_EM == 0) return std::nullopt;
  // Unscaled loading gives the advance in design units: 1000 units in a 2048-unit em is about
  // 0.488 ems. It replaces the face's loaded glyph but not its size.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING)) return std::nullopt;
  return static_cast<double>(face->glyph->advance.x) / face->units_per_EM;
}

uint8_t TvxFontProcessor::ResolveGlyph(std::u16string_view text, int size, bool kerning,
                                       TvxGlyphMode mode, uint32_t& glyph, double& kerningOffset) {
  kerningOffset = 0;
  if (uint8_t error = FindGlyph(text, mode, wantedCharMap_, glyph)) return error;
  FT_Face face = Face();
  if (uint8_t error = SetSize(face, size)) return error;

  // Kerning pairs this glyph with the one resolved last, even if that call did not kern; the delta
  // comes in 1/64 pixels.
  if (kerning && previousGlyph_ != 0 && glyph != 0 && FT_HAS_KERNING(face)) {
    FT_Vector delta{0, 0};
    if (FT_Get_Kerning(face, previousGlyph_, glyph, FT_KERNING_DEFAULT, &delta) == 0)
      kerningOffset = delta.x / 64.0;
  }
  // Recorded whether or not kerning was asked, so the next kerned glyph pairs with this one.
  previousGlyph_ = glyph;
  return kFontProcessorOk;
}

uint8_t TvxFontProcessor::DrawResolvedGlyph(uint32_t glyph, int size, double kerningOffset,
                                            double& penX, double& penY, void* data,
                                            TvxGlyphCallback callback) {
  FT_Face face = Face();
  if (!face) return FT_Err_Invalid_Face_Handle;
  if (uint8_t error = SetSize(face, size)) return error;
  Outline outline;
  // placed_ is overwritten for each glyph: the list the callback receives is valid only until the
  // next draw.
  LoadOutline(face, glyph, outline, placed_);
  if (outline.error) return outline.error;

  Place(placed_, kerningOffset, penX, penY);
  if (callback)
    callback(data, placed_, outline.evenOdd, outline.advanceX, outline.advanceY,
             outline.reverseFill);
  // Only penX moves; advanceY goes to the callback, but the pen's y stays where it was.
  penX += outline.advanceX;
  return kFontProcessorOk;
}

uint8_t TvxFontProcessor::DrawGlyph(std::u16string_view text, int size, double& penX, double& penY,
                                    bool kerning, void* data, TvxGlyphCallback callback,
                                    TvxGlyphMode mode) {
  uint32_t glyph = 0;
  double kerningOffset = 0;
  if (uint8_t error = ResolveGlyph(text, size, kerning, mode, glyph, kerningOffset)) return error;
  return DrawResolvedGlyph(glyph, size, kerningOffset, penX, penY, data, callback);
}

}  // namespace vx
