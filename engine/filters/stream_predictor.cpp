#include "engine/filters/stream_predictor.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/exceptions.h"

namespace vx {

namespace {

uint64_t Mask(int bits) {
  return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

// Reads `bits` (at most 32) bits starting `offset` bits into `data`, most significant first.
uint64_t GetBits(const uint8_t* data, int64_t offset, int bits) {
  const int64_t first = offset >> 3;
  const int64_t last = (offset + bits - 1) >> 3;
  uint64_t acc = 0;
  for (int64_t b = first; b <= last; ++b) acc = (acc << 8) | data[b];
  const int64_t tail = (last + 1) * 8 - (offset + bits);
  return (acc >> tail) & Mask(bits);
}

void PutBits(uint8_t* data, int64_t offset, int bits, uint64_t value) {
  const int64_t first = offset >> 3;
  const int64_t last = (offset + bits - 1) >> 3;
  const int64_t tail = (last + 1) * 8 - (offset + bits);
  uint64_t acc = 0;
  for (int64_t b = first; b <= last; ++b) acc = (acc << 8) | data[b];
  const uint64_t mask = Mask(bits) << tail;
  acc = (acc & ~mask) | ((value << tail) & mask);
  for (int64_t b = last; b >= first; --b, acc >>= 8) data[b] = static_cast<uint8_t>(acc);
}

int Bit(const uint8_t* data, int64_t offset) {
  return (data[offset >> 3] >> (7 - (offset & 7))) & 1;
}

void SetBit(uint8_t* data, int64_t offset, int bit) {
  const auto m = static_cast<uint8_t>(0x80 >> (offset & 7));
  data[offset >> 3] = bit ? (data[offset >> 3] | m) : (data[offset >> 3] & ~m);
}

int Paeth(int left, int up, int upLeft) {
  const int p = left + up - upLeft;
  const int pa = std::abs(p - left);
  const int pb = std::abs(p - up);
  const int pc = std::abs(p - upLeft);
  if (pa <= pb && pa <= pc) return left;
  return pb <= pc ? up : upLeft;
}

}  // namespace

TvxStreamPredictor::TvxStreamPredictor(TvxRawByteSource* raw, int predictor, int colors,
                                       int columns, int bitsPerComponent)
    : raw_(raw),
      predictor_(predictor),
      colors_(colors),
      columns_(columns),
      bitsPerComponent_(bitsPerComponent) {
  if (columns <= 0 || colors <= 0 || bitsPerComponent <= 0) return;
  if (colors >= INT_MAX / bitsPerComponent) return;
  if (columns >= (INT_MAX / colors) / bitsPerComponent) return;
  const int64_t rowBits = int64_t{columns} * colors * bitsPerComponent;
  pixelBytes_ = (int64_t{colors} * bitsPerComponent + 7) / 8;
  rowSize_ = pixelBytes_ + (rowBits + 7) / 8;
  valid_ = raw_ != nullptr && rowSize_ > 0;
  position_ = rowSize_;
}

void TvxStreamPredictor::Reset() {
  if (!valid_) return;
  position_ = rowSize_;
  atEnd_ = true;  // until the buffers are there
  // The buffers come into being only when the data is read, so a chain that is built but
  // never read costs nothing, and a hostile row size fails here rather than at parse time.
  if (rowSize_ > kMaxRowSize) throw ExOutofMemory();
  try {
    row_.assign(static_cast<size_t>(rowSize_), 0);
    previous_.assign(static_cast<size_t>(rowSize_), 0);
  } catch (const std::bad_alloc&) {
    throw ExOutofMemory();
  }
  atEnd_ = false;
}

bool TvxStreamPredictor::HaveByte() {
  if (position_ < rowSize_ && !atEnd_) return true;
  if (!atEnd_ && ReadRow() && !atEnd_) return true;
  if (!row_.empty()) {
    // The end holds until the next Reset: the row buffers are not needed any more.
    atEnd_ = true;
    std::vector<uint8_t>().swap(row_);
    std::vector<uint8_t>().swap(previous_);
  }
  return false;
}

int TvxStreamPredictor::GetChar() {
  return HaveByte() ? row_[position_++] : -1;
}

int TvxStreamPredictor::LookChar() {
  return HaveByte() ? row_[position_] : -1;
}

int64_t TvxStreamPredictor::ReadBytes(uint8_t* buffer, int64_t count) {
  int64_t n = 0;
  while (n < count && HaveByte()) {
    const int64_t chunk = std::min(rowSize_ - position_, count - n);
    std::memcpy(buffer + n, row_.data() + position_, static_cast<size_t>(chunk));
    position_ += chunk;
    n += chunk;
  }
  return n;
}

void TvxStreamPredictor::PendingBytes(const uint8_t*& begin, const uint8_t*& end) const {
  if (atEnd_ || position_ >= rowSize_) {
    begin = end = nullptr;
    return;
  }
  begin = row_.data() + position_;
  end = row_.data() + rowSize_;
}

void TvxStreamPredictor::ConsumeTo(const uint8_t* upTo) {
  if (!atEnd_ && upTo) position_ = upTo - row_.data();
}

bool TvxStreamPredictor::ReadRow() {
  int type = predictor_;
  if (predictor_ >= 10) {
    uint8_t tag;
    if (raw_->ReadRawBytes(&tag, 1) != 1) return false;
    type = tag + 10;
  }
  // The undone row becomes the previous one; the new row is read behind the zero pixel.
  row_.swap(previous_);
  const int64_t want = rowSize_ - pixelBytes_;
  if (raw_->ReadRawBytes(row_.data() + pixelBytes_, want) != want) {
    // A row cut short by the end of the data is never handed out.
    atEnd_ = true;
    return true;
  }
  if (type >= 11 && type <= 14) UndoPng(type);
  if (predictor_ == 2) UndoTiff();
  position_ = pixelBytes_;
  return true;
}

void TvxStreamPredictor::UndoPng(int type) {
  uint8_t* row = row_.data();
  const uint8_t* up = previous_.data();
  const int64_t pb = pixelBytes_;
  const int64_t end = rowSize_;
  switch (type) {
    case 11:  // Sub
      for (int64_t i = pb; i < end; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - pb]);
      break;
    case 12:  // Up
      for (int64_t i = pb; i < end; ++i) row[i] = static_cast<uint8_t>(row[i] + up[i]);
      break;
    case 13:  // Average
      for (int64_t i = pb; i < end; ++i)
        row[i] = static_cast<uint8_t>(row[i] + ((row[i - pb] + up[i]) >> 1));
      break;
    case 14:  // Paeth
      for (int64_t i = pb; i < end; ++i)
        row[i] = static_cast<uint8_t>(row[i] + Paeth(row[i - pb], up[i], up[i - pb]));
      break;
  }
}

void TvxStreamPredictor::UndoTiff() {
  uint8_t* data = row_.data() + pixelBytes_;
  const int64_t rowBytes = rowSize_ - pixelBytes_;
  const int bpc = bitsPerComponent_;
  if (bpc == 8) {
    for (int64_t i = colors_; i < rowBytes; ++i)
      data[i] = static_cast<uint8_t>(data[i] + data[i - colors_]);
    return;
  }
  // Every other depth: sample k adds the already undone sample k - Colors, modulo 2^bpc.
  const int64_t samples = int64_t{columns_} * colors_;
  const int64_t stride = int64_t{colors_} * bpc;
  if (bpc <= 32) {
    const uint64_t mask = Mask(bpc);
    for (int64_t k = colors_; k < samples; ++k) {
      const int64_t off = k * bpc;
      PutBits(data, off, bpc, (GetBits(data, off, bpc) + GetBits(data, off - stride, bpc)) & mask);
    }
    return;
  }
  // Very wide samples: add bit by bit from the least significant end.
  for (int64_t k = colors_; k < samples; ++k) {
    const int64_t off = k * bpc;
    int carry = 0;
    for (int64_t j = bpc - 1; j >= 0; --j) {
      const int s = Bit(data, off + j) + Bit(data, off - stride + j) + carry;
      SetBit(data, off + j, s & 1);
      carry = s >> 1;
    }
  }
}

}  // namespace vx
