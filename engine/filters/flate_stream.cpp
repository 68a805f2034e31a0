/*
 * Serves TvxFlateDecode's output inline: rd_ and rdEnd_ bound the decoder's pending bytes, and
 * LookChar and GetChar read that window without calling into the decoder. Before each decoder
 * call, Sync reports how far rd_ got, or the decoder would hand out those bytes again. After the
 * call, Expose picks up the new window.
 */
#include "engine/filters/flate_stream.h"

#include <memory>

#include "engine/filters/flate_decode.h"
#include "engine/filters/flate_encode.h"

namespace vx {

TvxFlateStream::TvxFlateStream(StreamRef source, int predictor, int columns, int colors,
                               int bitsPerComponent)
    : TvxFilterStream(std::move(source)) {
  MakeCoders(predictor, columns, colors, bitsPerComponent);
}

void TvxFlateStream::MakeCoders(int predictor, int columns, int colors, int bitsPerComponent) {
  auto decoder =
      std::make_unique<TvxFlateDecode>(Source(), predictor, columns, colors, bitsPerComponent);
  // SetDecoder takes ownership, so a raw pointer is kept for the calls this class makes.
  inflater_ = decoder.get();
  SetDecoder(std::move(decoder));
  SetEncoder(std::make_unique<TvxFlateEncode>(Source()));
}

void TvxFlateStream::Sync() {
  // A null rd_ means no window has been exposed since construction or Reset, so there is nothing
  // to report.
  if (rd_) inflater_->ConsumeTo(rd_);
}

void TvxFlateStream::Expose() {
  inflater_->PendingBytes(rd_, rdEnd_);
}

int TvxFlateStream::LookChar() {
  if (rd_ < rdEnd_) return *rd_;
  Sync();
  const int c = inflater_->LookChar();
  Expose();
  return c;
}

int TvxFlateStream::GetChar() {
  if (rd_ < rdEnd_) return *rd_++;
  Sync();
  const int c = inflater_->GetChar();
  Expose();
  return c;
}

// Raw reads bypass the window but still go through Sync and Expose to keep the two positions in
// step.
int TvxFlateStream::GetRawChar() {
  Sync();
  const int c = inflater_->GetRawChar();
  Expose();
  return c;
}

int64_t TvxFlateStream::ReadBytes(uint8_t* buffer, int64_t count) {
  if (count <= 0) return 0;
  Sync();
  const int64_t n = inflater_->ReadBytes(buffer, count);
  Expose();
  return n;
}

void TvxFlateStream::Reset() {
  // The old window is dropped without Sync, so bytes left in it are not read after the decoder
  // resets.
  rd_ = rdEnd_ = nullptr;
  inflater_->Reset();
  Expose();
}

}  // namespace vx
