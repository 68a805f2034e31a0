#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/base/object.h"

namespace vx {

class TvxPDArray;
class TvxPDColorSpace;

// (v * 255 + 0x8000) >> 16 in unsigned 32-bit arithmetic: 0x10000 gives 255. Values outside
// 0..1.0 are clamped first.
uint8_t FixedToByte(int32_t v);

// Maps image samples to colours through per-component lookup tables: every possible sample
// value (2^bits of them) is decoded once when the map is made, with the /Decode mapping, the
// Indexed lookup and the Separation tint transform applied, so nothing per pixel evaluates a
// function. Rows convert in bulk to 32-bit blue, green, red, alpha pixels through tables
// built on first use.
class TvxPDImageColorMap : public TvxObject {
 public:
  // `bits` is the depth of the sample bytes (16-bit images index by their high byte and
  // pass 8; -1 counts as 1). `colorSpace` (not owned, may be null) and `decode` (may be
  // null) as the image gives them; a /Decode that does not fit the colour space is ignored.
  // A map over an unusable space (an Indexed space without base) has no tables and gives
  // black (IsUsable false).
  TvxPDImageColorMap(int bits, const TvxPDColorSpace* colorSpace, const TvxPDArray* decode);
  ~TvxPDImageColorMap() override;

  // Samples per pixel of the rows this map reads.
  int GetComponentCount() const { return componentCount_; }
  // The low decode value of component `index`.
  double GetDecodeValue(int index) const;
  bool IsUsable() const { return usable_; }

  // 16.16 gray and RGB of the pixel whose first sample is row[sampleIndex].
  void GetGray(const uint8_t* row, int64_t sampleIndex, int32_t& gray) const;
  void GetRGB(const uint8_t* row, int64_t sampleIndex, std::array<int32_t, 3>& rgb) const;

  // `width` pixels of `row` as blue, green, red, 255 bytes.
  void ConvertRow(const uint8_t* row, int32_t width, uint8_t* bgra);
  // Whether ConvertRow reads only tables, made now: rows may then be converted on another
  // thread while this one goes on, with nothing of the document touched.
  bool ConvertsFromTables();
  // `width` pixels of `row` as gray bytes.
  void ConvertRowToGray(const uint8_t* row, int32_t width, uint8_t* gray);
  // Whether every pixel ConvertRow gives is an opaque gray, looked up by its one sample: then
  // ConvertRowToLevels gives each pixel's level, the byte ConvertRow repeats in blue, green
  // and red (which ConvertRowToGray, weighing the colour, need not).
  bool GivesGrays();
  void ConvertRowToLevels(const uint8_t* row, int32_t width, uint8_t* levels) const;

 private:
  enum class Path : uint8_t { None, OneSample, SeparableRGB, CMYK, General };
  // The 16.16 components of the pixel at row[sampleIndex] into `c`; returns the space that
  // converts them (null without a colour space).
  const TvxPDColorSpace* Components(const uint8_t* row, int64_t sampleIndex,
                                    std::array<int32_t, 32>& c) const;
  void PreparePath();
  void PrepareCmyk();
  uint32_t GeneralPixel(const uint8_t* samples);
  void ConvertCmykRow(const uint8_t* row, int32_t width, uint32_t* out) const;

  int bits_;
  int maxValue_;
  const TvxPDColorSpace* colorSpace_;
  const TvxPDColorSpace* baseColorSpace_ = nullptr;  // Indexed base, Separation alternate
  int componentCount_ = 1;
  int baseComponentCount_ = 0;
  bool usable_ = false;
  std::array<double, 32> decodeLow_{};
  std::array<double, 32> decodeRange_{};
  std::vector<std::vector<int32_t>> tables_;

  Path path_ = Path::None;
  std::vector<uint32_t> pixelTable_;                         // one sample per pixel: value -> pixel
  std::array<std::array<uint8_t, 256>, 3> channelTables_{};  // separable RGB
  std::vector<uint8_t> grayTable_;
  std::vector<uint8_t> levelTable_;  // one sample per pixel, every pixel gray: value -> level
  // CMYK: the sixteen-corner interpolation done over cyan ahead of time (for each cyan
  // sample, the 8 magenta-yellow-black corners x 3 channels), and the other components as
  // fractions.
  std::vector<float> cmykByCyan_;
  std::array<std::array<float, 256>, 3> cmykFractions_{};
  // A direct-mapped cache of converted pixels for the spaces that mix their components.
  struct CacheEntry {
    uint64_t key = ~uint64_t{0};
    uint32_t pixel = 0;
  };
  std::vector<CacheEntry> cache_;
};

}  // namespace vx
