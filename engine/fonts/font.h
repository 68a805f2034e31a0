#pragma once

// The font base and the simple (one byte per code) fonts. A font is made from a font
// dictionary by CreateFont when a page's resources first name it; the interpreter decodes
// shown strings through DecodeChar, the device reads the embedded program, the kind, the
// encoding names and the descriptor flags.
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/limits.h"
#include "engine/base/stream.h"
#include "engine/fonts/font_tables.h"
#include "engine/model/element.h"
#include "engine/model/rect.h"

namespace vx {

class TMemoryStream;
class TvxPDBaseDoc;
class TvxPDDictionary;
class TvxPDCMapParser;

// The kind of a font's program, set from /Subtype and corrected by the font descriptor.
enum TvxFontKind : uint8_t {
  fkOther = 0,              // any other /Subtype
  fkType1 = 1,              // Type1, MMType1, any font with a /FontFile program
  fkType1C = 2,             // Type 1 compact (CFF)
  fkType1OpenType = 3,      // Type 1 program in an OpenType wrapper
  fkType3 = 4,              // glyphs are content streams
  fkTrueType = 5,           // TrueType
  fkTrueTypeOpenType = 6,   // TrueType program in an OpenType wrapper
  fkCIDType0 = 7,           // CID-keyed, CFF program (CIDFontType0)
  fkCIDType0C = 8,          // CID-keyed, bare CFF program (CIDFontType0C)
  fkCIDType0OpenType = 9,   // CIDFontType0 in an OpenType wrapper
  fkCIDType2 = 10,          // CID-keyed TrueType (CIDFontType2)
  fkCIDType2OpenType = 11,  // CIDFontType2 in an OpenType wrapper
};

// Whether the font carries its program, and whether that is a subset ("ABCDEF+Name").
enum TvxEmbeddedState : uint8_t {
  esNotEmbedded = 0,
  esEmbedded = 1,
  esEmbeddedSubset = 2,
};

// Bits of the descriptor's /Flags.
enum TvxFontFlags : uint32_t {
  ffFixedPitch = 1u << 0,
  ffSerif = 1u << 1,
  ffSymbolic = 1u << 2,
  ffItalic = 1u << 6,
  ffForceBold = 1u << 18,
};

// A font matrix (a b c d e f); the identity unless /FontMatrix says otherwise.
struct TvxFontMatrix {
  double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;
  bool operator==(const TvxFontMatrix&) const = default;
};

// One decoded code of a shown string. Widths are in text space units.
struct TvxDecodedChar {
  int byteCount = 1;           // bytes of the string the code took
  uint32_t code = 0;           // a Unicode value, a Symbol-font code, a glyph index or the byte
  std::string glyphName;       // empty when the code has no glyph name
  double width = 0.0;          // horizontal advance
  double verticalWidth = 0.0;  // vertical advance, positive down the column (vertical fonts)
  // Vertical fonts: where the glyph's vertical origin lies from its horizontal one; the glyph
  // is drawn so that its vertical origin falls on the current point.
  double verticalOriginX = 0.0;
  double verticalOriginY = 0.0;
};

// 256 glyph names indexed by code, empty where no glyph is named.
using TvxEncodingArray = std::array<std::string, 256>;

// Decoded font programs and /ToUnicode maps larger than these are not kept (a few bytes of
// Flate data may expand without bound); a program over the cap counts as not embedded.
inline constexpr int64_t kMaxFontProgramBytes = limits::kFontProgramBytes;
inline constexpr int64_t kMaxToUnicodeBytes = limits::kToUnicodeBytes;

// The seed of the hash that keys the device's cache of opened font programs.
inline constexpr uint32_t kFontProgramHashSeed = 0x9747b28c;

class TvxPDFont : public TvxPDElement {
 public:
  ~TvxPDFont() override;

  // The font for a font dictionary, owned by the caller (the resources keep it); nullptr when
  // the dictionary is null or has no /Subtype. Damage inside the dictionary never raises: an
  // entry that cannot be read is treated as absent. `resources` may be null.
  static std::unique_ptr<TvxPDFont> CreateFont(TvxPDDocument* doc, TvxPDElement* resources,
                                               std::string_view resourceName,
                                               TvxPDDictionary* fontDict);

