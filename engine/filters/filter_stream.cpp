/*
 * Each stage call goes to the stage's decoder or encoder, and yields 0, -1 or false when that
 * coder is missing. The base decoder's bulk read is built from single GetChar calls, so a decoder
 * that overrides only GetChar still reads in bulk.
 */
#include "engine/filters/filter_stream.h"

namespace vx {

// Copies one GetChar at a time until `count` bytes or a negative value: asking for 10 with 4 left
// returns 4.
int64_t TvxDecode::ReadBytes(uint8_t* buffer, int64_t count) {
  int64_t n = 0;
  while (n < count) {
    const int c = GetChar();
    if (c < 0) break;
    buffer[n++] = static_cast<uint8_t>(c);
  }
  return n;
}

TvxFilterStream::TvxFilterStream(StreamRef source) : source_(std::move(source)) {}

TvxFilterStream::~TvxFilterStream() {
  // The coders go before the source they read.
  decoder_.reset();
  encoder_.reset();
}

int64_t TvxFilterStream::ReadBytes(uint8_t* buffer, int64_t count) {
  // A zero or negative count returns 0 without touching the decoder.
  if (!decoder_ || count <= 0) return 0;
  return decoder_->ReadBytes(buffer, count);
}

int64_t TvxFilterStream::WriteString(std::string_view s) {
  // WriteEncoded takes a std::string, so the view is copied into one first.
  return encoder_ ? encoder_->WriteEncoded(std::string(s), static_cast<int64_t>(s.size())) : 0;
}

int64_t TvxFilterStream::EncodeTo(TvxStream* dest, int64_t count) {
  return encoder_ ? encoder_->EncodeTo(dest, count) : 0;
}

bool TvxFilterStream::Authenticate(TvxEncryptionSettings& settings, const std::string& password) {
  return decoder_ ? decoder_->Authenticate(settings, password) : false;
}

}  // namespace vx
