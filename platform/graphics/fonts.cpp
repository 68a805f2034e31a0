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

// A font file's FreeType face, opened once per process and shared by every face drawn from it.
// A FreeType face is not for two threads at once: whoever looks up characters or loads glyphs
// holds `use`.
struct FontProgram {
  FT_Face face = nullptr;
  std::mutex use;
  ~FontProgram() {
    if (face) FT_Done_Face(face);
  }
};

// One face as a style draws it (the file's face, with the synthesis the style asks for) and
// the metrics the layout needs.
struct FontFace {
  std::shared_ptr<FontProgram> program;
  FT_Face face = nullptr;  // the program's
  std::string family;
  bool embolden = false;  // bold asked for, face not bold
  bool oblique = false;   // italic asked for, face upright
  uint16_t emHeight = 1000;
  uint16_t ascent = 800;
  uint16_t descent = 200;
  bool HasGlyph(char32_t ch) const {
    std::lock_guard<std::mutex> hold(program->use);
    return FT_Get_Char_Index(face, FT_ULong(ch)) != 0;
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

// fontconfig's answers and the faces opened, kept for the process: the configuration does not
// change while the process runs, and a font file is read once however many families, styles,
// pages and documents draw from it. One lock serialises the queries and the opening of files
// (a FreeType library is not for two threads at once either).
class InstalledFaces {
 public:
  static InstalledFaces& Get() {
    static InstalledFaces instance;
    return instance;
  }

  bool FamilyInstalled(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock_);
    if (auto it = installed_.find(name); it != installed_.end()) return it->second;
    const bool found = ListsFamily(name);
    if (installed_.size() < kMaxAnswers) installed_.emplace(name, found);
    return found;
  }

  // The face fontconfig matches for a family name and style.
  std::shared_ptr<const FontFace> Match(const std::string& name, FontStyle style) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto key = std::make_pair(name, int(style));
    if (auto it = matches_.find(key); it != matches_.end()) return it->second;
    auto face = OpenFace(name, style, nullptr);
    if (matches_.size() < kMaxAnswers) matches_.emplace(key, face);
    return face;
  }

