/*
 * Decodes image samples into colours through tables built once per sample value, and converts rows
 * of samples to 32-bit blue, green, red, alpha pixels, gray bytes or gray levels. The constructor
 * turns each of the 2^bits sample values into 16.16 components through /Decode, the Indexed lookup
 * or the Separation tint transform. On the first row conversion, PreparePath picks one of four
 * paths and builds that path's tables: a one-sample pixel table, per-channel RGB bytes, a
 * precomputed CMYK interpolation, or a cached general conversion. The tables that PreparePath,
 * ConvertRowToGray and GivesGrays build stay in the map for later calls.
 */
#include "engine/render/image_color_map.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "engine/model/containers.h"
#include "engine/model/typed_access.h"
#include "engine/render/color_space.h"

namespace vx {

namespace {

constexpr int kMaxComponents = kMaxColorComponents;
// The slot index is the hash masked with kCacheSize - 1, and the hash keeps the top 12 bits, so
// this size must stay 2^12.
constexpr size_t kCacheSize = 4096;

// Red goes in bits 16-23, green in 8-15, blue in 0-7, with alpha 255; rgb {0x10000, 0x8000, 0}
// packs to 0xFFFF8000.
uint32_t PackBgra(const TvxRGB& rgb) {
  return uint32_t{FixedToByte(rgb[2])} | uint32_t{FixedToByte(rgb[1])} << 8 |
         uint32_t{FixedToByte(rgb[0])} << 16 | 0xFF000000u;
}

// PreparePath uses this to choose per-channel byte tables; these two kinds are the only ones
// accepted.
bool IsRGBFamily(const TvxPDColorSpace* cs) {
  const TvxColorSpaceKind k = cs->GetKind();
  return k == TvxColorSpaceKind::DeviceRGB || k == TvxColorSpaceKind::CalRGB;
}

// The space that does an ICCBased space's conversions; the space itself otherwise.
const TvxPDColorSpace* Converter(const TvxPDColorSpace* cs) {
  // An ICCBased space without an alternate is returned as itself.
  if (cs && cs->GetKind() == TvxColorSpaceKind::ICCBased) {
    const auto* icc = static_cast<const TvxPDICCBasedColorSpace*>(cs);
    if (icc->GetAlternate()) return icc->GetAlternate();
  }
  return cs;
}

}  // namespace

// 0x8000 gives (0x8000 * 255 + 0x8000) >> 16 = 128; negatives give 0, and anything above 0x10000
// gives 255; 0x10000 * 255 still fits 32 bits.
uint8_t FixedToByte(int32_t v) {
  const uint32_t c = static_cast<uint32_t>(std::clamp<int32_t>(v, 0, 0x10000));
  return static_cast<uint8_t>((c * 255u + 0x8000u) >> 16);
}

// bits below 1 become 1 and above 8 become 8, so maxValue_ lies in 1..255 and every table has 2 to
// 256 entries.
TvxPDImageColorMap::TvxPDImageColorMap(int bits, const TvxPDColorSpace* colorSpace,
                                       const TvxPDArray* decode)
    : bits_(bits < 1 ? 1 : std::min(bits, 8)), colorSpace_(colorSpace) {
  maxValue_ = (1 << bits_) - 1;
  const double max = maxValue_;
  // Without a colour space the map reads one component.
  const int csCount =
      colorSpace ? std::clamp(colorSpace->GetComponentCount(), 0, kMaxComponents) : 1;
  // A /Decode that does not fit the colour space (a wrong length, a non-number) is ignored:
  // the image keeps its default decode.
  const std::optional<std::vector<double>> d = NumberArray(decode);
  // For DeviceRGB, /Decode [1 0 1 0 1 0] fits (three pairs) and gives low 1, range -1 for each
  // component, which inverts the samples.
  const bool fits = d && d->size() % 2 == 0 && static_cast<int>(d->size() / 2) == csCount;
  componentCount_ = csCount;
  if (fits) {
    for (int i = 0; i < componentCount_; ++i) {
      decodeLow_[i] = (*d)[2 * i];
      decodeRange_[i] = (*d)[2 * i + 1] - (*d)[2 * i];
    }
  } else if (colorSpace) {
    TvxDecodeValues low{}, range{};
    colorSpace->GetDefaultRanges(low, range, max);
    std::copy_n(low.begin(), componentCount_, decodeLow_.begin());
    std::copy_n(range.begin(), componentCount_, decodeRange_.begin());
  } else {
    // With no colour space and no fitting /Decode, component 0 decodes to 0..1 (the low value
    // stays 0).
    decodeRange_[0] = 1;
  }
  // A space whose component count clamps to 0 leaves the map unusable with no tables: GetGray and
  // GetRGB give 0, and PreparePath gives black.
  if (componentCount_ < 1) return;
  usable_ = true;

  const size_t entries = size_t{1} << bits_;
  const TvxColorSpaceKind kind = colorSpace ? colorSpace->GetKind() : TvxColorSpaceKind::DeviceGray;
  if (colorSpace && kind == TvxColorSpaceKind::Indexed) {
    const auto* indexed = static_cast<const TvxPDIndexedColorSpace*>(colorSpace);
    baseColorSpace_ = indexed->GetBase();
    if (!baseColorSpace_ || indexed->GetHival() < 0) {
      usable_ = false;
      return;
    }
    baseComponentCount_ = std::clamp(baseColorSpace_->GetComponentCount(), 0, kMaxComponents);
    const int hival = indexed->GetHival();
    TvxDecodeValues baseLow{}, baseRange{};
    baseColorSpace_->GetDefaultRanges(baseLow, baseRange, hival);
    const std::string& lookup = indexed->GetLookup();
    tables_.assign(static_cast<size_t>(baseComponentCount_), std::vector<int32_t>(entries));
    for (size_t v = 0; v < entries; ++v) {
      // The decoded value plus 0.5 is truncated, which rounds it to an index: with /Decode [0 255]
      // at 8 bits, sample 7 gives 7.5, so index 7; values past hival use hival's entry and
      // negatives use entry 0.
      const double x = static_cast<double>(v) * decodeRange_[0] / max + decodeLow_[0] + 0.5;
      const int index = static_cast<int>(std::clamp(x, 0.0, static_cast<double>(hival)));
      for (int d = 0; d < baseComponentCount_; ++d) {
        // A lookup shorter than its entries reads 0 past its end.
        const size_t at = static_cast<size_t>(index) * baseComponentCount_ + d;
        const uint8_t b = at < lookup.size() ? static_cast<uint8_t>(lookup[at]) : 0;
        // Each lookup byte is scaled into the base space's default range for that component.
        tables_[d][v] = DoubleToFixed(b / 255.0 * baseRange[d] + baseLow[d]);
      }
    }
  } else if (colorSpace && kind == TvxColorSpaceKind::Separation) {
    const auto* sep = static_cast<const TvxPDSeparationColorSpace*>(colorSpace);
    baseColorSpace_ = sep->GetAlternate();
    if (!baseColorSpace_) {
      usable_ = false;
      return;
    }
    baseComponentCount_ = std::clamp(baseColorSpace_->GetComponentCount(), 0, kMaxComponents);
    tables_.assign(static_cast<size_t>(baseComponentCount_), std::vector<int32_t>(entries));
    const TvxPDFunction* tint = sep->GetTintTransform();
    TvxFunctionValues in{}, out{};
    for (size_t v = 0; v < entries; ++v) {
      in[0] = static_cast<double>(v) * decodeRange_[0] / max + decodeLow_[0];
      // Zeroed first, so a missing tint transform, or outputs it leaves unwritten, give component
      // 0.
      out.fill(0);
      if (tint) tint->Transform(in, out);
      for (int d = 0; d < baseComponentCount_; ++d) tables_[d][v] = DoubleToFixed(out[d]);
    }
  } else {
    // Direct spaces: each component maps linearly; with 1 bit and /Decode [1 0], sample 0 gives
    // 0x10000 and sample 1 gives 0.
    tables_.assign(static_cast<size_t>(componentCount_), std::vector<int32_t>(entries));
    for (int i = 0; i < componentCount_; ++i)
      for (size_t v = 0; v < entries; ++v)
        tables_[i][v] =
            DoubleToFixed(static_cast<double>(v) * decodeRange_[i] / max + decodeLow_[i]);
  }
}

TvxPDImageColorMap::~TvxPDImageColorMap() = default;

// An index outside 0..kMaxComponents-1 gives 0.
double TvxPDImageColorMap::GetDecodeValue(int index) const {
  return index >= 0 && index < kMaxComponents ? decodeLow_[index] : 0;
}

const TvxPDColorSpace* TvxPDImageColorMap::Components(const uint8_t* row, int64_t sampleIndex,
                                                      TvxColorComponents& c) const {
  // Each sample is masked with maxValue_, so any byte stays within the table's 2^bits entries.
  if (baseColorSpace_) {
    // Indexed and Separation: one sample gives every component of the base space.
    for (int d = 0; d < baseComponentCount_; ++d) c[d] = tables_[d][row[sampleIndex] & maxValue_];
    return baseColorSpace_;
  }
  // Direct spaces read componentCount_ consecutive samples from sampleIndex.
  for (int i = 0; i < componentCount_; ++i) c[i] = tables_[i][row[sampleIndex + i] & maxValue_];
  return colorSpace_;
}

void TvxPDImageColorMap::GetGray(const uint8_t* row, int64_t sampleIndex, int32_t& gray) const {
  gray = 0;
  if (!usable_) return;
  TvxColorComponents c{};
  if (const TvxPDColorSpace* space = Components(row, sampleIndex, c))
    space->GetGray(c, gray);
  else
    gray = c[0];
}

void TvxPDImageColorMap::GetRGB(const uint8_t* row, int64_t sampleIndex,
                                std::array<int32_t, 3>& rgb) const {
  rgb = {0, 0, 0};
  if (!usable_) return;
  TvxColorComponents c{};
  if (const TvxPDColorSpace* space = Components(row, sampleIndex, c)) {
    space->GetRGB(c, rgb);
  } else {
    // Without a colour space the one component is a gray level.
    const int32_t g = std::clamp<int32_t>(c[0], 0, 0x10000);
    rgb = {g, g, g};
  }
}

void TvxPDImageColorMap::PreparePath() {
  // The path is chosen once; its tables are never rebuilt for the map's lifetime.
  if (path_ != Path::None) return;
  const size_t entries = size_t{1} << bits_;
  const TvxPDColorSpace* conv = Converter(colorSpace_);
  if (!usable_) {
    // Nothing decodes: black, as a colour map without tables gives.
    pixelTable_.assign(entries, 0xFF000000u);
    path_ = Path::OneSample;
  } else if (componentCount_ == 1) {
    pixelTable_.resize(entries);
    std::array<int32_t, 3> rgb{};
    for (size_t v = 0; v < entries; ++v) {
      const uint8_t sample = static_cast<uint8_t>(v);
      GetRGB(&sample, 0, rgb);
      pixelTable_[v] = PackBgra(rgb);
    }
    path_ = Path::OneSample;
  } else if (componentCount_ == 3 && conv && IsRGBFamily(conv)) {
    // RGB conversions clamp each component on its own: one byte table per channel.
    for (int i = 0; i < 3; ++i)
      for (size_t v = 0; v < entries; ++v) channelTables_[i][v] = FixedToByte(tables_[i][v]);
    path_ = Path::SeparableRGB;
  } else {
    // CMYK is chosen only for four components converted by DeviceCMYK (directly or as an ICCBased
    // alternate); anything else takes the general path with an emptied cache.
    path_ = conv && conv->GetKind() == TvxColorSpaceKind::DeviceCMYK && componentCount_ == 4
                ? Path::CMYK
                : Path::General;
    if (path_ == Path::CMYK)
      PrepareCmyk();
    else
      cache_.assign(kCacheSize, CacheEntry{});
  }
}

void TvxPDImageColorMap::PrepareCmyk() {
  // The corners of the interpolation, as the space converts them.
  float corner[2][2][2][2][3];
  // The sixteen corners are each CMYK component at 0 or 1, converted by the space.
  for (int c = 0; c < 2; ++c)
    for (int m = 0; m < 2; ++m)
      for (int y = 0; y < 2; ++y)
        for (int k = 0; k < 2; ++k) {
          TvxColorComponents cmyk{c * kFixedOne, m * kFixedOne, y * kFixedOne, k * kFixedOne};
          TvxRGB rgb{};
          TvxPDDeviceCMYKColorSpace::ComputeRGB(cmyk, rgb);
          for (int ch = 0; ch < 3; ++ch)
            corner[c][m][y][k][ch] = static_cast<float>(FixedToDouble(rgb[ch]));
        }
  const size_t entries = size_t{1} << bits_;
  auto fraction = [](int32_t v) { return static_cast<float>(FixedToDouble(v)); };
  // 256 rows are allocated whatever the depth, so a masked sample always indexes inside. Row v
  // holds 8 magenta-yellow-black corners × 3 channels, already interpolated along cyan, at (m*4 +
  // y*2 + k)*3 + ch.
  cmykByCyan_.assign(256 * 24, 0.0f);
  for (size_t v = 0; v < entries; ++v) {
    const float c = fraction(tables_[0][v]);
    for (int m = 0; m < 2; ++m)
      for (int y = 0; y < 2; ++y)
        for (int k = 0; k < 2; ++k)
          for (int ch = 0; ch < 3; ++ch)
            cmykByCyan_[v * 24 + (m * 4 + y * 2 + k) * 3 + ch] =
                corner[0][m][y][k][ch] + c * (corner[1][m][y][k][ch] - corner[0][m][y][k][ch]);
    // Index 0 holds magenta (tables_[1]), 1 yellow and 2 black, as fractions of 1.
    for (int i = 0; i < 3; ++i) cmykFractions_[i][v] = fraction(tables_[i + 1][v]);
  }
}

namespace {

// a + f * (b - a), lane by lane, rounded after each operation as the scalar code rounds.
__attribute__((target("avx2"))) inline __m256 Lerp(__m256 a, __m256 b, __m256 f) {
  return _mm256_add_ps(a, _mm256_mul_ps(f, _mm256_sub_ps(b, a)));
}

// Entry `i` of each lane's 24 corner values (`base`: the lane's cyan row of the table).
__attribute__((target("avx2"))) inline __m256 Corner(const float* byCyan, __m256i base, int i) {
  return _mm256_i32gather_ps(byCyan, _mm256_add_epi32(base, _mm256_set1_epi32(i)), 4);
}

// CMYK pixels eight at a time, as ConvertCmykRow converts each: the same single-precision
// operations in the same order (no fused multiply-add, which would round once where the row
// rounds twice), so every pixel comes out the same. Returns how many pixels it converted (whole
// groups of eight); a group the same as the pixel before it is copied.
__attribute__((target("avx2"))) int32_t CmykGroupsAvx2(const uint8_t* row, int32_t width,
                                                       uint32_t* out, int mask, const float* byCyan,
                                                       const float* fm, const float* fy,
                                                       const float* fk) {
  // The mask is applied to each sample byte, matching row[i] & mask in the scalar loop.
  const __m256i byteMask = _mm256_set1_epi32(mask);
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(65536.0f);
  const __m256i times = _mm256_set1_epi32(255), half = _mm256_set1_epi32(0x8000);
  int32_t x = 0;
  uint32_t lastKey = 0, last = 0;
  bool haveLast = false;
  // Each pixel is 4 sample bytes, so a group is 32; a final partial group is left to the caller.
  for (; x + 8 <= width; x += 8, row += 32) {
    const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    // movemask gives -1 only when all 32 bytes match, that is, when every lane equals the previous
    // group's last pixel.
    if (haveLast &&
        _mm256_movemask_epi8(_mm256_cmpeq_epi32(px, _mm256_set1_epi32(int(lastKey)))) == -1) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_set1_epi32(int(last)));
      continue;
    }
    const __m256i c = _mm256_and_si256(px, byteMask);
    // Each lane's cyan sample times 24 is the offset of its row in byCyan.
    const __m256i base = _mm256_mullo_epi32(c, _mm256_set1_epi32(24));
    const __m256 m =
        _mm256_i32gather_ps(fm, _mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask), 4);
    const __m256 y =
        _mm256_i32gather_ps(fy, _mm256_and_si256(_mm256_srli_epi32(px, 16), byteMask), 4);
    const __m256 k =
        _mm256_i32gather_ps(fk, _mm256_and_si256(_mm256_srli_epi32(px, 24), byteMask), 4);
    __m256i pixel = _mm256_set1_epi32(int(0xFF000000u));
    for (int ch = 0; ch < 3; ++ch) {
      // Black is blended first between corners 3 apart, then yellow (6 apart), then magenta (12
      // apart), in the order the scalar loop uses.
      const __m256 a00 = Lerp(Corner(byCyan, base, ch), Corner(byCyan, base, 3 + ch), k),
                   a01 = Lerp(Corner(byCyan, base, 6 + ch), Corner(byCyan, base, 9 + ch), k);
      const __m256 a10 = Lerp(Corner(byCyan, base, 12 + ch), Corner(byCyan, base, 15 + ch), k),
                   a11 = Lerp(Corner(byCyan, base, 18 + ch), Corner(byCyan, base, 21 + ch), k);
      const __m256 b0 = Lerp(a00, a01, y), b1 = Lerp(a10, a11, y);
      // The result is scaled to 16.16, clamped to 0..65536 and truncated; times 255 plus 0x8000,
      // shifted by 16, it rounds like FixedToByte.
      const __m256 v = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(Lerp(b0, b1, m), top), zero), top);
      const __m256i byte = _mm256_srli_epi32(
          _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvttps_epi32(v), times), half), 16);
      // Channel 0 (red) shifts by 16, green by 8 and blue by 0.
      pixel = _mm256_or_si256(pixel, _mm256_sll_epi32(byte, _mm_cvtsi32_si128(16 - 8 * ch)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), pixel);
    // The group's last pixel and its result become the key for the next group's repeat check.
    std::memcpy(&lastKey, row + 28, 4);
    last = out[x + 7];
    haveLast = true;
  }
  return x;
}

}  // namespace

