#pragma once

#include <memory>

#include "engine/base/limits.h"
#include "engine/base/platform_stream.h"
#include "engine/filters/filter_stream.h"

namespace vx {

// The page data and the global segments are copied into memory before decoding; a chain that
// delivers more than this is cut off there, and the library decodes what arrived.
constexpr int64_t kJBIG2MaxSourceBytes = limits::kJbig2SourceBytes;

// Decodes an embedded JBIG2 page, once, into a BMP file held in memory and hands that file
// out byte by byte. The page is 1 bit per pixel, or 8 bits per pixel over the same two
// colours when global segments were given. `decodeFlag` set (the usual /Decode [0 1]) makes
// the JBIG2 foreground black on white; clear, the two colours swap.
class TvxJBIG2Decode : public TvxDecode {
 public:
  // `source` is borrowed from the stage; `globals` (may be null) is shared.
  TvxJBIG2Decode(TvxStream* source, StreamRef globals, bool decodeFlag);

  int LookChar() override;
  int GetChar() override;
  int64_t ReadBytes(uint8_t* buffer, int64_t count) override;
  // Back to the first byte of the BMP file; the page is not decoded again.
  void Reset() override { readPos_ = 0; }

  // Decodes the page unless that was done before. The BMP file, or null when the data hold
  // no decodable page (the image is then left out rather than failing the page).
  TMemoryStream* Output();
  bool Decoded() const { return decoded_; }

 private:
  void DecodePage();
  void EnsureDecoded() {
    if (!decoded_) DecodePage();
  }

  TvxStream* source_;
  StreamRef globals_;
  bool decodeFlag_;
  bool decoded_ = false;
  std::unique_ptr<TMemoryStream> output_;
  ByteView imageBytes_;  // the bytes of output_ as decoded, whatever is done to output_
  int64_t readPos_ = 0;
};

// The JBIG2Decode filter stage. The image layer takes the whole BMP file from
// GetBitmapStream; reading the stage byte by byte gives the same file.
class TvxJBIG2Stream : public TvxFilterStream {
 public:
  // `globals` is the data stream of /JBIG2Globals or null.
  TvxJBIG2Stream(StreamRef source, StreamRef globals, bool decodeFlag);

  int GetKind() override { return skJBIG2; }
  // The BMP file, decoding the page on the first call; null when there is no page.
  TMemoryStream* GetBitmapStream();
};

}  // namespace vx
