/*
 * Turns a stream of packed image rows into rows of one byte per sample. Every read goes through
 * ReadPacked, which fills packed_ with exactly one row. GetLine then unpacks that row into row_,
 * or returns packed_ itself at 8 bits. SkipLine and GetPackedLine stop after the read.
 */
#include "engine/render/image_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/base/stream.h"

namespace vx {

TvxPDImageStream::TvxPDImageStream(TvxStream* source, int32_t width, int32_t componentCount,
                                   int32_t bitsPerComponent)
    : source_(source),
      bits_(bitsPerComponent),
      sampleCount_(int64_t{std::max(width, 0)} * std::max(componentCount, 0)) {
  // Rows are rounded up to whole bytes. For example, width 5 with 3 components at 2 bits is 15
  // samples, or 30 bits, so (30 + 7) / 8 gives 4 bytes.
  rowBytes_ = (sampleCount_ * bits_ + 7) / 8;
  packed_.resize(static_cast<size_t>(rowBytes_));
  // One-bit rows unpack whole bytes, so the buffer reaches the next multiple of 8.
  row_.resize(static_cast<size_t>(bits_ == 1 ? rowBytes_ * 8 : sampleCount_));
}

void TvxPDImageStream::Reset() {
  if (source_) source_->Reset();
}

void TvxPDImageStream::ReadPacked() {
  int64_t got = source_ ? source_->ReadBytes(packed_.data(), rowBytes_) : 0;
  // A negative count from the source counts as nothing read, so the whole row becomes padding.
  if (got < 0) got = 0;
  if (got < rowBytes_)
    std::memset(packed_.data() + got, 0xFF, static_cast<size_t>(rowBytes_ - got));
}

void TvxPDImageStream::SkipLine() {
  ReadPacked();
}

const uint8_t* TvxPDImageStream::GetPackedLine() {
  ReadPacked();
  return packed_.data();
}

const uint8_t* TvxPDImageStream::GetLine() {
  ReadPacked();
  const uint8_t* in = packed_.data();
  uint8_t* out = row_.data();
  const int64_t n = sampleCount_;
  switch (bits_) {
    case 8:
      return in;  // already one byte per sample
    case 16:
      for (int64_t i = 0; i < n; ++i) out[i] = in[2 * i];
      break;
    case 1:
      // Unpacks whole bytes, writing 8 * rowBytes_ entries. For example, 10 samples take 2 bytes,
      // which give 16 outputs, and the last 6 are spare.
      for (int64_t i = 0; i < rowBytes_; ++i) {
        const uint8_t b = in[i];
        uint8_t* o = out + 8 * i;
        o[0] = b >> 7;
        o[1] = (b >> 6) & 1;
        o[2] = (b >> 5) & 1;
        o[3] = (b >> 4) & 1;
        o[4] = (b >> 3) & 1;
        o[5] = (b >> 2) & 1;
        o[6] = (b >> 1) & 1;
        o[7] = b & 1;
      }
      break;
    case 2:
      // Sample i sits in byte i / 4, highest pair first. For example, i = 5 reads byte 1 shifted
      // right by 4.
      for (int64_t i = 0; i < n; ++i) out[i] = (in[i >> 2] >> (6 - 2 * (i & 3))) & 3;
      break;
    case 4:
      // Even samples take the high nibble and odd samples take the low one.
      for (int64_t i = 0; i < n; ++i) out[i] = (in[i >> 1] >> ((i & 1) ? 0 : 4)) & 15;
      break;
    default:
      // Any other depth yields a row of zeros.
      std::memset(out, 0, row_.size());
      break;
  }
  return out;
}

}  // namespace vx
