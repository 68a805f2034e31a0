#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/stream.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace vx {

// Path segments of one glyph, one after another, each led by its operation code stored as a
// double: 1 move-to (x, y), 2 line-to (x, y), 3 conic (cx, cy, x, y), 4 cubic (c1x, c1y, c2x,
// c2y, x, y). Coordinates are pixels of an em of the requested size, y growing downwards.
using TvxPointsList = std::vector<double>;

enum TvxPointsCode : int { pcMoveTo = 1, pcLineTo = 2, pcConicTo = 3, pcCubicTo = 4 };

// Result codes of the processor beyond FreeType's own (which are passed through unchanged).
inline constexpr uint8_t kFontProcessorOk = 0;
inline constexpr uint8_t kFontProcessorNoGlyph = 25;     // code or name in no usable map
inline constexpr uint8_t kFontProcessorNotOutline = 26;  // a bitmap glyph, for example
inline constexpr uint8_t kFontProcessorNoLibrary = 33;   // FreeType could not be initialised

// How DrawGlyph reads its text: a character code, a glyph index or a glyph name.
enum class TvxGlyphMode : uint8_t { ByCode = 0, ByIndex = 1, ByName = 2 };

// Character map tags (FreeType encodings) the caller may ask for; 0 takes any map.
inline constexpr uint32_t kCharMapAny = 0;
inline constexpr uint32_t kCharMapAppleRoman = 0x61726D6E;  // 'armn'
inline constexpr uint32_t kCharMapUnicode = 0x756E6963;     // 'unic'
inline constexpr uint32_t kCharMapSymbol = 0x73796D62;      // 'symb', a (3,0) table
// The encoding a Type 1 or CFF program carries itself (standard, expert or its own); any map
// when the program has none.
inline constexpr uint32_t kCharMapFontEncoding = 0x41444243;  // 'ADBC'

// Largest em size in pixels a glyph is asked for; callers scale larger text down to it.
inline constexpr int kFontProcessorMaxSize = 0x7FFF;

// Receives one glyph: the caller's data, the placed outline, the outline's even-odd flag, the
// advance in pixels and the outline's reverse-fill flag.
using TvxGlyphCallback = void (*)(void* data, const TvxPointsList& points, bool evenOdd,
                                  double advanceX, double advanceY, bool reverseFill);

// One source of a face: a font program held in memory. The face is opened on first use and
// kept, so a program is parsed once however many glyphs it draws. FreeType reads the face from
// the shared program itself, without a copy of its own.
class TFontProcessorCacheCollectionItem {
 public:
  explicit TFontProcessorCacheCollectionItem(SharedBytes fontProgram);
  ~TFontProcessorCacheCollectionItem();
  TFontProcessorCacheCollectionItem(const TFontProcessorCacheCollectionItem&) = delete;
  TFontProcessorCacheCollectionItem& operator=(const TFontProcessorCacheCollectionItem&) = delete;

  const Bytes& FontProgram() const { return *fontProgram_; }

 private:
  friend class TFontProcessorCacheCollection;
  SharedBytes fontProgram_;  // FreeType reads the face from here: it must outlive the face
  FT_FaceRec_* face_ = nullptr;
  bool opened_ = false;
};

// The faces of one FreeType library, by source. Faces close with the collection.
class TFontProcessorCacheCollection {
 public:
  explicit TFontProcessorCacheCollection(FT_LibraryRec_* library) : library_(library) {}

  TFontProcessorCacheCollectionItem& AddProgram(SharedBytes fontProgram);
  // The item's face, opened on first call; nullptr when FreeType cannot open it.
  FT_FaceRec_* LookupFace(TFontProcessorCacheCollectionItem& item);

 private:
  FT_LibraryRec_* library_;
  std::vector<std::unique_ptr<TFontProcessorCacheCollectionItem>> items_;
};