void TvxPDImageColorMap::ConvertCmykRow(const uint8_t* row, int32_t width, uint32_t* out) const {
  const int mask = maxValue_;
  const auto& fm = cmykFractions_[0];
  const auto& fy = cmykFractions_[1];
  const auto& fk = cmykFractions_[2];
  // The CPU is checked once per process, at the first call.
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) {
    const int32_t done =
        CmykGroupsAvx2(row, width, out, mask, cmykByCyan_.data(), fm.data(), fy.data(), fk.data());
    // The scalar loop below finishes the pixels after the last whole group, or the whole row
    // without AVX2; its repeat check starts afresh.
    row += int64_t{done} * 4;
    out += done;
    width -= done;
  }
  uint32_t lastKey = 0, last = 0;
  bool haveLast = false;
  for (int32_t x = 0; x < width; ++x, row += 4) {
    uint32_t key;
    std::memcpy(&key, row, 4);
    if (haveLast && key == lastKey) {
      out[x] = last;
      continue;
    }
    // The row of cyan-interpolated corners for this pixel's masked cyan sample.
    const float* t = cmykByCyan_.data() + (row[0] & mask) * 24;
    const float m = fm[row[1] & mask], y = fy[row[2] & mask], k = fk[row[3] & mask];
    uint32_t pixel = 0xFF000000u;
    for (int ch = 0; ch < 3; ++ch) {
      const float a00 = t[0 + ch] + k * (t[3 + ch] - t[0 + ch]);
      const float a01 = t[6 + ch] + k * (t[9 + ch] - t[6 + ch]);
      const float a10 = t[12 + ch] + k * (t[15 + ch] - t[12 + ch]);
      const float a11 = t[18 + ch] + k * (t[21 + ch] - t[18 + ch]);
      const float b0 = a00 + y * (a01 - a00);
      const float b1 = a10 + y * (a11 - a10);
      const float v = std::clamp((b0 + m * (b1 - b0)) * 65536.0f, 0.0f, 65536.0f);
      const uint32_t byte = (static_cast<uint32_t>(v) * 255u + 0x8000u) >> 16;
      pixel |= byte << (16 - 8 * ch);
    }
    out[x] = last = pixel;
    lastKey = key;
    haveLast = true;
  }
}

