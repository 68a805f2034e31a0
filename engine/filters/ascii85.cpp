/*
 * Decodes ASCII85 one group at a time into a four-byte buffer that LookChar, GetChar and ReadBytes
 * drain before NextGroup reads the next, and encodes a whole buffer at once. Once '~' or the
 * source end is met, end_ stops further reads until Reset.
 */
#include "engine/filters/ascii85.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/base/char_classes.h"
#include "engine/base/exceptions.h"
#include "engine/filters/encoder_input.h"

namespace vx {

void TvxASCII85Decode::Reset() {
  if (!source_) throw StreamExceptions::ExInvalidStream();
  source_->Reset();
  index_ = count_ = 0;
  end_ = false;
}

int TvxASCII85Decode::NextChar() {
  int c;
  do c = source_->Next();
  while (c >= 0 && IsPDWhiteSpaceByte(c));
  return c;
}

bool TvxASCII85Decode::NextGroup() {
  if (end_) return false;
  if (!source_) throw StreamExceptions::ExInvalidStream();
  index_ = count_ = 0;
  int c = NextChar();
  // 'z' counts as four zeros only where a group starts; inside a group it is a digit like any
  // other.
  if (c < 0 || c == '~') {
    end_ = true;
    return false;
  }
  if (c == 'z') {
    std::memset(bytes_, 0, 4);
    count_ = 4;
    return true;
  }
  int chars[5];
  int k = 0;
  chars[k++] = c;
  while (k < 5) {
    c = NextChar();
    if (c < 0 || c == '~') {
      end_ = true;
      break;
    }
    chars[k++] = c;
  }
  // Characters are not range-tested: each counts by its code, modulo 2^32.
  uint32_t value = 0;
  for (int i = 0; i < 5; ++i)
    value = value * 85 + static_cast<uint32_t>((i < k ? chars[i] : 'u') - 33);
  for (int i = 0; i < 4; ++i) bytes_[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  count_ = k - 1;
  // A single character left at the end gives no byte and, with end_ set, no further group.
  return count_ > 0;
}

int64_t TvxASCII85Decode::ReadBytes(uint8_t* buffer, int64_t count) {
  int64_t n = 0;
  while (n < count && Available()) {
    const int64_t chunk = std::min<int64_t>(count_ - index_, count - n);
    std::memcpy(buffer + n, bytes_ + index_, static_cast<size_t>(chunk));
    index_ += static_cast<int>(chunk);
    n += chunk;
  }
  return n;
}

std::string TvxASCII85Encode::Encode(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve(size / 4 * 5 + 8);
  auto group = [&](uint32_t v, int chars) {
    char digits[5];
    for (int i = 4; i >= 0; --i, v /= 85) digits[i] = static_cast<char>('!' + v % 85);
    out.append(digits, static_cast<size_t>(chars));
  };
  size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    const uint32_t v = uint32_t{data[i]} << 24 | uint32_t{data[i + 1]} << 16 |
                       uint32_t{data[i + 2]} << 8 | data[i + 3];
    // Only full groups may become 'z'; a zero tail is written as digits.
    if (v == 0)
      out.push_back('z');
    else
      group(v, 5);
  }
  // The last bytes, padded with zeros, as one character more than there are bytes.
  if (const size_t rest = size - i) {
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) v = v << 8 | (j < rest ? data[i + j] : 0);
    // Example: two bytes left are encoded as the first three digits of their zero-padded group.
    group(v, static_cast<int>(rest) + 1);
  }
  out += "~>";
  return out;
}

int64_t TvxASCII85Encode::EncodeTo(TvxStream* dest, int64_t count) {
  if (!dest) return 0;
  const Bytes input = ReadEncoderInput(source_, count);
  return dest->WriteString(Encode(input.data(), input.size()));
}

TvxASCII85Stream::TvxASCII85Stream(StreamRef source) : TvxFilterStream(std::move(source)) {
  MakeCoders();
}

void TvxASCII85Stream::MakeCoders() {
  SetDecoder(std::make_unique<TvxASCII85Decode>(Source()));
  SetEncoder(std::make_unique<TvxASCII85Encode>(Source()));
}

}  // namespace vx