  // Builds the PDF objects of a font made in memory; unused when reading and drawing.
  virtual void CreateFontObjects() {}
  virtual bool IsCIDFont() const { return false; }
  virtual bool IsVertical() const { return false; }
  // Decodes the code at byte `index` (0-based) of `text`, the shown string's bytes. False when
  // nothing can be decoded (`out.byteCount` still says how far to move on).
  virtual bool DecodeChar(std::string_view text, size_t index, TvxDecodedChar& out);
  // The width of `code` in text space units; 0 for codes the font has no width for.
  virtual double GetWidth(int64_t code) const { return 0.0; }

  // The decoded embedded program, positioned at 0; nullptr when the font is not embedded or
  // the program cannot be read. Read once, in bulk, and kept: later calls answer the same
  // stream.
  TvxStream* GetFontProgram();
  // The same program's bytes (null as above), for libraries that take a buffer: shared, so a
  // holder keeps the one buffer alive rather than copying it.
  const SharedBytes& GetFontProgramBytes();
  // The key under which the device caches an opened program: MurmurHash2 of the program
  // with kFontProgramHashSeed, computed once; 0 without a program.
  uint32_t GetFontProgramKey();

  // The descriptor's style: the style its /FontName spells, else ForceBold or a /FontWeight of
  // 600 or more for bold, the italic flag for italic.
  bool IsBold() const;
  bool IsItalic() const;
  bool IsSerif() const { return (flags_ & ffSerif) != 0; }
  bool IsSymbolic() const { return (flags_ & ffSymbolic) != 0; }
  bool IsFixedPitch() const { return (flags_ & ffFixedPitch) != 0; }

  const std::string& GetResourceName() const { return resourceName_; }
  TvxFontKind GetFontKind() const { return kind_; }
  // /FontMatrix of a Type 3 font or of a font without built-in metrics; identity otherwise.
  const TvxFontMatrix& GetFontMatrix() const { return fontMatrix_; }
  bool HasFontMatrix() const { return hasFontMatrix_; }
  double GetAscent() const { return ascent_; }
  double GetDescent() const { return descent_; }
  const TvxPDRect& GetFontBox() const { return fontBox_; }
  // /FontName of the descriptor, possibly replaced by an installed font's name.
  const std::string& GetFontName() const { return fontName_; }
  uint32_t GetFlags() const { return flags_; }
  // /BaseFont, replaced through the standard-font map ("Helvetica" reads "Arial").
  const std::string& GetBaseFont() const { return baseFont_; }
  // /BaseFont as the dictionary writes it, whose style ("Arial,Italic") holds for an installed
  // font whatever name finds the family.
  const std::string& GetWrittenBaseFont() const { return writtenBaseFont_; }
  int32_t GetMissingWidth() const { return missingWidth_; }
  // Object number of the font program stream, -1 without one.
  int32_t GetFontFileObjNum() const { return fontFileObjNum_; }
  bool HasFontFile() const { return fontFileObjNum_ != -1; }
  // The encoding in force: "StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding",
  // "MacExpertEncoding" or "CustomEncoding" (or empty).
  const std::string& GetEncodingName() const { return encodingName_; }
  // The encoding name before /Differences were applied; empty without /Differences.
  const std::string& GetBaseEncodingName() const { return baseEncodingName_; }
  TvxEmbeddedState GetEmbeddedState() const { return embedded_; }
  bool IsEmbedded() const { return embedded_ != esNotEmbedded; }

  // The decoded /ToUnicode stream (empty without one, or when it could not be read).
  const std::string& GetToUnicodeData() const { return toUnicodeData_; }
  bool HasToUnicode() const { return !toUnicodeData_.empty(); }
  // The parsed /ToUnicode map, when the CMap reader has set one.
  TvxPDCMapParser* GetToUnicodeMap() const { return toUnicodeMap_.get(); }
  void SetToUnicodeMap(std::shared_ptr<TvxPDCMapParser> map) { toUnicodeMap_ = std::move(map); }