uint32_t TvxPDImageColorMap::GeneralPixel(const uint8_t* samples) {
  // Up to eight samples make the cache key; wider pixels convert every time.
  uint64_t key = 0;
  // The key holds the pixel's sample bytes with the component count in its top four bits.
  const bool cacheable = componentCount_ <= 8;
  if (cacheable) {
    std::memcpy(&key, samples, static_cast<size_t>(componentCount_));
    key |= uint64_t{static_cast<uint8_t>(componentCount_)} << 60;
  }
  // Multiplying by the constant and keeping the top 12 bits spreads similar keys over the 4096
  // slots.
  const uint64_t hash = (key * 0x9E3779B97F4A7C15ull) >> 52;
  CacheEntry& slot = cache_[hash & (kCacheSize - 1)];
  // A pixel of more than eight samples never reads or fills a slot.
  if (cacheable && slot.key == key) return slot.pixel;
  TvxColorComponents c{};
  for (int i = 0; i < componentCount_; ++i) c[i] = tables_[i][samples[i] & maxValue_];
  TvxRGB rgb{};
  // This path is reached only with more than one component, so the map has a colour space.
  colorSpace_->GetRGB(c, rgb);
  const uint32_t pixel = PackBgra(rgb);
  if (cacheable) slot = {key, pixel};
  return pixel;
}

