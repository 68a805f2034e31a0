#include "platform/graphics/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include "engine/base/utils.h"
#include "platform/graphics/glyph_outline_path.h"
#if defined(__SANITIZE_ADDRESS__)
#define RASTRIX_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define RASTRIX_LSAN 1
#endif
#endif
#if defined(RASTRIX_LSAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace vx::gfx {

// One opened face with the metrics the layout needs.
struct FontFace {
  FT_Face face = nullptr;
  std::string family;
  bool embolden = false;  // bold asked for, face not bold
  bool oblique = false;   // italic asked for, face upright
  uint16_t emHeight = 1000;
  uint16_t ascent = 800;
  uint16_t descent = 200;
  ~FontFace() {
    if (face) FT_Done_Face(face);
  }
};

namespace {

// The process's fontconfig configuration and FreeType library, made on first use.
class FontLibrary {
 public:
  static FontLibrary& Get() {
    static FontLibrary instance;
    return instance;
  }
  FcConfig* Config() { return config_; }
  FT_Library FreeType() { return freetype_; }

 private:
  FontLibrary() {
    {
      // fontconfig keeps the patterns of its configuration files (<selectfont> rules) with
      // their elements linked by offsets, not pointers, so LeakSanitizer takes those elements
      // for leaked while the configuration lives (libFuzzer checks between inputs). They are
      // freed with the configuration below; only this load is exempt from the leak checks.
#if defined(RASTRIX_LSAN)
      __lsan::ScopedDisabler notLeaks;
#endif
      config_ = FcInitLoadConfigAndFonts();
    }
    if (FT_Init_FreeType(&freetype_) != 0) freetype_ = nullptr;
  }
  ~FontLibrary() {
    if (freetype_) FT_Done_FreeType(freetype_);
    if (config_) FcConfigDestroy(config_);
  }
  FcConfig* config_ = nullptr;
  FT_Library freetype_ = nullptr;
};

bool FamilyInstalled(const std::string& name) {
  FcConfig* config = FontLibrary::Get().Config();
  if (!config || name.empty()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  bool found = false;
  // fontconfig compares family names ignoring case and blanks; ask for the exact name.
  for (int i = 0; set && i < set->nfont && !found; ++i) {
    FcChar8* family = nullptr;
    for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch; ++k)
      if (EqualsIgnoringCase(reinterpret_cast<const char*>(family), name)) found = true;
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// Faces opened so far, by file and index and synthesis, shared by every family that uses them.
std::map<std::tuple<std::string, int, bool, bool>, std::weak_ptr<const FontFace>>& FaceCache() {
  static std::map<std::tuple<std::string, int, bool, bool>, std::weak_ptr<const FontFace>> cache;
  return cache;
}

// The face fontconfig matches for a family name and style; with `coverage`, the match that
// covers those characters (fontconfig ranks coverage above the family name).
std::shared_ptr<const FontFace> OpenFace(const std::string& name, FontStyle style,
                                         const FcCharSet* coverage = nullptr) {
  FontLibrary& lib = FontLibrary::Get();
  if (!lib.Config() || !lib.FreeType()) return nullptr;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  if (coverage) FcPatternAddCharSet(pattern, FC_CHARSET, coverage);
  FcPatternAddInteger(pattern, FC_WEIGHT, (style & kFontBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, (style & kFontItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(lib.Config(), pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(lib.Config(), pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return nullptr;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  FcPatternGetString(match, FC_FILE, 0, &file);
  FcPatternGetString(match, FC_FAMILY, 0, &family);
  FcPatternGetInteger(match, FC_INDEX, 0, &index);
  FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
  FcPatternGetInteger(match, FC_SLANT, 0, &slant);
  const std::string path = file ? reinterpret_cast<const char*>(file) : "";
  const std::string familyName = family ? reinterpret_cast<const char*>(family) : "";
  FcPatternDestroy(match);
  if (path.empty()) return nullptr;
  const bool embolden = (style & kFontBold) && weight < FC_WEIGHT_DEMIBOLD;
  const bool oblique = (style & kFontItalic) && slant == FC_SLANT_ROMAN;

  auto key = std::make_tuple(path, index, embolden, oblique);
  if (auto cached = FaceCache()[key].lock()) return cached;
  auto face = std::make_shared<FontFace>();
  if (FT_New_Face(lib.FreeType(), path.c_str(), index, &face->face) != 0) {
    face->face = nullptr;
    return nullptr;
  }
  face->family = familyName;
  face->embolden = embolden;
  face->oblique = oblique;
  FT_Face f = face->face;
  if (f->units_per_EM > 0) face->emHeight = f->units_per_EM;
  // The cell ascent and descent are the Windows metrics where the font has them.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent > 0) {
    face->ascent = os2->usWinAscent;
    face->descent = os2->usWinDescent;
  } else {
    face->ascent = uint16_t(std::max<FT_Short>(0, f->ascender));
    face->descent = uint16_t(std::max<FT_Short>(0, FT_Short(-f->descender)));
  }
  FaceCache()[key] = face;
  return face;
}

// Places a glyph's design outline in world units: scaled, at the pen, y down, sheared for a
// synthetic italic.
class PlacedGlyph : public OutlineSegments {
 public:
  PlacedGlyph(Path& path, double scale, double x0, double y0, double shear)
      : figures_(path), scale_(scale), x0_(x0), y0_(y0), shear_(shear) {}
  void MoveTo(double x, double y) override { figures_.MoveTo(Map(x, y)); }
  void LineTo(double x, double y) override { figures_.LineTo(Map(x, y)); }
  void ConicTo(double cx, double cy, double x, double y) override {
    figures_.ConicTo(Map(cx, cy), Map(x, y));
  }
  void CubicTo(double c1x, double c1y, double c2x, double c2y, double x, double y) override {
    figures_.CubicTo(Map(c1x, c1y), Map(c2x, c2y), Map(x, y));
  }
  void Close() { figures_.Close(); }

 private:
  PointF Map(double x, double y) const {
    const double fx = x * scale_, fy = y * scale_;
    return {float(x0_ + fx + shear_ * fy), float(y0_ - fy)};
  }
  FigureBuilder figures_;
  double scale_, x0_, y0_, shear_;
};

// A face of any installed family that has a glyph for `ch` in the style asked for; null when
// fontconfig finds none.
std::shared_ptr<const FontFace> OpenFaceCovering(const std::string& name, FontStyle style,
                                                 char32_t ch) {
  FcCharSet* wanted = FcCharSetCreate();
  FcCharSetAddChar(wanted, FcChar32(ch));
  std::shared_ptr<const FontFace> face = OpenFace(name, style, wanted);
  FcCharSetDestroy(wanted);
  if (face && FT_Get_Char_Index(face->face, FT_ULong(ch)) == 0) return nullptr;
  return face;
}

}  // namespace

std::vector<std::string> InstalledFontFamilies() {
  FcConfig* config = FontLibrary::Get().Config();
  std::set<std::string> names;
  if (!config) return {};
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* family = nullptr;
    if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
      names.insert(reinterpret_cast<const char*>(family));
  }
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return {names.begin(), names.end()};
}

FontFamily::FontFamily(std::string name) : name_(std::move(name)) {
  installed_ = FamilyInstalled(name_);
}
FontFamily::~FontFamily() = default;
FontFamily::FontFamily(const FontFamily&) = default;
FontFamily& FontFamily::operator=(const FontFamily&) = default;

const FontFace* FontFamily::Face(FontStyle style) const {
  const int s = style & 3;
  if (!faces_[s]) faces_[s] = OpenFace(name_, FontStyle(s));
  return faces_[s].get();
}

std::string FontFamily::ResolvedName() const {
  const FontFace* f = Face(kFontRegular);
  return f ? f->family : std::string();
}

uint16_t FontFamily::GetEmHeight(FontStyle style) const {
  const FontFace* f = Face(style);
  return f ? f->emHeight : 2048;
}

uint16_t FontFamily::GetCellAscent(FontStyle style) const {
  const FontFace* f = Face(style);
  return f ? f->ascent : 1854;
}

uint16_t FontFamily::GetCellDescent(FontStyle style) const {
  const FontFace* f = Face(style);
  return f ? f->descent : 434;
}

const FontFace* FontFamily::FaceFor(char32_t ch, FontStyle style) const {
  const FontFace* primary = Face(style);
  if (installed_ || !primary || !primary->face || FT_Get_Char_Index(primary->face, FT_ULong(ch)))
    return primary;
  // A stand-in for a family that is not installed covers what that family would: a character
  // its face lacks comes from an installed face that has it (CJK text, say).
  std::vector<std::shared_ptr<const FontFace>>& covering = covering_[style & 3];
  for (const auto& face : covering)
    if (FT_Get_Char_Index(face->face, FT_ULong(ch))) return face.get();
  if (covering.size() >= kMaxCoveringFaces) return primary;
  std::shared_ptr<const FontFace> face = OpenFaceCovering(name_, style, ch);
  if (!face) return primary;
  covering.push_back(std::move(face));
  return covering.back().get();
}

void AddString(Path& path, std::u32string_view text, const FontFamily& family, FontStyle style,
               float emSize, PointF origin) {
  const FontFace* line = family.Face(style);
  if (!line || !line->face || !std::isfinite(emSize) || emSize <= 0) return;
  // The line's baseline is the family's own; each glyph is scaled by its face's em.
  const double baseline = origin.y + line->ascent * (double(emSize) / line->emHeight);
  double x = origin.x;
  for (char32_t ch : text) {
    const FontFace* face = family.FaceFor(ch, style);
    FT_Face f = face->face;
    const double scale = double(emSize) / face->emHeight;
    const FT_UInt glyph = FT_Get_Char_Index(f, FT_ULong(ch));
    if (FT_Load_Glyph(f, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
      continue;
    if (f->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline* outline = &f->glyph->outline;
      if (face->embolden) FT_Outline_EmboldenXY(outline, face->emHeight / 40, face->emHeight / 40);
      PlacedGlyph placed(path, scale, x, baseline, face->oblique ? 0.2 : 0.0);
      WalkOutline(*outline, placed);
      placed.Close();
      path.StartFigure();
    }
    double advance = f->glyph->advance.x;  // design units, as the glyph was loaded unscaled
    if (face->embolden) advance += face->emHeight / 40;
    x += advance * scale;
  }
}

}  // namespace vx::gfx
