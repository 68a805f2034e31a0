#pragma once

// The composite (Type0) font: a code map turns the codes of a shown string into CIDs, and the
// descendant CID font gives each CID a width and, for an embedded TrueType program, a glyph
// index. A font that cannot be set up (no descendant, no system info, no usable code map)
// still exists and decodes every code to 0 with no width.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/limits.h"
#include "engine/fonts/cmap.h"
#include "engine/fonts/font.h"
#include "engine/fonts/interval_index.h"

namespace vx {

class TvxPDCIDFont : public TvxPDFont {
 public:
  // A CID-to-glyph map covers at most every 16-bit CID.
  static constexpr size_t kMaxCIDToGIDEntries = limits::kCIDToGIDEntries;

  // Widths of one run of CIDs, in text space units.
  struct WidthEntry {
    uint16_t first = 0;
    uint16_t last = 0;
    double width = 0.0;
  };
  // Vertical metrics of one run of CIDs (/W2), in text space units: the advance, positive
  // down the column, and the vertical origin's place from the horizontal origin.
  struct VerticalEntry {
    uint16_t first = 0;
    uint16_t last = 0;
    double advance = 0.0;
    double originX = 0.0;
    double originY = 0.0;
  };

  // `fontDict` is the Type0 dictionary. Never raises on damaged entries.
  TvxPDCIDFont(TvxPDDocument* doc, TvxPDElement* resources, TvxPDDictionary* fontDict,
               std::string_view resourceName, std::string_view baseFontName);
  ~TvxPDCIDFont() override;

  bool IsCIDFont() const override { return true; }
  // Vertical when the code map writes vertically (Identity-V, or a CMap with /WMode 1), the
  // same test the widths follow.
  bool IsVertical() const override { return cmap_ && cmap_->GetVertical() == 1; }
  // One code of the string: its CID's width (or vertical advance) and, as the code, the glyph
  // index for an embedded program (the CID, or the CID-to-glyph map's entry) or the Unicode
  // value for a font drawn with an installed font.
  bool DecodeChar(std::string_view text, size_t index, TvxDecodedChar& out) override;
  // One code taken whole, as a hex string's group of four digits gives it: the code map maps
  // it as one code, where DecodeChar would read a named map's codes one byte at a time.
  bool DecodeCode(uint16_t code, TvxDecodedChar& out);
  // The horizontal width of a CID; 0 for a vertical font or a font without a code map.
  double GetWidth(int64_t code) const override;

  const TvxPDCMap* GetCMap() const { return cmap_.get(); }
  double GetDefaultWidth() const { return defaultWidth_; }
  double GetDefaultVerticalAdvance() const { return defaultVerticalAdvance_; }
  double GetDefaultVerticalOrigin() const { return defaultVerticalOrigin_; }
  const std::vector<WidthEntry>& GetWidthEntries() const { return widths_; }
  const std::vector<VerticalEntry>& GetVerticalEntries() const { return verticals_; }
  const std::vector<uint16_t>& GetCIDToGID() const { return cidToGid_; }
  bool HasCIDToGID() const { return hasCidToGid_; }

 private:
  void Construct(TvxPDDictionary* fontDict);
  // Widths and the code the device draws, for a character code.
  void Decode(int32_t code, TvxDecodedChar& out);
  void ReadWidths(TvxPDDictionary* descendant);
  void ReadVerticalMetrics(TvxPDDictionary* descendant);
  void ReadCIDToGID(TvxPDDictionary* descendant);
  // The first W entry holding `cid`, else `fallback`.
  double WidthOf(int64_t cid, double fallback) const;

  std::unique_ptr<TvxPDCMap> cmap_;
  double defaultWidth_ = 1.0;
  // /DW2 [880 -1000] unless the font says otherwise: the vertical origin's height above the
  // horizontal origin, and the advance (positive: down the column).
  double defaultVerticalOrigin_ = 0.88;
  double defaultVerticalAdvance_ = 1.0;
  std::vector<WidthEntry> widths_;
  TvxIntervalIndex widthIndex_;
  std::vector<VerticalEntry> verticals_;
  TvxIntervalIndex verticalIndex_;
  std::vector<uint16_t> cidToGid_;
  bool hasCidToGid_ = false;
};

}  // namespace vx