// Every path but the general one reads only tables built by PreparePath; the general one calls the
// colour space and fills the cache.
bool TvxPDImageColorMap::ConvertsFromTables() {
  PreparePath();
  return path_ != Path::General;
}

void TvxPDImageColorMap::ConvertRow(const uint8_t* row, int32_t width, uint8_t* bgra) {
  PreparePath();
  uint32_t* out = reinterpret_cast<uint32_t*>(bgra);
  const int m = componentCount_;
  switch (path_) {
    case Path::OneSample: {
      const uint32_t* table = pixelTable_.data();
      const int mask = maxValue_;
      // Only the first sample of each pixel is read, at x * m.
      for (int32_t x = 0; x < width; ++x) out[x] = table[row[x * int64_t{m}] & mask];
      break;
    }
    case Path::SeparableRGB: {
      const auto& r = channelTables_[0];
      const auto& g = channelTables_[1];
      const auto& b = channelTables_[2];
      // The tables have 256 entries, so the bytes index them unmasked.
      for (int32_t x = 0; x < width; ++x, row += 3)
        out[x] = uint32_t{b[row[2]]} | uint32_t{g[row[1]]} << 8 | uint32_t{r[row[0]]} << 16 |
                 0xFF000000u;
      break;
    }
    case Path::CMYK:
      ConvertCmykRow(row, width, out);
      break;
    default: {
      uint64_t lastKey = ~uint64_t{0};
      uint32_t last = 0;
      for (int32_t x = 0; x < width; ++x, row += m) {
        // Runs of one colour are common in scans and drawings.
        uint64_t key = 0;
        // A pixel of more than eight samples is converted every time; narrower ones reuse the
        // previous result while the samples repeat.
        if (m <= 8) std::memcpy(&key, row, static_cast<size_t>(m));
        if (m > 8 || key != lastKey) {
          last = GeneralPixel(row);
          lastKey = m <= 8 ? key : ~uint64_t{0};
        }
        out[x] = last;
      }
      break;
    }
  }
}

