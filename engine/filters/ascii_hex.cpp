/*
 * Decodes ASCIIHex by looking ahead one byte: LookChar reads up to two digit characters and keeps
 * the byte in ahead_ until GetChar takes it, and end_ stops reading after '>' or the source end.
 * Encoding writes the whole input at once.
 */
#include "engine/filters/ascii_hex.h"

#include <memory>

#include "engine/base/char_classes.h"
#include "engine/base/exceptions.h"
#include "engine/filters/encoder_input.h"

namespace vx {

namespace {

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

void TvxASCIIHexDecode::Reset() {
  if (!source_) throw StreamExceptions::ExInvalidStream();
  source_->Reset();
  ahead_ = -1;
  end_ = false;
}

int TvxASCIIHexDecode::NextDigitChar() {
  int c;
  do c = source_->Next();
  while (c >= 0 && IsPDWhiteSpaceByte(c));
  return c;
}

int TvxASCIIHexDecode::LookChar() {
  // A byte already looked at is returned again without reading, so repeated LookChar calls agree.
  if (ahead_ >= 0) return ahead_;
  if (end_) return -1;
  if (!source_) throw StreamExceptions::ExInvalidStream();
  const int first = NextDigitChar();
  if (first < 0 || first == '>') {
    // Data that ends before a digit adds no byte.
    end_ = true;
    return -1;
  }
  const int second = NextDigitChar();
  if (second < 0 || second == '>') end_ = true;  // the missing digit counts as 0
  // Example: "A>" gives 0xA0, with end_ already set so no byte follows.
  ahead_ = HexValue(first) * 16 + (end_ ? 0 : HexValue(second));
  return ahead_;
}

int64_t TvxASCIIHexDecode::ReadBytes(uint8_t* buffer, int64_t count) {
  int64_t n = 0;
  // Goes through GetChar so the looked-ahead byte is read first.
  for (int c; n < count && (c = GetChar()) >= 0;) buffer[n++] = static_cast<uint8_t>(c);
  return n;
}

std::string TvxASCIIHexEncode::Encode(const uint8_t* data, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(size * 2 + size / 64 + 1);
  for (size_t i = 0; i < size; ++i) {
    // The CR goes before bytes 64, 128 and so on, so 128 bytes get one CR and none trails the last
    // digit.
    if (i > 0 && i % 64 == 0) out.push_back('\r');
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 15]);
  }
  out.push_back('>');
  return out;
}

int64_t TvxASCIIHexEncode::EncodeTo(TvxStream* dest, int64_t count) {
  if (!dest) return 0;
  const Bytes input = ReadEncoderInput(source_, count);
  return dest->WriteString(Encode(input.data(), input.size()));
}

TvxASCIIHexStream::TvxASCIIHexStream(StreamRef source) : TvxFilterStream(std::move(source)) {
  MakeCoders();
}

void TvxASCIIHexStream::MakeCoders() {
  SetDecoder(std::make_unique<TvxASCIIHexDecode>(Source()));
  SetEncoder(std::make_unique<TvxASCIIHexEncode>(Source()));
}

}  // namespace vx