 protected:
  TvxPDFont(TvxPDDocument* doc, TvxPDElement* resources, TvxPDDictionary* fontDict,
            std::string_view resourceName, std::string_view baseFont, TvxFontKind kind);

  // The document that resolves the font's objects (the wrapper's base document).
  TvxPDBaseDoc* BaseDoc() const;
  // Reads /FontDescriptor into the fields below; never raises.
  void ReadFontDescriptor(TvxPDDictionary* fontDict);
  // Copies the decoded /ToUnicode stream of `fontDict` (bounded); never raises.
  void ReadToUnicode(TvxPDDictionary* fontDict);
  // Adds `what` to the document's diagnostics, naming the font.
  void Note(const std::string& what) const;

  std::string baseEncodingName_;
  std::string resourceName_;
  TvxFontKind kind_;
  TvxFontMatrix fontMatrix_;
  bool hasFontMatrix_ = false;
  double descent_ = 0.0;
  TvxPDRect fontBox_{0.0, 0.0, 0.0, 0.0};
  std::string fontName_;
  double ascent_ = 0.0;
  uint32_t flags_ = ffSerif;
  std::string baseFont_;
  int32_t missingWidth_ = 0;
  int32_t fontFileObjNum_ = -1;
  double fontWeight_ = 0.0;  // descriptor /FontWeight, 0 without one
  bool bold_ = false;
  bool italic_ = false;
  std::string encodingName_;
  TvxEmbeddedState embedded_ = esNotEmbedded;
  std::string toUnicodeData_;
  std::shared_ptr<TvxPDCMapParser> toUnicodeMap_;
  std::string writtenBaseFont_;

 private:
  void LoadFontProgram();
  int32_t FontFileEntry(const TvxPDDictionary* descriptor, std::string_view key);

  bool programLoaded_ = false;
  std::shared_ptr<TMemoryStream> programData_;
  SharedBytes programBytes_;  // programData_'s bytes
  StreamRef program_;
  uint32_t programKey_ = 0;
};

// A simple font: Type 1, Type 1C, TrueType and Type 3 font dictionaries, one byte per code.
class TvxPD8bitFont : public TvxPDFont {
 public:
  TvxPD8bitFont(TvxPDDocument* doc, TvxPDElement* resources, TvxPDDictionary* fontDict,
                std::string_view resourceName, std::string_view baseFontName, TvxFontKind kind);

  // Consumes one byte: its code (Unicode, a Symbol-font code or the byte), glyph name and
  // width. Always true for a byte inside `text`.
  bool DecodeChar(std::string_view text, size_t index, TvxDecodedChar& out) override;
  double GetWidth(int64_t code) const override;

  const TvxEncodingArray& GetEncoding() const { return encoding_; }
  bool HasEncoding() const { return hasEncoding_; }
  bool HasDifferences() const { return hasDifferences_; }

 private:
  struct Decoded {
    uint32_t code = 0;
    std::string_view glyphName;
    bool ready = false;
  };
  void ChooseEncoding(TvxPDDictionary* fontDict, const TvxBuiltInFont* builtIn);
  void ApplyDifferences(TvxPDDictionary* fontDict);
  // Reads the widths; answers the codes whose width is to come from the program's advances.
  std::bitset<256> ReadWidths(TvxPDDictionary* fontDict, const TvxBuiltInFont* builtIn);
  // Widths of `codes` from the advances of the glyphs the embedded program draws them with.
  void MeasureFromProgram(const std::bitset<256>& codes);
  // The code and glyph name of byte `b`, worked out on its first use and kept.
  const Decoded& DecodeByte(uint8_t b);

  TvxEncodingArray encoding_;
  bool hasEncoding_ = false;
  bool hasDifferences_ = false;
  std::array<double, 256> widths_{};
  // Every byte's code and glyph name, worked out once: decoding is a table read. Pages show
  // few of the 256 codes, so each is worked out when first shown.
  std::array<Decoded, 256> decoded_{};
  bool zapfDingbats_ = false;  // the base font names ZapfDingbats
  bool symbolName_ = false;    // the base font names Symbol
};

}  // namespace vx