// Turns character codes, glyph indices or glyph names of one font program into glyph outlines
// through FreeType, each loaded when asked for: callers that draw a glyph again keep what they
// built from it (TvxGlyphPathCache).
class TvxFontProcessor {
 public:
  // Reads the whole of `fontProgram` (from position 0). `error` is 0, or
  // kFontProcessorNoLibrary when FreeType could not be initialised.
  TvxFontProcessor(TvxStream& fontProgram, uint8_t& error);
  TvxFontProcessor(Bytes fontProgram, uint8_t& error);
  // Holds the program without copying it (null reads as an empty program).
  TvxFontProcessor(SharedBytes fontProgram, uint8_t& error);
  ~TvxFontProcessor();
  TvxFontProcessor(const TvxFontProcessor&) = delete;
  TvxFontProcessor& operator=(const TvxFontProcessor&) = delete;

  uint8_t InitLibrary();
  // The error of construction: a processor that could not start FreeType draws nothing.
  uint8_t CreationError() const { return creationError_; }
  // Whether FreeType reads the program as a font (the face is opened on the first ask).
  bool HasFace() { return Face() != nullptr; }
  void SetCharMapEncoding(uint32_t tag) { wantedCharMap_ = tag; }
  uint32_t CharMapEncoding() const { return wantedCharMap_; }

  // Draws the glyph that `text` names (see TvxGlyphMode) at an em of `size` pixels with its
  // origin at the pen. On success calls `callback` once and advances penX; on failure returns
  // the error code and leaves the pen alone.
  uint8_t DrawGlyph(std::u16string_view text, int size, double& penX, double& penY, bool kerning,
                    void* data, TvxGlyphCallback callback, TvxGlyphMode mode);
  // DrawGlyph in two steps, for callers that keep placed outlines of their own: the glyph that
  // `text` names and the kerning offset DrawGlyph would add before it (the size is set and the
  // kerning state moves on as DrawGlyph moves it), then that glyph drawn as DrawGlyph draws it.
  uint8_t ResolveGlyph(std::u16string_view text, int size, bool kerning, TvxGlyphMode mode,
                       uint32_t& glyph, double& kerningOffset);
  uint8_t DrawResolvedGlyph(uint32_t glyph, int size, double kerningOffset, double& penX,
                            double& penY, void* data, TvxGlyphCallback callback);
  // The glyph `text` names (see TvxGlyphMode), by code through the maps `charMap` selects
  // rather than the wanted one; nothing is drawn and the kerning state stays as it is.
  uint8_t FindGlyph(std::u16string_view text, TvxGlyphMode mode, uint32_t charMap, uint32_t& glyph);
  // Whether the program has a character map of this encoding tag.
  bool HasCharMap(uint32_t tag);
  // The glyph's advance in ems (its design advance over the design units per em); nullopt
  // when the glyph cannot be loaded.
  std::optional<double> GlyphAdvance(uint32_t glyph);

  // Forgets the glyph drawn last, so the next one is not kerned against it.
  void ResetKerning() { previousGlyph_ = 0; }

  // The program this processor draws from.
  const Bytes& FontProgram() const { return *program_; }

 private:
  struct Outline {
    uint8_t error = 0;
    bool evenOdd = false;
    bool reverseFill = false;
    double advanceX = 0;
    double advanceY = 0;
  };

  FT_FaceRec_* Face();
  uint8_t SetSize(FT_FaceRec_* face, int size);
  uint8_t GlyphByCode(FT_FaceRec_* face, char16_t code, uint32_t charMap, uint32_t& glyph);
  uint8_t GlyphByName(FT_FaceRec_* face, std::u16string_view name, uint32_t& glyph);
  // Loads the glyph at the face's size: its points, relative to the glyph origin, into `points`.
  void LoadOutline(FT_FaceRec_* face, uint32_t glyph, Outline& outline, TvxPointsList& points);

  FT_LibraryRec_* library_ = nullptr;
  uint8_t creationError_ = 0;
  std::unique_ptr<TFontProcessorCacheCollection> faces_;
  TFontProcessorCacheCollectionItem* item_ = nullptr;  // made when the face is first asked for
  SharedBytes program_;
  uint32_t wantedCharMap_ = kCharMapAny;
  uint32_t previousGlyph_ = 0;
  int currentSize_ = 0;  // the size last set on the face (0: none yet)

  std::unordered_map<uint64_t, uint32_t> codeGlyphs_;  // (wanted map, code)
  std::unordered_map<std::string, uint32_t> nameGlyphs_;
  TvxPointsList placed_;  // the list handed to the callback, reused
};

}  // namespace vx
