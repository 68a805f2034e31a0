#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vx::gfx {

// The strips of a TIFF page of 8-bit RGB rows (LZW, horizontal predictor) encoded each on its
// own, byte for byte as libtiff encodes them when the page is written row by row: each strip
// starts the code afresh, so strips can be encoded on several threads and the page's handle
// given their bytes raw, in order.
class TiffStripEncoder {
 public:
  // Strips of `rows` rows of `width` pixels. Raises EGraphicsError when libtiff cannot be set
  // up for them.
  TiffStripEncoder(int width, int rows);
  ~TiffStripEncoder();
  TiffStripEncoder(const TiffStripEncoder&) = delete;
  TiffStripEncoder& operator=(const TiffStripEncoder&) = delete;

  // One strip's rows (3 × width bytes each, red first) encoded; raises EGraphicsError when
  // libtiff fails.
  const std::vector<uint8_t>& Encode(const uint8_t* rgb);

  struct Memory;  // where libtiff writes

 private:
  int width_, rows_;
  std::unique_ptr<Memory> memory_;
  void* tiff_ = nullptr;
};

}  // namespace vx::gfx