void TvxPDImageColorMap::ConvertRowToGray(const uint8_t* row, int32_t width, uint8_t* gray) {
  // The gray table is built only for one-component maps, on the first call.
  if (grayTable_.empty() && componentCount_ == 1) {
    const size_t entries = size_t{1} << bits_;
    grayTable_.resize(entries);
    for (size_t v = 0; v < entries; ++v) {
      const uint8_t sample = static_cast<uint8_t>(v);
      int32_t g = 0;
      GetGray(&sample, 0, g);
      grayTable_[v] = FixedToByte(g);
    }
  }
  const int m = componentCount_;
  if (m == 1) {
    for (int32_t x = 0; x < width; ++x) gray[x] = grayTable_[row[x] & maxValue_];
    return;
  }
  for (int32_t x = 0; x < width; ++x) {
    int32_t g = 0;
    // Several components convert one pixel at a time through GetGray, with no table.
    GetGray(row, x * int64_t{m}, g);
    gray[x] = FixedToByte(g);
  }
}

bool TvxPDImageColorMap::GivesGrays() {
  PreparePath();
  // Only the one-sample path with a single component can give levels from one table.
  if (path_ != Path::OneSample || componentCount_ != 1) return false;
  if (levelTable_.empty()) {
    // Any opaque colour, or any alpha other than 255, returns false without building the level
    // table, so later calls check again.
    for (const uint32_t p : pixelTable_)
      if ((p >> 24) != 0xFF || (p >> 16 & 0xFF) != (p & 0xFF) || (p >> 8 & 0xFF) != (p & 0xFF))
        return false;
    levelTable_.resize(pixelTable_.size());
    // The level is the blue byte, equal to the green and red ones after the check.
    for (size_t v = 0; v < pixelTable_.size(); ++v) levelTable_[v] = uint8_t(pixelTable_[v]);
  }
  return true;
}

void TvxPDImageColorMap::ConvertRowToLevels(const uint8_t* row, int32_t width,
                                            uint8_t* levels) const {
  // This reads the table GivesGrays built, so GivesGrays must have returned true first.
  const uint8_t* table = levelTable_.data();
  const int mask = maxValue_;
  for (int32_t x = 0; x < width; ++x) levels[x] = table[row[x] & mask];
}

}  // namespace vx