  // A face of any installed family that has a glyph for `ch` in the style asked for (fontconfig
  // ranks coverage above the family name); null when fontconfig finds none.
  std::shared_ptr<const FontFace> MatchCovering(const std::string& name, FontStyle style,
                                                char32_t ch) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto key = std::make_tuple(name, int(style), ch);
    if (auto it = covering_.find(key); it != covering_.end()) return it->second;
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, FcChar32(ch));
    std::shared_ptr<const FontFace> face = OpenFace(name, style, wanted);
    FcCharSetDestroy(wanted);
    if (face && !face->HasGlyph(ch)) face = nullptr;
    if (covering_.size() < kMaxAnswers) covering_.emplace(key, face);
    return face;
  }

  size_t FilesOpened() {
    std::lock_guard<std::mutex> hold(lock_);
    return filesOpened_;
  }

 private:
  // Past this many answers of a kind (names no document would give) they are asked again.
  static constexpr size_t kMaxAnswers = 1 << 16;

  // The library goes after the faces opened with it.
  InstalledFaces() : library_(FontLibrary::Get()) {}

  bool ListsFamily(const std::string& name) {
    FcConfig* config = library_.Config();
    if (!config || name.empty()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    bool found = false;
    // fontconfig compares family names ignoring case and blanks; ask for the exact name.
    for (int i = 0; set && i < set->nfont && !found; ++i) {
      FcChar8* family = nullptr;
      for (int k = 0; FcPatternGetString(set->fonts[i], FC_FAMILY, k, &family) == FcResultMatch;
           ++k)
        if (EqualsIgnoringCase(reinterpret_cast<const char*>(family), name)) found = true;
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
  }

  // The face fontconfig matches for a family name and style; with `coverage`, the match that
  // covers those characters.
  std::shared_ptr<const FontFace> OpenFace(const std::string& name, FontStyle style,
                                           const FcCharSet* coverage) {
    if (!library_.Config() || !library_.FreeType()) return nullptr;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    if (coverage) FcPatternAddCharSet(pattern, FC_CHARSET, coverage);
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        (style & kFontBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        (style & kFontItalic) ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(library_.Config(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(library_.Config(), pattern, &result);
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

    const auto key = std::make_tuple(path, index, embolden, oblique);
    if (auto it = faces_.find(key); it != faces_.end()) return it->second;
    std::shared_ptr<FontProgram> program = OpenProgram(path, index);
    if (!program) return nullptr;
    auto face = std::make_shared<FontFace>();
    face->program = program;
    face->face = program->face;
    face->family = familyName;
    face->embolden = embolden;
    face->oblique = oblique;
    FT_Face f = face->face;
    if (f->units_per_EM > 0) face->emHeight = f->units_per_EM;
    // The cell ascent and descent are the Windows metrics where the font has them.
    std::lock_guard<std::mutex> use(program->use);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->usWinAscent > 0) {
      face->ascent = os2->usWinAscent;
      face->descent = os2->usWinDescent;
    } else {
      face->ascent = uint16_t(std::max<FT_Short>(0, f->ascender));
      face->descent = uint16_t(std::max<FT_Short>(0, FT_Short(-f->descender)));
    }
    faces_.emplace(key, face);
    return face;
  }

  // The file's face; null (and not tried again) where FreeType cannot open it.
  std::shared_ptr<FontProgram> OpenProgram(const std::string& path, int index) {
    const auto key = std::make_pair(path, index);
    if (auto it = programs_.find(key); it != programs_.end()) return it->second;
    auto program = std::make_shared<FontProgram>();
    ++filesOpened_;
    if (FT_New_Face(library_.FreeType(), path.c_str(), index, &program->face) != 0) {
      program->face = nullptr;
      program.reset();
    }
    programs_.emplace(key, program);
    return program;
  }

  FontLibrary& library_;
  std::mutex lock_;
  std::map<std::string, bool> installed_;
  std::map<std::pair<std::string, int>, std::shared_ptr<const FontFace>> matches_;
  std::map<std::tuple<std::string, int, char32_t>, std::shared_ptr<const FontFace>> covering_;
  std::map<std::tuple<std::string, int, bool, bool>, std::shared_ptr<const FontFace>> faces_;
  std::map<std::pair<std::string, int>, std::shared_ptr<FontProgram>> programs_;
  size_t filesOpened_ = 0;
};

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

size_t FontFilesOpened() {
  return InstalledFaces::Get().FilesOpened();
}

FontFamily::FontFamily(std::string name) : name_(std::move(name)) {
  installed_ = InstalledFaces::Get().FamilyInstalled(name_);
}
FontFamily::~FontFamily() = default;
FontFamily::FontFamily(const FontFamily&) = default;
FontFamily& FontFamily::operator=(const FontFamily&) = default;

const FontFace* FontFamily::Face(FontStyle style) const {
  const int s = style & 3;
  if (!faces_[s]) faces_[s] = InstalledFaces::Get().Match(name_, FontStyle(s));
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
  if (installed_ || !primary || !primary->face || primary->HasGlyph(ch)) return primary;
  // A stand-in for a family that is not installed covers what that family would: a character
  // its face lacks comes from an installed face that has it (CJK text, say).
  std::vector<std::shared_ptr<const FontFace>>& covering = covering_[style & 3];
  for (const auto& face : covering)
    if (face->HasGlyph(ch)) return face.get();
  if (covering.size() >= kMaxCoveringFaces) return primary;
  std::shared_ptr<const FontFace> face = InstalledFaces::Get().MatchCovering(name_, style, ch);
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
    std::lock_guard<std::mutex> use(face->program->use);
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
