/*
 * Decodes the JBIG2 page on first demand. DecodePage copies the page and global data into memory
 * and runs the driver to get a PBM. It loads the PBM as a graphic under decodeFlag and encodes the
 * bitmap as a BMP in output_. LookChar, GetChar, ReadBytes and Output all call EnsureDecoded
 * first, so any of them may trigger decoding. The reads then serve the BMP through imageBytes_ and
 * readPos_.
 */
#include "engine/filters/jbig2_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "engine/base/bmp.h"
#include "engine/base/netpbm.h"
#include "engine/filters/jbig2_driver.h"

namespace vx {

namespace {

TMemoryStream CopyAll(TvxStream* stream) {
  // Rewinds the source so the copy starts from its beginning even after earlier reads; ReadAll
  // stops at kJBIG2MaxSourceBytes.
  stream->Reset();
  return TMemoryStream(stream->ReadAll(kJBIG2MaxSourceBytes));
}

// The same picture at 8 bits per pixel: each pixel's bit becomes its palette index. Whole
// bytes go through a table of their eight indices.
BmpImage ExpandTo8Bits(const BmpImage& bilevel) {
  // Entry b holds the bits of b as 0 or 1, most significant first; e.g. 0xA0 gives
  // {1,0,1,0,0,0,0,0}.
  static const auto kSpread = [] {
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (int b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i) t[b][i] = (b >> (7 - i)) & 1;
    return t;
  }();
  BmpImage wide;
  wide.width = bilevel.width;
  wide.height = bilevel.height;
  wide.bitsPerPixel = 8;
  wide.palette = bilevel.palette;
  if (!wide.Allocate()) return wide;
  const int32_t wholeBytes = wide.width / 8;
  for (int32_t y = 0; y < wide.height; ++y) {
    const uint8_t* in = bilevel.Row(y);
    uint8_t* out = wide.Row(y);
    for (int32_t i = 0; i < wholeBytes; ++i) std::memcpy(out + 8 * i, kSpread[in[i]].data(), 8);
    // A width that is not a multiple of 8 ends in a partial byte: for width 13, pixels 8 to 12
    // come from bits 0 to 4 of byte 1.
    for (int32_t x = wholeBytes * 8; x < wide.width; ++x) out[x] = kSpread[in[x >> 3]][x & 7];
  }
  return wide;
}

}  // namespace

TvxJBIG2Decode::TvxJBIG2Decode(TvxStream* source, StreamRef globals, bool decodeFlag)
    : source_(source), globals_(std::move(globals)), decodeFlag_(decodeFlag) {}

void TvxJBIG2Decode::DecodePage() {
  decoded_ = true;  // at most once, also when it fails
  if (!source_) return;
  TMemoryStream pbm;
  {
    TMemoryStream page = CopyAll(source_);
    std::optional<TMemoryStream> globals;
    if (globals_) globals.emplace(CopyAll(globals_.get()));
    DecodeJBIG2Stream(&page, globals ? &*globals : nullptr, pbm);
  }
  // The driver appended to pbm, so it is rewound for LoadNetpbm to read from the header.
  pbm.SetPosition(0);
  TPPMGraphic graphic;
  try {
    graphic.LoadNetpbm(pbm, decodeFlag_);
  } catch (const EInvalidGraphic&) {
    return;  // no page came out of the library
  }
  if (!graphic.HasPixels()) return;
  pbm.Clear();
  const BmpImage& bitmap = graphic.Bitmap();
  // With globals the 1-bit bitmap is widened to 8 bits per pixel over the same palette.
  output_ = std::make_unique<TMemoryStream>(EncodeBmp(globals_ ? ExpandTo8Bits(bitmap) : bitmap));
  imageBytes_ = output_->View(0);
  readPos_ = 0;
}

TMemoryStream* TvxJBIG2Decode::Output() {
  EnsureDecoded();
  return output_.get();
}

int TvxJBIG2Decode::LookChar() {
  EnsureDecoded();
  return readPos_ < imageBytes_.size ? imageBytes_.data[readPos_] : -1;
}

int TvxJBIG2Decode::GetChar() {
  EnsureDecoded();
  return readPos_ < imageBytes_.size ? imageBytes_.data[readPos_++] : -1;
}

int64_t TvxJBIG2Decode::ReadBytes(uint8_t* buffer, int64_t count) {
  EnsureDecoded();
  // Clamping covers a negative count and a readPos_ already at the end, both giving 0. For 100
  // bytes left and count 40, n is 40.
  const int64_t n =
      std::clamp<int64_t>(imageBytes_.size - readPos_, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, imageBytes_.data + readPos_, static_cast<size_t>(n));
  readPos_ += n;
  return n;
}

TvxJBIG2Stream::TvxJBIG2Stream(StreamRef source, StreamRef globals, bool decodeFlag)
    : TvxFilterStream(std::move(source)) {
  SetDecoder(std::make_unique<TvxJBIG2Decode>(Source(), std::move(globals), decodeFlag));
}

TMemoryStream* TvxJBIG2Stream::GetBitmapStream() {
  // The constructor installs a TvxJBIG2Decode as the decoder, which makes this cast valid.
  return static_cast<TvxJBIG2Decode*>(Decoder())->Output();
}

}  // namespace vx
